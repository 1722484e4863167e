/*
 * Forwards the plug-in's calls to host routines looked up by name through the host's resolveEntry.
 * setHost copies the host record and clears every cached routine. Each wrapper fetches its routine
 * through entry(), which resolves the name on first use and caches it in an atomic slot, then
 * calls it with the host's context. When the host lacks a routine, a wrapper does nothing or
 * returns a fallback such as 0, false, -1 or an empty value. Wrappers also convert between Qt
 * types and the host's C types.
 */
#include "runtime.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include <QPainter>

#include "world.h"

namespace Weftkit::Runtime {

namespace {

// A copy of the host's record, taken when it is handed over: the host may free or
// reuse its own once REALPluginMain has returned.
WfHost g_hostRecord{};
const WfHost *g_host = nullptr; // &g_hostRecord, or null before a host is kept

// One slot per entry; filled on first use, left empty while the host has none. A scan
// on one thread and a routine on another may fill slots at once.
struct EntrySlot
{
    // Name passed to the host's resolveEntry.
    const char *name;
    // Null until resolved, and again after setHost.
    std::atomic<WfFunction> function = nullptr;
};

// Order must match the initialiser of g_entries; kEntryCount sizes that array.
enum Entry {
    kRegisterPluginVersion,
    kRegisterHandles,
    kGetRBVersion,
    kRegisterModule,
    kRegisterStructure,
    kRegisterMethod,
    kRegisterClassExtension,
    kBuildString,
    kBuildPicture,
    kLockPicture,
    kUnlockPicture,
    kNewPicture,
    kDrawPicture,
    kGetPictureMask,
    kSelectGraphics,
    kGetControlBounds,
    kGetPopupMenu,
    kReleasePopupMenu,
    kEnableMenuItem,
    kDisableMenuItem,
    kArrayUBound,
    kArrayReadInt,
    kFolderItemPath,
    kReadOpenFile,
    kChooseDevice,
    kEntryCount
};

// One name per Entry value, in the same order.
EntrySlot g_entries[kEntryCount] = {
    {"RegisterPluginVersion"},
    {"PluginRegisterHandles"},
    {"REALGetRBVersion"},
    {"PluginRegisterModule"},
    {"PluginRegisterStructure"},
    {"PluginRegisterMethod"},
    {"PluginRegisterClassExtension"},
    {"REALBuildString"},
    {"REALBuildPictureFromGWorld"},
    {"lockPictureDescription"},
    {"unlockPictureDescription"},
    {"newPicture"},
    {"drawPicturePrimitive"},
    {"REALGetPictureMask"},
    {"SelectGraphics"},
    {"GetControlBounds"},
    {"REALGetPopupMenuHandle"},
    {"REALReleasePopupMenuHandle"},
    {"EnableMenuItem"},
    {"DisableMenuItem"},
    {"RuntimeUBound"},
    {"RuntimeDirectReadIntArray"},
    {"REALFSSpecFromFolderItem"},
    {"REALReadOpenFile"},
    {"REALChooseScanDevice"},
};

// Relaxed loads and stores let two threads both resolve a name; the slot keeps the last store. A
// null result is cached as null, so a routine the host lacks is looked up again on every call.
template<class F>
F entry(Entry e)
{
    EntrySlot &slot = g_entries[e];
    WfFunction function = slot.function.load(std::memory_order_relaxed);
    if (!function) {
        function = resolve(slot.name);
        slot.function.store(function, std::memory_order_relaxed);
    }
    return reinterpret_cast<F>(function);
}

// Reached only after entry() has returned a routine, which resolve() gives only while g_host is
// set.
void *context()
{
    return g_host->context;
}

} // namespace

// Clearing the slots makes routines resolve against the new record, never a previous host's.
// setHost(nullptr) leaves every entry unresolvable.
void setHost(const WfHost *host)
{
    if (host) {
        g_hostRecord = *host;
        g_host = &g_hostRecord;
    } else {
        g_host = nullptr;
    }
    for (EntrySlot &slot : g_entries)
        slot.function = nullptr;
}

const WfHost *host()
{
    return g_host;
}

WfFunction resolve(const char *name)
{
    if (!g_host || !g_host->resolveEntry || !name)
        return nullptr;
    return g_host->resolveEntry(g_host->context, name);
}

void RegisterPluginVersion(int32_t version)
{
    if (auto f = entry<WfRegisterPluginVersionEntry>(kRegisterPluginVersion))
        f(context(), version);
}

void RegisterHandles(const WfPluginHandles *handles)
{
    if (auto f = entry<WfRegisterHandlesEntry>(kRegisterHandles))
        f(context(), handles);
}

double REALGetRBVersion()
{
    auto f = entry<WfGetRBVersionEntry>(kGetRBVersion);
    return f ? f(context()) : 0.0;
}

void REALRegisterModule(const REALmoduleDefinition *module)
{
    if (auto f = entry<WfRegisterModuleEntry>(kRegisterModule))
        f(context(), module);
}

void REALRegisterStructure(const REALstructure *structure)
{
    if (auto f = entry<WfRegisterStructureEntry>(kRegisterStructure))
        f(context(), structure);
}

void REALRegisterMethod(const REALmethodDefinition *method)
{
    if (auto f = entry<WfRegisterMethodEntry>(kRegisterMethod))
        f(context(), method);
}

void REALRegisterClassExtension(const REALclassDefinition *ext)
{
    if (auto f = entry<WfRegisterClassExtensionEntry>(kRegisterClassExtension))
        f(context(), ext);
}

WfString REALBuildString(const QByteArray &bytes)
{
    auto f = entry<WfBuildStringEntry>(kBuildString);
    // An empty array is passed as a null pointer with length 0.
    return f ? f(context(), bytes.isEmpty() ? nullptr : bytes.constData(), int32_t(bytes.size())) : 0;
}

WfPicture REALBuildPictureFromGWorld(GWorld &world)
{
    auto f = entry<WfBuildPictureEntry>(kBuildPicture);
    if (!f)
        return 0;
    const REALpictureDescription d = world.description();
    return f(context(), &d);
}

WfPicture pictureFromWorld(std::unique_ptr<GWorld> world)
{
    return world ? REALBuildPictureFromGWorld(*world) : 0;
}

// The record is reset first, so no stale fields are left when the routine is missing. True only
// when the host set a pictureType other than WF_PICTURE_NONE.
bool REALLockPictureDescription(WfPicture picture, REALpictureDescription *description)
{
    *description = REALpictureDescription{};
    auto f = entry<WfLockPictureEntry>(kLockPicture);
    if (!f)
        return false;
    f(context(), picture, description);
    return description->pictureType != WF_PICTURE_NONE;
}

void REALUnlockPictureDescription(WfPicture picture)
{
    if (auto f = entry<WfUnlockPictureEntry>(kUnlockPicture))
        f(context(), picture);
}

WfPicture REALNewPicture(int32_t width, int32_t height, int32_t depth)
{
    auto f = entry<WfNewPictureEntry>(kNewPicture);
    return f ? f(context(), width, height, depth) : 0;
}

void REALDrawPicturePrimitive(WfPicture picture, const QRect &rect, QPainter *painter)
{
    auto f = entry<WfDrawPictureEntry>(kDrawPicture);
    if (!f || !painter)
        return;
    // Converts to the host's top, left, bottom, right form. For example, QRect(10, 20, 100, 50)
    // becomes top 20, left 10, bottom 70, right 110. toQRect reverses it.
    const WfQDRect r{int16_t(rect.top()), int16_t(rect.left()), int16_t(rect.top() + rect.height()),
                     int16_t(rect.left() + rect.width())};
    f(context(), picture, &r, painter);
}

WfPicture REALGetPictureMask(WfPicture picture, bool create)
{
    auto f = entry<WfGetPictureMaskEntry>(kGetPictureMask);
    return f ? f(context(), picture, create) : 0;
}

QPainter *REALSelectGraphics(WfGraphics graphics)
{
    auto f = entry<WfSelectGraphicsEntry>(kSelectGraphics);
    return f ? static_cast<QPainter *>(f(context(), graphics)) : nullptr;
}

bool REALGetControlBounds(WfControl control, QRect *bounds)
{
    auto f = entry<WfGetControlBoundsEntry>(kGetControlBounds);
    WfQDRect r{};
    // bounds is left untouched when the routine is missing or reports failure.
    if (!f || !f(context(), control, &r))
        return false;
    *bounds = toQRect(r);
    return true;
}

int32_t REALGetPopupMenuHandle(WfControl control)
{
    auto f = entry<WfGetPopupMenuEntry>(kGetPopupMenu);
    return f ? f(context(), control) : 0;
}

void REALReleasePopupMenuHandle(int32_t menu)
{
    if (auto f = entry<WfReleasePopupMenuEntry>(kReleasePopupMenu))
        f(context(), menu);
}

void EnableMenuItem(int32_t menu, int16_t item)
{
    if (auto f = entry<WfMenuItemEntry>(kEnableMenuItem))
        f(context(), menu, item);
}

void DisableMenuItem(int32_t menu, int16_t item)
{
    if (auto f = entry<WfMenuItemEntry>(kDisableMenuItem))
        f(context(), menu, item);
}

int32_t REALGetArrayUBound(WfArray array)
{
    auto f = entry<WfArrayUBoundEntry>(kArrayUBound);
    return f ? f(context(), array) : -1;
}

int32_t REALGetArrayInt(WfArray array, int32_t index)
{
    auto f = entry<WfArrayReadIntEntry>(kArrayReadInt);
    return f ? f(context(), array, index) : 0;
}

QString REALFSSpecFromFolderItem(WfFolderItem item)
{
    auto f = entry<WfFolderItemPathEntry>(kFolderItemPath);
    if (!f)
        return {};
    // The host writes a NUL-terminated UTF-8 path into this 4096-byte buffer; fromUtf8 on
    // constData stops at the first NUL.
    QByteArray path(4096, '\0');
    if (!f(context(), item, path.data(), int32_t(path.size())))
        return {};
    return QString::fromUtf8(path.constData());
}

QByteArray REALReadOpenFile(int16_t refNum, qint64 offset, int32_t length)
{
    auto f = entry<WfReadOpenFileEntry>(kReadOpenFile);
    if (!f || length < 0 || offset < 0)
        return {};
    QByteArray bytes(length, Qt::Uninitialized);
    const int32_t got = f(context(), refNum, offset, bytes.data(), length);
    // Keeps only what the host reports it read. A negative count gives an empty array, and a count
    // above length is clamped. For example, a length of 100 with 40 read returns 40 bytes.
    bytes.truncate(got < 0 ? 0 : std::min(got, length));
    return bytes;
}

int32_t REALChooseScanDevice(const QStringList &descriptions)
{
    auto f = entry<WfChooseDeviceEntry>(kChooseDevice);
    if (!f)
        return descriptions.isEmpty() ? -1 : 0;
    std::vector<QByteArray> utf8;
    std::vector<const char *> pointers;
    for (const QString &d : descriptions)
        utf8.push_back(d.toUtf8());
    // Pointers are taken only after utf8 is complete, so no later push_back can move the arrays
    // they point into.
    for (const QByteArray &b : utf8)
        pointers.push_back(b.constData());
    const int32_t chosen = f(context(), pointers.data(), int32_t(pointers.size()));
    // An answer outside the list's range becomes -1.
    return chosen >= 0 && chosen < descriptions.size() ? chosen : -1;
}

QRect toQRect(const WfQDRect &r)
{
    return QRect(QPoint(r.left, r.top), QSize(r.right - r.left, r.bottom - r.top));
}

} // namespace Weftkit::Runtime
