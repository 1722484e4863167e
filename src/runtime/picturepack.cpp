/*
 * One process-wide registry maps each picture name to its packed entry; addPackedPictures fills it
 * and packedPicture reads it. The registry holds pointers into the callers' tables, so those
 * tables must outlive every lookup. A later entry with the same name replaces the earlier one.
 * Writers take the lock exclusively, while readers share it.
 */
#include "runtime/picturepack.h"

#include <mutex>
#include <shared_mutex>

#include <QHash>
#include <QList>

namespace Runtime {

namespace {

struct Packs
{
    std::shared_mutex mutex;
    QHash<QString, const PackedPicture *> byName;
};

Packs &packs()
{
    static Packs all;
    return all;
}

} // namespace

void addPackedPictures(std::span<const PackedPicture> pictures)
{
    Packs &all = packs();
    const std::unique_lock lock(all.mutex);
    for (const PackedPicture &picture : pictures)
        all.byName.insert(QString::fromUtf8(picture.name), &picture);
}

QImage packedPicture(const QString &name)
{
    const PackedPicture *picture = nullptr;
    {
        Packs &all = packs();
        const std::shared_lock lock(all.mutex);
        // Only the map lookup happens under the shared lock; the image is built after the lock is
        // released.
        picture = all.byName.value(name);
    }
    if (!picture)
        return {};
    QImage image(picture->bits, picture->width, picture->height, picture->bytesPerLine, picture->format);
    if (picture->colourCount > 0)
        image.setColorTable(QList<QRgb>(picture->colours, picture->colours + picture->colourCount));
    if (picture->dotsPerMeterX > 0)
        image.setDotsPerMeterX(picture->dotsPerMeterX);
    if (picture->dotsPerMeterY > 0)
        image.setDotsPerMeterY(picture->dotsPerMeterY);
    for (int i = 0; i < picture->textCount; ++i)
        image.setText(QString::fromUtf8(picture->text[2 * i]), QString::fromUtf8(picture->text[2 * i + 1]));
    return image;
}

} // namespace Runtime
