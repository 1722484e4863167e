/*
 * Keeps host-side tables of pictures, graphics, controls, int arrays, strings, folder items and
 * open files under int ids, and offers them to the plug-in as plain C entry functions looked up by
 * name in kEntries. Each entry function turns its context into a PluginRuntime through the
 * resolver the loader installs, then calls the member that does the work; with no runtime it
 * returns a neutral value. A picture is lent to the plug-in between lockPicture and unlockPicture,
 * which keep its pixel buffer and colour table in place while locks is above zero. Ids owned by
 * the plug-in are tracked apart in m_held, which setPluginHandles empties and replaces.
 */
#include "app/pluginruntime.h"

#include <climits>
#include <cstring>
#include <utility>

#include "app/app.h"
#include "runtime/dialogseam.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>
#include <QPainter>
#include <QStandardItemModel>
#include <QWidget>

namespace {

// Pictures are at most this many pixels on a side and in all, as the plug-in's worlds are.
constexpr int kMaxSide = 32767;
// Caps the total pixel count: 8192 by 8192 equals the cap and passes newPicture, while 8192 by
// 8193 is refused.
constexpr qint64 kMaxPixels = qint64(64) << 20;

// Set by PluginLoader's constructor; until then every entry finds no runtime.
PluginRuntime::ContextResolver g_resolver = nullptr;

PluginRuntime *runtimeOf(void *context)
{
    // With no resolver or a null context every entry returns its fallback value.
    return g_resolver && context ? g_resolver(context) : nullptr;
}

QRect rectOf(const WfQDRect &r)
{
    // The rectangle holds edges, not a size: top 10, left 20, bottom 30, right 50 gives a 30 by 20
    // rectangle at (20, 10).
    return QRect(QPoint(r.left, r.top), QSize(r.right - r.left, r.bottom - r.top));
}

// Every runtime entry: find the runtime from the context, then call its body.
void eLock(void *c, WfPicture id, REALpictureDescription *d)
{
    // The description is zeroed first, so the plug-in sees an empty one when the id is unknown or
    // no runtime is found.
    if (!d)
        return;
    *d = REALpictureDescription{};
    if (auto *r = runtimeOf(c))
        r->lockPicture(id, d);
}
void eUnlock(void *c, WfPicture id)
{
    if (auto *r = runtimeOf(c))
        r->unlockPicture(id);
}
WfPicture eBuildPicture(void *c, const REALpictureDescription *d)
{
    auto *r = runtimeOf(c);
    return r ? r->buildPicture(d) : 0;
}
WfPicture eNewPicture(void *c, int32_t w, int32_t h, int32_t depth)
{
    auto *r = runtimeOf(c);
    return r ? r->newPicture(w, h, depth) : 0;
}
void eDrawPicture(void *c, WfPicture id, const WfQDRect *rect, void *painter)
{
    if (auto *r = runtimeOf(c))
        r->drawPicture(id, rect, static_cast<QPainter *>(painter));
}
WfPicture eMask(void *c, WfPicture id, bool create)
{
    auto *r = runtimeOf(c);
    return r ? r->pictureMask(id, create) : 0;
}
void *eSelectGraphics(void *c, WfGraphics id)
{
    auto *r = runtimeOf(c);
    return r ? r->selectGraphics(id) : nullptr;
}
bool eControlBounds(void *c, WfControl id, WfQDRect *bounds)
{
    auto *r = runtimeOf(c);
    return r && bounds && r->controlBounds(id, bounds);
}
int32_t ePopupMenu(void *c, WfControl id)
{
    auto *r = runtimeOf(c);
    return r ? r->popupMenu(id) : 0;
}
// Does nothing, since a pop-up menu id is its control's id and nothing was made for it.
void eReleasePopupMenu(void *, int32_t) {}
void eEnableMenuItem(void *c, int32_t menu, int16_t item)
{
    if (auto *r = runtimeOf(c))
        r->setMenuItemEnabled(menu, item, true);
}
void eDisableMenuItem(void *c, int32_t menu, int16_t item)
{
    if (auto *r = runtimeOf(c))
        r->setMenuItemEnabled(menu, item, false);
}
int32_t eUBound(void *c, WfArray id)
{
    auto *r = runtimeOf(c);
    // -1 is also what an empty array answers.
    return r ? r->arrayUBound(id) : -1;
}
int32_t eReadInt(void *c, WfArray id, int32_t index)
{
    auto *r = runtimeOf(c);
    return r ? r->arrayElement(id, index) : 0;
}
WfString eBuildString(void *c, const char *bytes, int32_t length)
{
    auto *r = runtimeOf(c);
    return r ? r->buildString(bytes, length) : 0;
}
bool eFolderItemPath(void *c, WfFolderItem id, char *path, int32_t size)
{
    auto *r = runtimeOf(c);
    return r && r->folderItemPath(id, path, size);
}

int32_t eReadOpenFile(void *c, int16_t refNum, int64_t offset, char *buffer, int32_t length)
{
    auto *r = runtimeOf(c);
    // -1 matches readOpenFile's own error value.
    return r ? r->readOpenFile(refNum, offset, buffer, length) : -1;
}
int32_t eChooseDevice(void *c, const char *const *descriptions, int32_t count)
{
    auto *r = runtimeOf(c);
    if (!r || !descriptions || count <= 0)
        return -1;
    QStringList names;
    // A null description becomes an empty name, so list rows keep the plug-in's indexes.
    for (int32_t i = 0; i < count; ++i)
        names << QString::fromUtf8(descriptions[i] ? descriptions[i] : "");
    return r->chooseDevice(names);
}

struct NamedEntry
{
    const char *name;
    WfFunction function;
};

// Casts any function pointer to the generic type; the plug-in must cast it back to the exact
// signature before calling.
template<class F>
WfFunction fn(F f)
{
    return reinterpret_cast<WfFunction>(f);
}

// Names are matched exactly by strcmp in entry().
const NamedEntry kEntries[] = {
    {"lockPictureDescription", fn(&eLock)},
    {"unlockPictureDescription", fn(&eUnlock)},
    {"REALBuildPictureFromGWorld", fn(&eBuildPicture)},
    {"newPicture", fn(&eNewPicture)},
    {"drawPicturePrimitive", fn(&eDrawPicture)},
    {"REALGetPictureMask", fn(&eMask)},
    {"SelectGraphics", fn(&eSelectGraphics)},
    {"GetControlBounds", fn(&eControlBounds)},
    {"REALGetPopupMenuHandle", fn(&ePopupMenu)},
    {"REALReleasePopupMenuHandle", fn(&eReleasePopupMenu)},
    {"EnableMenuItem", fn(&eEnableMenuItem)},
    {"DisableMenuItem", fn(&eDisableMenuItem)},
    {"RuntimeUBound", fn(&eUBound)},
    {"RuntimeDirectReadIntArray", fn(&eReadInt)},
    {"REALBuildString", fn(&eBuildString)},
    {"REALFSSpecFromFolderItem", fn(&eFolderItemPath)},
    {"REALReadOpenFile", fn(&eReadOpenFile)},
    {"REALChooseScanDevice", fn(&eChooseDevice)},
};

} // namespace

PluginRuntime::PluginRuntime() = default;

PluginRuntime::~PluginRuntime()
{
    // Gives back every id still held while the routines are set.
    setPluginHandles(nullptr);
}

void PluginRuntime::setPluginHandles(const WfPluginHandles *handles)
{
    // A table too small for this host, or missing either routine, is treated as none, so no ids
    // are adopted under it.
    if (handles && (handles->size < sizeof(WfPluginHandles) || !handles->newHandle || !handles->release))
        handles = nullptr;
    // Ids held under the old routines go back before the routines are replaced.
    if (const WfPluginHandles *routines = m_held->routines)
        for (int32_t id : std::as_const(m_held->ids))
            routines->release(id);
    m_held->ids.clear();
    m_held->routines = nullptr;
    // Handles of the last load keep their old record, which now holds nothing.
    m_held = std::make_shared<PluginHeldIds>();
    m_held->routines = handles;
}

PluginHandle PluginRuntime::adopt(int32_t id)
{
    // Id 0 means the plug-in gave nothing; with no routines nothing could take an id back, so an
    // empty handle is returned.
    if (id == 0 || !m_held->routines)
        return {};
    m_held->ids.insert(id);
    return PluginHandle(m_held, id);
}

PluginHandle PluginRuntime::newDataHandle(const QByteArray &bytes)
{
    // Sizes beyond int32_t cannot be passed; an empty array passes a null pointer with length 0.
    if (!m_held->routines || bytes.size() > INT32_MAX)
        return {};
    return adopt(m_held->routines->newHandle(bytes.isEmpty() ? nullptr : bytes.constData(), int32_t(bytes.size())));
}

WfFunction PluginRuntime::entry(const char *name)
{
    if (!name)
        return nullptr;
    for (const NamedEntry &e : kEntries)
        if (std::strcmp(e.name, name) == 0)
            return e.function;
    return nullptr;
}

void PluginRuntime::setContextResolver(ContextResolver resolver)
{
    g_resolver = resolver;
}

WfPicture PluginRuntime::addPicture(const QImage &image)
{
    if (image.isNull())
        return 0;
    const int32_t id = nextId();
    Picture p;
    p.image = image;
    p.size = image.size();
    m_pictures.insert(id, p);
    return id;
}

WfPicture PluginRuntime::addVectorPicture(const QPicture &picture, const QSize &size)
{
    // An empty size is refused because drawPicture divides by the picture's width and height.
    if (size.isEmpty())
        return 0;
    const int32_t id = nextId();
    Picture p;
    p.vector = std::make_shared<QPicture>(picture);
    p.size = size;
    m_pictures.insert(id, p);
    return id;
}

bool PluginRuntime::hasPicture(WfPicture id) const
{
    return m_pictures.contains(id);
}

// A vector picture is rendered anew on white at its own size at each call.
QImage PluginRuntime::rendered(const Picture &p) const
{
    if (!p.vector)
        return p.image;
    QImage image(p.size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawPicture(0, 0, *p.vector);
    return image;
}

QImage PluginRuntime::picture(WfPicture id) const
{
    const auto it = m_pictures.constFind(id);
    return it == m_pictures.constEnd() ? QImage() : rendered(*it);
}

// The mask must match the picture's size and is stored as a picture of its own, referred to by id.
bool PluginRuntime::setMask(WfPicture id, const QImage &mask)
{
    auto it = m_pictures.find(id);
    if (it == m_pictures.end() || mask.size() != it->size)
        return false;
    const WfPicture maskId = addPicture(mask);
    m_pictures[id].mask = maskId;
    return true;
}

WfPicture PluginRuntime::maskOf(WfPicture id) const
{
    // value() gives a default Picture for an unknown id, whose mask is 0.
    return m_pictures.value(id).mask;
}

void PluginRuntime::releasePicture(WfPicture id)
{
    const auto it = m_pictures.constFind(id);
    // A locked picture stays, since its pixels may still be lent; its mask goes with it, through
    // the same rules.
    if (it == m_pictures.constEnd() || it->locks > 0)
        return;
    const WfPicture mask = it->mask;
    m_pictures.remove(id);
    if (mask)
        releasePicture(mask);
}

WfGraphics PluginRuntime::addGraphics(QPainter *painter)
{
    if (!painter)
        return 0;
    const int32_t id = nextId();
    m_graphics.insert(id, painter);
    return id;
}

void PluginRuntime::releaseGraphics(WfGraphics id)
{
    m_graphics.remove(id);
}

void PluginRuntime::setGraphicsSelected(std::function<void(QPainter *)> selected)
{
    m_graphicsSelected = std::move(selected);
}

WfFolderItem PluginRuntime::addFolderItem(const QString &absolutePath)
{
    const int32_t id = nextId();
    m_folderItems.insert(id, absolutePath);
    return id;
}

WfControl PluginRuntime::addControl(QWidget *control)
{
    if (!control)
        return 0;
    const int32_t id = nextId();
    m_controls.insert(id, control);
    return id;
}

WfArray PluginRuntime::addArray(const QVector<int32_t> &values)
{
    const int32_t id = nextId();
    m_arrays.insert(id, values);
    return id;
}

int16_t PluginRuntime::openFile(const QString &path)
{
    auto file = std::make_shared<QFile>(path);
    // Reference numbers are positive while the counter lasts; 0 means no file was opened.
    if (m_nextFile <= 0 || !file->open(QIODevice::ReadOnly))
        return 0;
    const int16_t refNum = m_nextFile++;
    m_files.insert(refNum, file);
    return refNum;
}

void PluginRuntime::closeFile(int16_t refNum)
{
    m_files.remove(refNum);
}

int32_t PluginRuntime::readOpenFile(int16_t refNum, int64_t offset, char *buffer, int32_t length)
{
    const auto file = m_files.value(refNum);
    if (!file || !buffer || offset < 0 || length < 0)
        return -1;
    // A failed seek, such as past the end, reads nothing rather than reporting an error.
    if (!file->seek(offset))
        return 0;
    const qint64 got = file->read(buffer, length);
    return got < 0 ? -1 : int32_t(got);
}

void PluginRuntime::setDeviceChooser(std::function<int(const QStringList &)> chooser)
{
    m_deviceChooser = std::move(chooser);
}

int32_t PluginRuntime::chooseDevice(const QStringList &descriptions)
{
    if (descriptions.isEmpty())
        return -1;
    // Without a chooser set, the user is asked in a dialog, unless there is one device or no GUI
    // application, when the first is chosen.
    if (!m_deviceChooser) {
        // One device needs no question.
        if (descriptions.size() == 1 || !qobject_cast<QApplication *>(QCoreApplication::instance()))
            return 0;
        QDialog dialog(App::dialogParent());
        dialog.setWindowTitle(QObject::tr("Scanner"));
        auto *list = new QListWidget(&dialog);
        list->addItems(descriptions);
        list->setCurrentRow(0);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        auto *layout = new QVBoxLayout(&dialog);
        layout->addWidget(list);
        layout->addWidget(buttons);
        // Cancelling gives -1, as no choice.
        if (Runtime::DialogSeam::showModal(dialog) != QDialog::Accepted)
            return -1;
        return list->currentRow();
    }
    const int chosen = m_deviceChooser(descriptions);
    // A chooser answer outside the list counts as no choice.
    return chosen >= 0 && chosen < descriptions.size() ? chosen : -1;
}

QByteArray PluginRuntime::takeString(WfString id)
{
    // take removes the string, so a second call with the same id gives an empty array.
    return m_strings.take(id);
}

void PluginRuntime::lockPicture(WfPicture id, REALpictureDescription *d)
{
    auto it = m_pictures.find(id);
    if (it == m_pictures.end())
        return;
    Picture &p = *it;
    d->width = p.size.width();
    d->height = p.size.height();
    d->transparent = p.mask != 0;
    // A vector picture lends no pixels; only its lock count rises.
    if (p.vector) {
        d->pictureType = WF_PICTURE_VECTOR;
        d->depth = 0;
        ++p.locks;
        return;
    }
    // The format is fixed only at the first lock, so nested locks get the same buffer and table.
    if (p.locks == 0) {
        // Lent in one of the three layouts the plug-in's worlds know.
        switch (p.image.format()) {
        case QImage::Format_ARGB32:
        case QImage::Format_Indexed8:
        case QImage::Format_Mono: break;
        // Bits in MonoLSB run the other way within each byte, so the picture is turned into Mono,
        // the order lent here.
        case QImage::Format_MonoLSB: p.image = p.image.convertToFormat(QImage::Format_Mono); break;
        default: p.image = p.image.convertToFormat(QImage::Format_ARGB32); break;
        }
        // The lent table is a copy the picture keeps, so the pointer given out stays valid while
        // locked, and the plug-in's edits to it are written back at the last unlock.
        p.lentTable = p.image.colorTable();
    }
    if (p.image.isNull())
        return;
    ++p.locks;
    d->pictureType = WF_PICTURE_WORLD;
    // bits() on a non-const image detaches it, so the plug-in writes into the stored picture's own
    // buffer.
    d->pixels = p.image.bits();
    d->bytesPerRow = int32_t(p.image.bytesPerLine());
    d->depth = p.image.format() == QImage::Format_ARGB32 ? 32 : p.image.format() == QImage::Format_Indexed8 ? 8 : 1;
    if (d->depth != 32) {
        d->colorTable = p.lentTable.data();
        d->colorCount = int32_t(p.lentTable.size());
    }
}

void PluginRuntime::unlockPicture(WfPicture id)
{
    auto it = m_pictures.find(id);
    if (it == m_pictures.end() || it->locks == 0)
        return;
    // Only indexed formats have a table to write back; ARGB32 has none.
    if (--it->locks == 0 && !it->vector && it->image.format() != QImage::Format_ARGB32)
        it->image.setColorTable(it->lentTable);
}

WfPicture PluginRuntime::buildPicture(const REALpictureDescription *d)
{
    // Only pixel worlds within kMaxSide on each side can be built.
    if (!d || d->pictureType != WF_PICTURE_WORLD || !d->pixels || d->width <= 0 || d->height <= 0
        || d->width > kMaxSide || d->height > kMaxSide)
        return 0;
    QImage::Format format;
    int minimumRow;
    switch (d->depth) {
    // A row must hold all its pixels: a 10-pixel-wide 1-bit world needs (10 + 7) / 8 = 2 bytes.
    case 32: format = QImage::Format_ARGB32; minimumRow = d->width * 4; break;
    case 8: format = QImage::Format_Indexed8; minimumRow = d->width; break;
    case 1: format = QImage::Format_Mono; minimumRow = (d->width + 7) / 8; break;
    default: return 0;
    }
    if (d->bytesPerRow < minimumRow)
        return 0;
    // The view wraps the plug-in's memory without copying; copy() below gives the picture its own
    // pixels, so the plug-in may free its buffer afterwards.
    QImage view(static_cast<const uchar *>(d->pixels), d->width, d->height, d->bytesPerRow, format);
    if (d->depth != 32 && d->colorTable && d->colorCount > 0) {
        QList<QRgb> table(d->colorTable, d->colorTable + d->colorCount);
        view.setColorTable(table);
    }
    return addPicture(view.copy());
}

WfPicture PluginRuntime::newPicture(int32_t width, int32_t height, int32_t depth)
{
    // Depth 0 asks for the default depth of 32.
    if (depth == 0)
        depth = 32;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || qint64(width) * height > kMaxPixels)
        return 0;
    QImage image;
    if (depth == 32) {
        image = QImage(width, height, QImage::Format_ARGB32);
        if (!image.isNull())
            image.fill(0xFFFFFFFFu);
    } else if (depth == 8 || depth == 1) {
        image = QImage(width, height, depth == 8 ? QImage::Format_Indexed8 : QImage::Format_Mono);
        if (!image.isNull()) {
            // White first, so that index 0 fills the picture white.
            QList<QRgb> table;
            const int count = depth == 8 ? 256 : 2;
            for (int i = 0; i < count; ++i) {
                // Index 0 is white and the last index black: with 2 entries 255 then 0, with 256
                // entry 128 gives 255 - 128 = 127.
                const int v = 255 - i * 255 / (count - 1);
                table.append(qRgb(v, v, v));
            }
            image.setColorTable(table);
            image.fill(0);
        }
    }
    return image.isNull() ? 0 : addPicture(image);
}

void PluginRuntime::drawPicture(WfPicture id, const WfQDRect *rect, QPainter *painter)
{
    const auto it = m_pictures.constFind(id);
    if (it == m_pictures.constEnd() || !rect || !painter)
        return;
    const QRect target = rectOf(*rect);
    if (target.isEmpty())
        return;
    // An unmasked vector picture is replayed scaled to the target; a masked one is rasterised
    // below so its alpha can be set.
    if (it->vector && !it->mask) {
        painter->save();
        painter->translate(target.topLeft());
        // A 100 by 50 picture drawn into a 200 by 100 target scales by 2 on each axis.
        painter->scale(double(target.width()) / it->size.width(), double(target.height()) / it->size.height());
        painter->drawPicture(0, 0, *it->vector);
        painter->restore();
        return;
    }
    QImage image = rendered(*it).convertToFormat(QImage::Format_ARGB32);
    const QImage mask = picture(it->mask);
    // A mask of another size is ignored and the picture drawn whole.
    if (!mask.isNull() && mask.size() == image.size()) {
        // Black in the mask shows the picture, white hides it, grey lets some through.
        for (int y = 0; y < image.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                row[x] = (row[x] & 0x00FFFFFFu) | (uint32_t(255 - qGray(mask.pixel(x, y))) << 24);
        }
    }
    painter->drawImage(target, image);
}

WfPicture PluginRuntime::pictureMask(WfPicture id, bool create)
{
    auto it = m_pictures.find(id);
    if (it == m_pictures.end())
        return 0;
    // An existing mask is returned whatever create says; with create false and no mask the result
    // is 0.
    if (it->mask || !create)
        return it->mask;
    QImage mask(it->size, QImage::Format_ARGB32);
    if (mask.isNull())
        return 0;
    // All black, so a new mask shows the whole picture until the plug-in draws into it.
    mask.fill(Qt::black);
    const WfPicture maskId = addPicture(mask);
    m_pictures[id].mask = maskId;
    return maskId;
}

QPainter *PluginRuntime::selectGraphics(WfGraphics id)
{
    QPainter *painter = m_graphics.value(id, nullptr);
    // The host's callback sees the painter before the plug-in draws with it.
    if (painter && m_graphicsSelected)
        m_graphicsSelected(painter);
    return painter;
}

bool PluginRuntime::controlBounds(WfControl id, WfQDRect *bounds) const
{
    const QWidget *control = m_controls.value(id);
    if (!control)
        return false;
    // Bounds are relative to the control's top-level window; a window itself is at (0, 0).
    const QPoint topLeft = control->window() == control ? QPoint(0, 0) : control->mapTo(control->window(), QPoint(0, 0));
    const QRect r(topLeft, control->size());
    *bounds = WfQDRect{int16_t(r.top()), int16_t(r.left()), int16_t(r.top() + r.height()),
                       int16_t(r.left() + r.width())};
    return true;
}

int32_t PluginRuntime::popupMenu(WfControl id) const
{
    // The pop-up menu's id stands for its menu.
    return qobject_cast<QComboBox *>(m_controls.value(id).data()) ? id : 0;
}

void PluginRuntime::setMenuItemEnabled(int32_t menu, int16_t item, bool enabled)
{
    auto *combo = qobject_cast<QComboBox *>(m_controls.value(menu).data());
    auto *model = combo ? qobject_cast<QStandardItemModel *>(combo->model()) : nullptr;
    // Items count from 1, so item 1 is row 0; only a QStandardItemModel, a combo box's default
    // model, can enable or disable rows.
    if (!model || item < 1 || item > model->rowCount())
        return;
    if (QStandardItem *row = model->item(item - 1))
        row->setEnabled(enabled);
}

int32_t PluginRuntime::arrayUBound(WfArray id) const
{
    const auto it = m_arrays.constFind(id);
    // An empty array gives -1, one below its first index.
    return it == m_arrays.constEnd() ? -1 : int32_t(it->size()) - 1;
}

int32_t PluginRuntime::arrayElement(WfArray id, int32_t index) const
{
    const auto it = m_arrays.constFind(id);
    // An index outside the array reads as 0.
    if (it == m_arrays.constEnd() || index < 0 || index >= it->size())
        return 0;
    return it->at(index);
}

WfString PluginRuntime::buildString(const char *bytes, int32_t length)
{
    // Length 0 with null bytes is allowed and stores an empty string.
    if (length < 0 || (length > 0 && !bytes))
        return 0;
    const int32_t id = nextId();
    m_strings.insert(id, QByteArray(bytes, length));
    return id;
}

bool PluginRuntime::folderItemPath(WfFolderItem id, char *path, int32_t size) const
{
    const auto it = m_folderItems.constFind(id);
    if (it == m_folderItems.constEnd() || !path)
        return false;
    const QByteArray utf8 = it->toUtf8();
    // The size must leave room for the terminator: a 10-byte path needs at least 11.
    if (utf8.size() + 1 > size)
        return false;
    std::memcpy(path, utf8.constData(), size_t(utf8.size()) + 1);
    return true;
}
