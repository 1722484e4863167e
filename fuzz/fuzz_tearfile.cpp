// Any bytes as a tear file: reading gives a record within the window's ranges, the
// name derived from its title is one safe file name, the bounds land on a screen,
// and a record written back reads back the same (after the first write has made the
// address ASCII).

#include <QFileInfo>

#include "app/screenplacement.h"
#include "fuzzfile.h"
#include "runtime/credentials.h"
#include "shared/tearfile.h"

using FuzzFile::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = FuzzFile::put(QStringLiteral("Fuzz Window"), FuzzFile::bytes(data, size));
    const std::optional<TearFile::Record> read = TearFile::read(path);
    require(read.has_value());
    const TearFile::Record &record = *read;
    require(record.camTransparency >= TearFile::kMinOpacity && record.camTransparency <= TearFile::kMaxOpacity);
    for (int value : {record.camBrightness, record.camContrast})
        require(value >= TearFile::kMinAdjustment && value <= TearFile::kMaxAdjustment);
    const QRect &b = record.bounds;
    require(b.width() >= 100 && b.height() >= 100 && b.width() <= TearFile::kMaxExtent
            && b.height() <= TearFile::kMaxExtent);
    require(std::abs(b.left()) <= TearFile::kMaxExtent && std::abs(b.top()) <= TearFile::kMaxExtent);

    // The credentials line splits and joins back as it was (a lone name gains its colon).
    const QString joined =
        Credentials::join(Credentials::user(record.camPass), Credentials::password(record.camPass));
    require(joined == record.camPass || record.camPass == u":"
            || (!record.camPass.contains(u':') && joined == record.camPass + u':'));

    const QList<QRect> screens = {QRect(0, 0, 1600, 1000), QRect(1600, -200, 1280, 1024)};
    const QRect placed = Utilidades::placeOnScreen(b, QSize(100, 100), screens);
    require(placed.width() >= 100 && placed.height() >= 100);

    const QString name = TearFile::fileNameFor(record.title);
    require(!name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0))
            && !name.startsWith(u'.') && name.toUtf8().size() <= TearFile::kMaxNameBytes);
    const QString target = TearFile::pathFor(FuzzFile::scratch().path(), record.title, QString());
    require(QFileInfo(target).absolutePath() == QFileInfo(FuzzFile::scratch().path()).absoluteFilePath());

    const QString copy = FuzzFile::scratch().filePath(QStringLiteral("Fuzz Copy"));
    require(TearFile::write(copy, record));
    const std::optional<TearFile::Record> once = TearFile::read(copy);
    require(once.has_value());
    require(TearFile::write(copy, *once));
    const std::optional<TearFile::Record> twice = TearFile::read(copy);
    require(twice.has_value() && *twice == *once);
    // Only the address may change on the way, and only into ASCII.
    TearFile::Record sameAddress = *once;
    sameAddress.url = record.url;
    require(sameAddress == record);
    return 0;
}
