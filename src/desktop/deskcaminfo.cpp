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
    if (!Runtime::readWholeFile(path, &data, kMaxFileSize, error))
        return std::nullopt;
    Runtime::LineReader reader(std::move(data));
    auto next = [&reader] { return Runtime::fromMacRoman(reader.readLine()); };
    DeskCamInfo info;
    info.url = next();
    info.rate = Utilidades::leadingNumber(next());
    info.mode = next();
    return info;
}

bool DeskCamInfo::write(const QString &path, QString *error) const
{
    return Runtime::writeTextLines(path, {url, QString::number(rate), mode}, Runtime::Encoding::MacRoman,
                                   Runtime::FileAccess::Private)
        .report(error);
}
