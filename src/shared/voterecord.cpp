#include "shared/voterecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtDebug>

#include "runtime/atomicfile.h"
#include "runtime/linereader.h"
#include "runtime/textcodec.h"

namespace {

// The record's lines; none when it is missing, unreadable or over the cap.
QStringList lines(const QString &file, bool *exists)
{
    *exists = false;
    if (!QFileInfo(file).isFile())
        return {};
    QByteArray data;
    QString error;
    if (!Runtime::readWholeFile(file, &data, VoteRecord::kMaxBytes, &error)) {
        qWarning("Oculora: cannot read the vote record %s: %s", qUtf8Printable(file), qUtf8Printable(error));
        return {};
    }
    *exists = true;
    const Runtime::Encoding encoding = Runtime::takeEncodingMark(&data);
    QStringList result;
    for (const QByteArray &line : Runtime::splitLines(data))
        result.append(Runtime::decode(line, encoding));
    // An empty record still stands for one (empty) line, as the writer appends after it.
    if (result.isEmpty())
        result.append(QString());
    return result;
}

} // namespace

QString VoteRecord::path()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .absoluteFilePath(QLatin1String(kFileName));
}

bool VoteRecord::hasVoted(const QString &url, const QString &file)
{
    const QFileInfo info(file);
    if (info.isFile() && info.size() > kMaxBytes) {
        if (!QFile::remove(file))
            qWarning("Oculora: cannot delete the vote record %s", qUtf8Printable(file));
        return false;
    }
    bool exists = false;
    for (const QString &line : lines(file, &exists)) {
        if (line.compare(url, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool VoteRecord::record(const QString &url, const QString &file, QString *error)
{
    bool exists = false;
    QStringList text = lines(file, &exists);
    // An address never brings a line end of its own into the record.
    text.append(Runtime::oneLine(url));
    QDir().mkpath(QFileInfo(file).absolutePath());
    return Runtime::writeFileAtomically(file, Runtime::toMacRomanOrUtf8(text.join(u'\r')),
                                        Runtime::FileAccess::Private)
        .report(error);
}
