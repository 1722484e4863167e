/*
 * Names a monitor's two files in a folder and reads and writes its three-line settings file. read
 * and write use the same line order (address, rate, mode), so a written file reads back field for
 * field.
 */
#include "desktop/deskcaminfo.h"

#include <QDir>

#include "runtime/atomicfile.h"
#include "runtime/linereader.h"
#include "shared/leadingnumber.h"

QString DeskCamInfo::infoPath(const QString &folder, int monitor)
{
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(QStringLiteral("mon%1.inf").arg(monitor));
}

QString DeskCamInfo::picturePath(const QString &folder, int monitor)
{
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(QStringLiteral("mon%1.jpg").arg(monitor));
}

std::optional<DeskCamInfo> DeskCamInfo::read(const QString &path, QString *error)
{
    QByteArray data;
    // Fails with the reason in *error before any decoding, for a file that cannot be read or is
    // over kMaxFileSize.
    if (!Runtime::readWholeFile(path, &data, kMaxFileSize, error))
        return std::nullopt;
    const Runtime::Encoding encoding = Runtime::takeEncodingMark(&data);
    Runtime::LineReader reader(std::move(data));
    // Each call takes the next line, so the three calls below follow the file's order.
    auto next = [&reader, encoding] { return Runtime::decode(reader.readLine(), encoding); };
    DeskCamInfo info;
    info.url = next();
    info.rate = Utilidades::leadingNumber(next());
    info.mode = next();
    return info;
}

bool DeskCamInfo::write(const QString &path, QString *error) const
{
    return Runtime::writeMacRomanOrUtf8Lines(path, {url, QString::number(rate), mode}, Runtime::FileAccess::Private)
        .report(error);
}
