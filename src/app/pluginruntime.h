#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPicture>
#include <QPointer>
#include <QString>
#include <QVector>

#include "app/pluginhandle.h"
#include "weftkit_plugin.h"

class QPainter;
class QWidget;

// The host's side of the plug-in interface behind the entries a plug-in resolves by
// name: handle tables of pictures, graphics, folder items, controls, arrays and
// strings, whose ids are all a plug-in ever gets. Every entry checks its ids and
// answers its failure value for a nil, stale or other-kind id.
class PluginRuntime final
{
public:
    PluginRuntime();
    // Gives back the plug-in ids still held.
    ~PluginRuntime();
    PluginRuntime(const PluginRuntime &) = delete;
    PluginRuntime &operator=(const PluginRuntime &) = delete;

    // The runtime entry of that name, or null. Entries take this object's owner's
    // context first; fromContext finds the runtime again.
    static WfFunction entry(const char *name);
    using ContextResolver = PluginRuntime *(*)(void *context);
    static void setContextResolver(ContextResolver resolver);

    // Pictures: pixels (any format; lent as 32-bit ARGB, 8-bit indexed or 1-bit) or a
    // recorded vector picture of a size (lent as no pixels, depth 0).
    WfPicture addPicture(const QImage &image);
    WfPicture addVectorPicture(const QPicture &picture, const QSize &size);
    bool hasPicture(WfPicture id) const;
    // The picture's pixels (a vector picture drawn on white).
    QImage picture(WfPicture id) const;
    // Gives a picture a mask: black shows the picture, white hides it.
    bool setMask(WfPicture id, const QImage &mask);
    WfPicture maskOf(WfPicture id) const;
    void releasePicture(WfPicture id);
    int pictureCount() const { return int(m_pictures.size()); }

    // Graphics: a painter the caller keeps alive until it releases the id.
    WfGraphics addGraphics(QPainter *painter);
    void releaseGraphics(WfGraphics id);
    // Told of every painter the plug-in makes the current port.
    void setGraphicsSelected(std::function<void(QPainter *)> selected);

    WfFolderItem addFolderItem(const QString &absolutePath);
    WfControl addControl(QWidget *control);
    WfArray addArray(const QVector<int32_t> &values);
    // Opens a file for reading under a new reference number (0 when it cannot be read).
    int16_t openFile(const QString &path);
    void closeFile(int16_t refNum);
    // Asks which scan device to use: the index, -1 when cancelled.
    void setDeviceChooser(std::function<int(const QStringList &)> chooser);
    // A string the plug-in built, handed over (and forgotten); empty for a bad id.
    QByteArray takeString(WfString id);
    bool hasString(WfString id) const { return m_strings.contains(id); }

    // The plug-in's handle routines while it is loaded. Null at unload gives every id
    // still held back to the plug-in first, and leaves the handles that held them 0.
    void setPluginHandles(const WfPluginHandles *handles);
    bool hasPluginHandles() const { return m_held->routines != nullptr; }
    // Takes over an id of the plug-in's table that a method returned (0 stays empty).
    PluginHandle adopt(int32_t id);
    // A new data handle of the plug-in's holding a copy of the bytes; empty when the
    // plug-in has no handle routines or refuses the size.
    PluginHandle newDataHandle(const QByteArray &bytes);

    // Entry bodies, reached through the static entries.
    void lockPicture(WfPicture id, REALpictureDescription *d);
    void unlockPicture(WfPicture id);
    WfPicture buildPicture(const REALpictureDescription *d);
    WfPicture newPicture(int32_t width, int32_t height, int32_t depth);
    void drawPicture(WfPicture id, const WfQDRect *rect, QPainter *painter);
    WfPicture pictureMask(WfPicture id, bool create);
    QPainter *selectGraphics(WfGraphics id);
    bool controlBounds(WfControl id, WfQDRect *bounds) const;
    int32_t popupMenu(WfControl id) const;
    void setMenuItemEnabled(int32_t menu, int16_t item, bool enabled);
    int32_t arrayUBound(WfArray id) const;
    int32_t arrayElement(WfArray id, int32_t index) const;
    WfString buildString(const char *bytes, int32_t length);
    bool folderItemPath(WfFolderItem id, char *path, int32_t size) const;
    int32_t readOpenFile(int16_t refNum, int64_t offset, char *buffer, int32_t length);
    int32_t chooseDevice(const QStringList &descriptions);

private:
    struct Picture
    {
        QImage image;
        std::shared_ptr<QPicture> vector;
        QSize size;
        WfPicture mask = 0;
        int locks = 0;
        QList<QRgb> lentTable;
    };

    int32_t nextId() { return m_nextId++; }
    QImage rendered(const Picture &p) const;

    int32_t m_nextId = 1;
    QHash<int32_t, Picture> m_pictures;
    QHash<int32_t, QPainter *> m_graphics;
    QHash<int32_t, QString> m_folderItems;
    QHash<int32_t, QPointer<QWidget>> m_controls;
    QHash<int32_t, QVector<int32_t>> m_arrays;
    QHash<int32_t, QByteArray> m_strings;
    std::function<void(QPainter *)> m_graphicsSelected;
    QHash<int16_t, std::shared_ptr<QFile>> m_files;
    int16_t m_nextFile = 1;
    std::function<int(const QStringList &)> m_deviceChooser;
    std::shared_ptr<PluginHeldIds> m_held = std::make_shared<PluginHeldIds>();
};
