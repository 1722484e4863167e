/* The contract between Oculora (the host) and its picture plug-in library Weftkit.
 *
 * The host loads the library, looks up its one exported function, REALPluginMain, and
 * calls it once with a WfHost: the host's interface version, a context pointer and a
 * resolver that maps an entry name to one of the host's functions. Everything else is
 * reached by name through that resolver: the plug-in reports its own version, reads
 * the host's runtime version, registers its records (a module with a structure, class
 * extensions and global methods) and later calls the host's picture, string and array
 * entries. The host keeps the records and finds the methods by their declaration
 * strings. Nothing else is shared: the plug-in never links against the host.
 *
 * Values that cross a method call are ids, never pointers:
 *   - pictures, graphics, folder items, controls, arrays and strings are ids in the
 *     host's handle tables (WfPicture, WfGraphics, ...; 0 is nil). The host checks
 *     them at every entry; a wrong or stale id gets the entry's failure result.
 *   - picture handles, regions, colour tables, data handles and text records are ids
 *     in the plug-in's own table, passed as integers; the plug-in checks them.
 *   Who owns each id and how it ends is under "Ids: owners and ends" below.
 *   - rectangles and colours passed "as ptr" point to a WfQDRect or WfRGBColor that the
 *     callee reads at once (null means absent); callbacks are function pointers (null
 *     is ignored); colours "as Color" are 0x00RRGGBB.
 *
 * How a declaration maps to a C call (the object a class extension is called on comes
 * first):
 *   integer -> int32_t     short, int16 -> int16_t   Uint16 -> uint16_t
 *   double  -> double      Boolean -> bool           Color -> uint32_t (0x00RRGGBB)
 *   OSType  -> uint32_t    PString -> const unsigned char * (length byte, then bytes)
 *   Picture, Graphics, FolderItem, Control -> the id types below
 *   string (result) -> WfString     x() as Color -> WfArray of 0x00RRGGBB integers
 *   ByRef T -> pointer to T         Ptr -> a pointer or an intptr_t id, as the
 *                                          method's declaration documents
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Raised when anything in this header changes in a way the other side cannot follow.
 * The plug-in checks it first and refuses to register under any other value. */
#define WF_PLUGIN_INTERFACE_VERSION 3

/* The plug-in's version, reported through "RegisterPluginVersion". */
#define WF_PLUGIN_VERSION 9

/* Host runtimes older than this get method tables in the three-field layout. */
#define WF_FOUR_FIELD_RUNTIME_VERSION 5.9

#if defined(__GNUC__)
#define WF_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define WF_PLUGIN_EXPORT
#endif

/* A routine of the plug-in or of the host, called with the arguments its declaration
 * or its entry type names. */
typedef void (*WfFunction)(void);

/* The callbacks two Picture methods take "as Ptr". WfDoForEachPixel shows the
 * procedure each pixel as 0x00RRGGBB (its answer is ignored); WfDoColorSearchProc
 * hands the function each colour as 0x00RRGGBB, which it may change. */
typedef uint8_t (*WfForEachPixelProc)(uint32_t *pixel, uint32_t *scratch);
typedef bool (*WfPixelFunction)(uint32_t *color, int32_t *position);

/* Scanning (WfInitalizeTWAIN, WfSelectTWAINSource, WfScanTWAIN and the TW routines)
 * keeps one connection a process. Its calls come from one thread at a time, any
 * thread; a call made while another is in progress on a second thread waits until that
 * one returns, and never corrupts the connection. Each call runs synchronously on the
 * calling thread and returns within its bounds, even when the scanner hangs; none
 * handles the host's events meanwhile, and none leaves a thread, a queued job or a
 * process of the plug-in's running after it returns, beyond the scanner session
 * itself: a program of the plug-in's (weftkit-session, beside the library's real file,
 * wherever a link to it lies, found from the library's load even in a folder deeper
 * than PATH_MAX) that lives from a source's open to its close, in a process group of
 * its own, and ends by itself when the host process that started it does, whatever
 * children of the host's hold. The plug-in waits for it through a pidfd only, so the
 * host may ignore, block or handle SIGCHLD as it likes, and may unload the library
 * after any call. Where pidfds cannot be used (a kernel before 5.4, or a seccomp filter
 * that refuses pidfd_open, pidfd_send_signal or a wait through a pidfd in any form the
 * plug-in waits in, whatever errno it answers, or answers in the kernel's place with a
 * number), no session starts and scanning fails. A session whose wait is refused once it
 * runs is killed through its pidfd, and is the host's to reap as SIGCHLD tells it.
 * A child the host forks without exec never touches its parent's connection, nor waits
 * on a lock of its parent's threads. The host's exit() does not wait for a scan under
 * way on another thread, and a thread may call into the scanner routines while another
 * exits. A thread cancelled inside a scanner routine is cancelled once the routine has
 * returned, at its next cancellation point.
 * The plug-in closes, signals and waits on only descriptors that are still its own.
 *
 * Every other routine, and the routines of WfPluginHandles, may run on another thread
 * while a scanner routine runs: the two share nothing but plug-in ids, which are safe
 * for any thread (the other routines among themselves keep to one thread at a time). A
 * routine reading an id that another thread releases meanwhile works on the object
 * until it returns; the release ends it after that.
 *
 * The procedure TWRegisterCallback takes "as Ptr" (null takes it away again). The
 * scanner source calls it, inside the scanning routine that is running and on its
 * thread, with the reference constant given at registration and each message it posts:
 * transfer ready, then, once its image is transferred or has failed, a request to be
 * closed. It tells the host only; the routine goes on by itself, and the procedure calls
 * no scanner routine. */
enum { WF_SCAN_TRANSFER_READY = 0x101, WF_SCAN_CLOSE_REQUEST = 0x102 };
typedef void (*WfScanCallback)(int32_t refCon, uint16_t message);

/* Ids in the host's handle tables; 0 is nil. */
typedef int32_t WfPicture;
typedef int32_t WfGraphics;
typedef int32_t WfFolderItem;
typedef int32_t WfControl;
typedef int32_t WfArray;
typedef int32_t WfString;

/* A rectangle in the QuickDraw order. */
typedef struct WfQDRect
{
    int16_t top, left, bottom, right;
} WfQDRect;

/* A colour of three 16-bit channels (an 8-bit channel c is c * 257). */
typedef struct WfRGBColor
{
    uint16_t red, green, blue;
} WfRGBColor;

/* ---- Registration records. The host keeps pointers to them for as long as the
 * library is loaded, so the plug-in makes them static. ---- */

/* A method in the current layout. */
typedef struct REALmethodDefinition
{
    WfFunction function;
    WfFunction setterFunction; /* always null here */
    const char *declaration;   /* the binding contract, registered byte for byte */
    uint32_t flags;
} REALmethodDefinition;

/* A method in the older three-field layout, handed to runtimes before version 5.9. */
typedef struct REALmethodDefinitionOld
{
    WfFunction function;
    WfFunction setterFunction;
    const char *declaration;
} REALmethodDefinitionOld;

typedef struct REALstructure
{
    const char *name;
    uint32_t reserved;
    const char **fields; /* "top as int16", ... in the structure's order */
    int32_t fieldCount;
} REALstructure;

/* A module or a class extension points to its methods in the layout that the host's
 * runtime version asks for: REALmethodDefinition from 5.9 on, REALmethodDefinitionOld
 * before. Properties, events, constants and enumerations are never used here. */
typedef struct REALmoduleDefinition
{
    uint32_t version;
    const char *name;
    const void *methods;
    int32_t methodCount;
    const void *constants;
    int32_t constantCount;
    const void *properties;
    int32_t propertyCount;
    const REALstructure *structures;
    int32_t structureCount;
    const void *enums;
    int32_t enumCount;
} REALmoduleDefinition;

typedef struct REALclassDefinition
{
    uint32_t version;
    const char *name;      /* the host class extended: "Picture", "Graphics", ... */
    const char *superName; /* null for an extension */
    uint32_t dataSize;
    WfFunction constructor;
    WfFunction destructor;
    const void *properties;
    int32_t propertyCount;
    const void *methods;
    int32_t methodCount;
    const void *events;
    int32_t eventCount;
    const void *constants;
    int32_t constantCount;
    const void *sharedProperties;
    int32_t sharedPropertyCount;
    const void *sharedMethods;
    int32_t sharedMethodCount;
} REALclassDefinition;

/* ---- Pictures as the host lends them. ---- */

enum {
    WF_PICTURE_NONE = 0,   /* a nil or stale id: nothing was filled */
    WF_PICTURE_VECTOR = 1, /* a recorded picture without pixels; drawn through the host */
    WF_PICTURE_WORLD = 4   /* pixels the plug-in may read and change until unlock */
};

typedef struct REALpictureDescription
{
    int32_t pictureType;
    void *pixels;        /* WF_PICTURE_WORLD: the first byte of the first row */
    int32_t width;
    int32_t height;
    int32_t depth;       /* 32 (ARGB in the machine's word order), 8 (indexed) or 1 */
    int32_t bytesPerRow;
    uint32_t *colorTable; /* depth 8 and 1: 0xAARRGGBB entries, writable while locked */
    int32_t colorCount;
    int32_t transparent; /* the picture has a mask */
} REALpictureDescription;

/* ---- Host entries, resolved by name. Each gets the WfHost's context first. ---- */

/* "RegisterPluginVersion" */
typedef void (*WfRegisterPluginVersionEntry)(void *context, int32_t version);
/* "REALGetRBVersion": the host's runtime version. */
typedef double (*WfGetRBVersionEntry)(void *context);
/* "PluginRegisterModule", "PluginRegisterStructure", "PluginRegisterMethod",
 * "PluginRegisterClassExtension" */
typedef void (*WfRegisterModuleEntry)(void *context, const REALmoduleDefinition *module);
typedef void (*WfRegisterStructureEntry)(void *context, const REALstructure *structure);
typedef void (*WfRegisterMethodEntry)(void *context, const REALmethodDefinition *method);
typedef void (*WfRegisterClassExtensionEntry)(void *context, const REALclassDefinition *extension);

/* "REALBuildString": a host string of the bytes; null bytes with length 0 is "". */
typedef WfString (*WfBuildStringEntry)(void *context, const char *bytes, int32_t length);
/* "lockPictureDescription" fills the description (pictureType NONE for a bad id);
 * "unlockPictureDescription" ends one lock of the same picture. */
typedef void (*WfLockPictureEntry)(void *context, WfPicture picture, REALpictureDescription *description);
typedef void (*WfUnlockPictureEntry)(void *context, WfPicture picture);
/* "REALBuildPictureFromGWorld": a new host picture holding a copy of the pixels that
 * the description names (type WORLD). The plug-in disposes of its own world after. */
typedef WfPicture (*WfBuildPictureEntry)(void *context, const REALpictureDescription *world);
/* "newPicture": a new opaque white picture of that size and depth (1, 8 or 32), or 0. */
typedef WfPicture (*WfNewPictureEntry)(void *context, int32_t width, int32_t height, int32_t depth);
/* "drawPicturePrimitive": draws the picture (with its mask) scaled into the rectangle
 * with the painter (a QPainter) the plug-in draws its current port with. */
typedef void (*WfDrawPictureEntry)(void *context, WfPicture picture, const WfQDRect *rect, void *painter);
/* "REALGetPictureMask": the picture's mask picture; 0 when it has none and create is
 * false. */
typedef WfPicture (*WfGetPictureMaskEntry)(void *context, WfPicture picture, bool create);
/* "SelectGraphics": makes the graphics the host's current port and returns the
 * QPainter that draws it, or null for a bad id. */
typedef void *(*WfSelectGraphicsEntry)(void *context, WfGraphics graphics);
/* "GetControlBounds": false for a bad id. */
typedef bool (*WfGetControlBoundsEntry)(void *context, WfControl control, WfQDRect *bounds);
/* "REALGetPopupMenuHandle" gives the menu of a pop-up menu control (0 for none);
 * "REALReleasePopupMenuHandle" gives it back; "EnableMenuItem" and "DisableMenuItem"
 * switch item number item (counted from 1) of that menu. */
typedef int32_t (*WfGetPopupMenuEntry)(void *context, WfControl control);
typedef void (*WfReleasePopupMenuEntry)(void *context, int32_t menu);
typedef void (*WfMenuItemEntry)(void *context, int32_t menu, int16_t item);
/* "RuntimeUBound": the last index of an integer array (-1 when empty or bad);
 * "RuntimeDirectReadIntArray": one element (0 outside the array). */
typedef int32_t (*WfArrayUBoundEntry)(void *context, WfArray array);
typedef int32_t (*WfArrayReadIntEntry)(void *context, WfArray array, int32_t index);
/* "REALFSSpecFromFolderItem": the item's absolute path as UTF-8 with a closing NUL,
 * written into path when it fits in size bytes. False for a bad id or a short buffer. */
typedef bool (*WfFolderItemPathEntry)(void *context, WfFolderItem item, char *path, int32_t size);
/* "REALReadOpenFile": reads up to length bytes from offset of a file the host opened
 * for reading under refNum; answers the count read (0 at the end), -1 for a refNum it
 * does not hold, a negative offset or length, or a null buffer. */
typedef int32_t (*WfReadOpenFileEntry)(void *context, int16_t refNum, int64_t offset, char *buffer,
                                       int32_t length);
/* "REALChooseScanDevice": the index of the device the user picks among count
 * descriptions (UTF-8, NUL-terminated), -1 when the user cancels. */
typedef int32_t (*WfChooseDeviceEntry)(void *context, const char *const *descriptions, int32_t count);

/* ---- Picture import and the host's allocation limit. ----
 *
 * WfImportPicture and WfGetImageFileInfo read JPEG, PNG, GIF, BMP, WebP and TIFF files
 * with Qt's image readers in the host's process, each decode held to the plug-in's own
 * budget of memory (what the picture's own bytes justify, up to a share of the memory
 * the process may have, its control groups' limits included). The plug-in sets nothing
 * process-wide: Qt's allocation limit (QImageReader::setAllocationLimit, 128 MB unless
 * the host sets it) stays as the host set it. Qt's GIF and WebP readers allocate their
 * pictures themselves and are held to that limit, and Qt 6.4 gives no limit of one
 * reader's own (a picture handed to the reader at its exact size does not escape it):
 * a GIF whose logical screen, or a WebP whose picture or animation canvas, takes more
 * than the host's limit at four bytes a pixel is not imported (nil, as an unreadable
 * file); 8000 x 6000 takes 184 MB. JPEG, PNG, BMP and TIFF, whose readers tell the kind
 * of their picture before they read it, are read into a picture the plug-in makes, held
 * to its budget alone. A host that imports camera-sized GIF or WebP pictures sets the
 * limit to at least that (Oculora sets its decode budget's ceiling).
 */

/* ---- Ids: owners and ends. ----
 *
 * Host ids live in the host's tables and are made and ended by the host. A picture or
 * string that a method returns is a new one of the host's (made through
 * "REALBuildPictureFromGWorld", "newPicture" or "REALBuildString") and belongs to the
 * code that called the method, which lets it go in the host's own table. The plug-in
 * keeps no host id past the call that handed it over.
 *
 * Plug-in ids live in the plug-in's table. Each belongs to the code that received it,
 * which ends it with one call of WfPluginHandles.release once it is done with it:
 *
 *   picture handles  from WfGetPicHandle, WfScanTWAIN and TWAcquire; read by
 *                    WfDrawPicture, WfGetPicHandleInfo and WfAddPDFToClipboard
 *   regions          from WfGetAutoSelection; read by WfDoColorSearchProc (maskRgn)
 *   colour tables    from WfGetCTable, which finds none here (Linux files have no
 *                    resource fork), or any data handle holding a table as stored
 *   style records    from WfTEGetStyleHandleCopy
 *   data handles     from WfPluginHandles.newHandle, the stand-in for the Memory
 *                    Manager's handles of the old platform. A data handle is taken
 *                    wherever a routine reads a handle of plain bytes: the pixel rows
 *                    of WfSetPixelsData, the colour table of WfGetTableColor (seed,
 *                    flags, size, entries, big-endian as stored) and the style scrap of
 *                    WfGetStyleScrapHandleTotal and WfGetStyleScrapElement (a 16-bit
 *                    count, then 20-byte elements, big-endian).
 *
 * A released id is stale: every routine answers it as it answers an id that was never
 * made, and releasing it again does nothing. Ids are not reused while the library is
 * loaded; whatever is still held goes with the library when it is unloaded.
 *
 * Text records (hTE of WfTEScaleFonts, WfTEGetStyleHandleCopy, WfTEGetRealHeight and
 * WfTEGetMaxLineWidth) were the old platform's Text Edit records behind its edit
 * fields. Nothing on this side makes one, so those four answer their failure values
 * (nothing, 0) for every id a host can hold.
 */
typedef struct WfPluginHandles
{
    /* sizeof(WfPluginHandles) as the plug-in was built. */
    uint32_t size;
    /* A new data handle holding a copy of length bytes (null bytes only with length 0);
     * 0 when length is negative or the plug-in cannot hold that much. */
    int32_t (*newHandle)(const void *bytes, int32_t length);
    /* Ends a plug-in id of any kind; false for one the table does not hold (never made,
     * already released, or 0). */
    bool (*release)(int32_t id);
} WfPluginHandles;

/* "PluginRegisterHandles": the plug-in hands the host its handle routines once, before
 * it registers its records. The record is static: the host may keep the pointer while
 * the library is loaded. A host without this entry cannot end plug-in ids. */
typedef void (*WfRegisterHandlesEntry)(void *context, const WfPluginHandles *handles);

typedef struct WfHost
{
    /* The host's WF_PLUGIN_INTERFACE_VERSION. */
    uint32_t interfaceVersion;
    /* Handed back unchanged as the first argument of every entry. */
    void *context;
    /* One of the host's entries by name; null when the host has none. */
    WfFunction (*resolveEntry)(void *context, const char *name);
} WfHost;

/* Required, and the library's only exported function. Called once, right after the
 * library is loaded. Returns 0 when the plug-in registered itself; any other value
 * (another interface version, no resolver) makes the host unload it. The plug-in keeps
 * a copy of the record, so the host may free or reuse its own once the call returns;
 * the context and the resolver stay in use while the library is loaded. */
WF_PLUGIN_EXPORT int REALPluginMain(const WfHost *host);
typedef int (*WfPluginMainFunction)(const WfHost *host);

#ifdef __cplusplus
}
#endif
