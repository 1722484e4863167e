/*
 * Builds the static tables that describe the plug-in's structure, global methods and class
 * extensions to the host runtime, and registers them in a fixed order. pluginMain checks the host
 * record, hands it to Runtime, reports the version and handle routines, and then runs PluginEntry.
 * Tables are written in the four-field method layout. When the runtime reports a version below
 * WF_FOUR_FIELD_RUNTIME_VERSION, each module or extension table is copied into the older layout
 * just before registration. Those copies live in g_oldLayoutCopies for the library's lifetime.
 */
#include "registration.h"

#include <iterator>
#include <memory>
#include <vector>

#include "ids.h"
#include "methods.h"
#include "runtime.h"

namespace Weftkit {

namespace {

using namespace Methods;

// Casts any function pointer to WfFunction so one table can hold functions of different
// signatures. The setter is left null and the trailing field 0. Nothing checks that the function
// matches its declaration string.
template<class F>
constexpr REALmethodDefinition method(F function, const char *declaration)
{
    return {reinterpret_cast<WfFunction>(function), nullptr, declaration, 0};
}

// Field order top, left, bottom, right matches the order runtime.cpp uses when it fills and reads
// a WfQDRect.
const char *g_rectFields[] = {"top as int16", "left as int16", "bottom as int16", "right as int16"};

// The 4 must stay equal to the number of entries in g_rectFields.
REALstructure g_rectStructure = {"QD_Rect", 0, g_rectFields, 4};

// Only the structure list is filled (g_rectStructure, count 1); the other lists are null with
// count 0.
REALmoduleDefinition g_module = {WF_PLUGIN_VERSION, "WeftStructModule", nullptr, 0, nullptr, 0, nullptr, 0,
                                 &g_rectStructure, 1, nullptr, 0};

// These two globals are registered one by one in PluginEntry.
REALmethodDefinition g_serialNumber = method(&GetMacSerialNumber, "GetMacSerialNumber() as string");
REALmethodDefinition g_controlPos = method(
    &WfGetControlPos, "WfGetControlPos(theControl as Control,ByRef x as integer,ByRef y as integer)");

// Each declaration is the signature the host language sees, and the function must accept the
// arguments it implies.
REALmethodDefinition g_popupMethods[] = {
    method(&EnableItem, "EnableItem(item as integer,state as Boolean)"),
};

// Methods added to the host's Picture class through g_pictureExtension. methodCount is derived
// from this array's size.
REALmethodDefinition g_pictureMethods[] = {
    method(&WfHueSaturation, "WfHueSaturation(aHue as integer,aSat as integer,hueSatPic as Picture=nil) as Picture"),
    method(&WfColorBal, "WfColorBal(aRed as integer,aGreen as integer,aBlue as integer) as Picture"),
    method(&WfGetCopy, "WfGetCopy() as Picture"),
    method(&WfGetMask, "WfGetMask(maskColor as Color) as Picture"),
    method(&WfCountColors, "WfCountColors() as integer"),
    method(&WfReplaceColor, "WfReplaceColor(oldColor as Color,newColor as Color)"),
    method(&WfGetIndexPicture, "WfGetIndexPicture() as Picture"),
    method(&WfColor2Index, "WfColor2Index(findColor as Color) as integer"),
    method(&WfSetIndexColor, "WfSetIndexColor(index as integer,setColor as Color)"),
    method(&WfGetIndexColor, "WfGetIndexColor(index as integer) as Color"),
    method(&WfGetAutoSelection,
           "WfGetAutoSelection(x as integer,y as integer,diff as integer, doHoles as Boolean) as integer"),
    method(&WfInterchangeColors, "WfInterchangeColors(colorA as color,colorB as color)"),
    method(&WfCheckColor, "WfCheckColor(checkColor as color) as Boolean"),
    method(&WfReplaceColors, "WfReplaceColors(oldColors() as color,newColors() as Color)"),
    method(&WfGetPicHandle, "WfGetPicHandle() as integer"),
    method(&WfSetPixelsData, "WfSetPixelsData(dataHandle as integer)"),
    method(&WfDoForEachPixel, "WfDoForEachPixel(funct as Ptr)"),
    method(&WfDoColorSearchProc, "WfDoColorSearchProc(funct as Ptr,destPict as Picture=nil,maskRgn as Ptr=nil)"),
    method(&WfMirrorH, "WfMirrorH()"),
    method(&WfMirrorV, "WfMirrorV()"),
    method(&WfGetRotRight, "WfGetRotRight() as Picture"),
    method(&WfGetRotLeft, "WfGetRotLeft() as Picture"),
    method(&WfGetSeedCFillMask,
           "WfGetSeedCFillMask(x as integer,y as integer,diff as integer,onlyExterior as Boolean=false) as picture"),
    method(&WfCopyBits, "WfCopyBits(copyPic as Picture,x as integer,y as integer)"),
    method(&WfReduceColors, "WfReduceColors(redColors() as Color)"),
    method(&WfAutoReduceColors, "WfAutoReduceColors(destPic as Picture,numCols as integer,keepColors() as Color)"),
    method(&WfClean, "WfClean(mode as integer,level as integer,selColors() as Color)"),
    method(&WfDisolPixels, "WfDisolPixels(flujo as integer)"),
    method(&WfGetDistort, "WfGetDistort(p1 as integer,p2 as integer,p3 as integer,p4 as integer) as Picture"),
    method(&WfGetPixelFormat, "WfGetPixelFormat() as integer"),
};

// Registered one at a time by the loop in PluginEntry, not as a class extension.
REALmethodDefinition g_pictureGlobals[] = {
    method(&WfDrawPicture,
           "WfDrawPicture(thePicture as ptr,posx as integer,posy as integer,width as integer,height as integer)"),
    method(&WfCopyDeepMask,
           "WfCopyDeepMask(srcPic as picture,maskPic as picture,dstPic as picture,srcRect as ptr,mskRect as ptr,"
           "dstRect as ptr,mode as integer,opRGB as ptr)"),
    method(&QDDrawPicture, "QDDrawPicture(thePicture as Picture,destRect as ptr)"),
    method(&WfNewPicture, "WfNewPicture(width as integer,height as integer,depth as integer,native as Boolean) as picture"),
    method(&WfGetPicHandleInfo,
           "WfGetPicHandleInfo(thePic as ptr,ByRef width as integer,ByRef height as integer,ByRef res as integer)"),
    method(&WfSwapInt16, "WfSwapInt16(val as short) as int16"),
    method(&WfGetTableColor, "WfGetTableColor(table as integer,index as integer) as Color"),
    method(&WfAddPDFToClipboard, "WfAddPDFToClipboard(pic as integer)"),
};

// The first entry shares its name with the global WfDrawPicture in g_pictureGlobals, but it has a
// Graphics receiver and different arguments.
REALmethodDefinition g_graphicsMethods[] = {
    method(&WfGraphicsDrawPicture, "WfDrawPicture(p as Picture,x as integer,y as integer,destWidth as integer,"
                                   "destHeight as integer,mode as integer)"),
    method(&WfGraphicsDrawPictureTrans, "WfDrawPictureTrans(p as Picture,x as integer,y as integer,"
                                        "destWidth as integer,destHeight as integer,transCol as ptr)"),
};

// Registered on its own right after the Graphics extension.
REALmethodDefinition g_selectGraphics = method(&WfSelectGraphics, "WfSelectGraphics(g as graphics)");

REALmethodDefinition g_folderItemMethods[] = {
    method(&WfGetImageFileInfo, "WfGetImageFileInfo(ByRef width as integer,ByRef height as integer,ByRef res as integer)"),
    method(&WfImportPicture, "WfImportPicture(ByRef res as integer) as picture"),
    method(&WfGetCTable, "WfGetCTable(resType as OSType,id as integer) as integer"),
    method(&WfMakeFilePreview, "WfMakeFilePreview()"),
};

// Registered last, one at a time, by the final loop of PluginEntry.
REALmethodDefinition g_lastGlobals[] = {
    method(&WfTEScaleFonts, "WfTEScaleFonts(hTE as integer, viewScale as double)"),
    method(&WfTEGetStyleHandleCopy, "WfTEGetStyleHandleCopy(hTE as integer) as integer"),
    method(&WfTEGetRealHeight, "WfTEGetRealHeight(hTE as integer) as Uint16"),
    method(&WfGetStyleScrapHandleTotal, "WfGetStyleScrapHandleTotal(styleScrap as integer) as integer"),
    method(&WfGetStyleScrapElement, "WfGetStyleScrapElement(styleScrap as integer,element as ptr,n as integer)"),
    method(&WfTEGetMaxLineWidth, "WfTEGetMaxLineWidth(hTE as integer) as integer"),
    method(&WfInitalizeTWAIN, "WfInitalizeTWAIN(manufacturer as PString, productName as PString)"),
    method(&WfSelectTWAINSource, "WfSelectTWAINSource() as integer"),
    method(&WfScanTWAIN, "WfScanTWAIN(ByRef resolution as integer) as integer"),
    method(&TWRegisterCallback, "TWRegisterCallback(procPtr as Ptr,refCon as integer) as int16"),
    method(&TWAcquire, "TWAcquire(ByRef picture as integer) as int16"),
    method(&TWDisableDS, "TWDisableDS(pUserInterface as Ptr) as int16"),
    method(&TWCloseDS, "TWCloseDS() as int16"),
    method(&WfReadOldImageElement, "WfReadOldImageElement(refNum as int16,byRef position as integer) as picture"),
    method(&WfReadOldPrintSettings,
           "WfReadOldPrintSettings(refNum as int16,byRef position as integer,byRef lastError as int16) as string"),
};

// Value-initialises every field and then sets four. N is deduced from the array, so methodCount
// always matches the table's length.
template<size_t N>
REALclassDefinition extension(const char *className, REALmethodDefinition (&methods)[N])
{
    REALclassDefinition d{};
    d.version = WF_PLUGIN_VERSION;
    d.name = className;
    d.methods = methods;
    d.methodCount = int32_t(N);
    return d;
}

// Each methods pointer starts at its static four-field array, and Pristine records those pointers
// below.
REALclassDefinition g_popupExtension = extension("PopupMenu", g_popupMethods);
REALclassDefinition g_pictureExtension = extension("Picture", g_pictureMethods);
REALclassDefinition g_graphicsExtension = extension("Graphics", g_graphicsMethods);
REALclassDefinition g_folderItemExtension = extension("FolderItem", g_folderItemMethods);

// A runtime before four-field methods gets a copy of the table in the older layout;
// the record points to it from then on. The copies belong to the library, so they go
// when it is unloaded and a host that loads it again and again does not pile them up.
std::vector<std::unique_ptr<REALmethodDefinitionOld[]>> g_oldLayoutCopies;

// Compares the runtime's version number. A host without the version routine makes REALGetRBVersion
// return 0.0.
bool wantsOldLayout()
{
    return Runtime::REALGetRBVersion() < WF_FOUR_FIELD_RUNTIME_VERSION;
}

// Copies function, setter and declaration of each entry and drops the fourth field. For example, a
// count of 30 yields a 30-entry copy. The returned pointer stays valid after push_back because the
// vector owns the array through a unique_ptr and moves only that pointer.
const void *oldLayout(const void *methods, int32_t count)
{
    // A null or empty table is handed back as it is, so nothing is allocated for it.
    if (!methods || count <= 0)
        return methods;
    auto *source = static_cast<const REALmethodDefinition *>(methods);
    auto copy = std::make_unique<REALmethodDefinitionOld[]>(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        copy[i] = {source[i].function, source[i].setterFunction, source[i].declaration};
    g_oldLayoutCopies.push_back(std::move(copy));
    return g_oldLayoutCopies.back().get();
}

// The pristine tables: a load after one that converted them starts from these again.
struct Pristine
{
    // These initialisers read the extension records defined above. Within one file, initialisation
    // runs in order of definition, so g_pristine must stay after them.
    const void *module = g_module.methods;
    const void *popup = g_popupExtension.methods;
    const void *picture = g_pictureExtension.methods;
    const void *graphics = g_graphicsExtension.methods;
    const void *folderItem = g_folderItemExtension.methods;
};
const Pristine g_pristine;

// The pristine table is restored before the version test. Otherwise a second load in the same
// process could convert an already converted table, or keep an old-layout copy for a newer
// runtime.
void registerModule(REALmoduleDefinition &module, const void *pristine)
{
    module.methods = pristine;
    if (wantsOldLayout())
        module.methods = oldLayout(module.methods, module.methodCount);
    Runtime::REALRegisterModule(&module);
}

// Same reset-then-convert step as registerModule, for a class extension.
void registerExtension(REALclassDefinition &ext, const void *pristine)
{
    ext.methods = pristine;
    if (wantsOldLayout())
        ext.methods = oldLayout(ext.methods, ext.methodCount);
    Runtime::REALRegisterClassExtension(&ext);
}

// Registers, in this fixed order: the module, the rectangle structure, the globals, and each
// extension followed by its related globals.
void PluginEntry()
{
    registerModule(g_module, g_pristine.module);
    Runtime::REALRegisterStructure(&g_rectStructure);
    Runtime::REALRegisterMethod(&g_serialNumber);
    Runtime::REALRegisterMethod(&g_controlPos);
    registerExtension(g_popupExtension, g_pristine.popup);
    registerExtension(g_pictureExtension, g_pristine.picture);
    for (const REALmethodDefinition &m : g_pictureGlobals)
        Runtime::REALRegisterMethod(&m);
    registerExtension(g_graphicsExtension, g_pristine.graphics);
    Runtime::REALRegisterMethod(&g_selectGraphics);
    registerExtension(g_folderItemExtension, g_pristine.folderItem);
    for (const REALmethodDefinition &m : g_lastGlobals)
        Runtime::REALRegisterMethod(&m);
}

} // namespace

// Returns 1 without registering anything when the record is null, has another interface version or
// lacks resolveEntry.
int pluginMain(const WfHost *host)
{
    if (!host || host->interfaceVersion != WF_PLUGIN_INTERFACE_VERSION || !host->resolveEntry)
        return 1;
    // setHost must run first, since every Runtime call below resolves its routine through the kept
    // host.
    Runtime::setHost(host);
    Runtime::RegisterPluginVersion(WF_PLUGIN_VERSION);
    Runtime::RegisterHandles(Handles::hostRoutines());
    PluginEntry();
    return 0;
}

} // namespace Weftkit
