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
QList<QByteArray> lines(const QString &file, bool *exists)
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
    QList<QByteArray> result = Runtime::splitLines(data);
    // An empty record still stands for one (empty) line, as the writer appends after it.
    if (result.isEmpty())
        result.append(QByteArray());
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
    for (const QByteArray &line : lines(file, &exists)) {
        if (Runtime::fromMacRoman(line).compare(url, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool VoteRecord::record(const QString &url, const QString &file, QString *error)
{
    bool exists = false;
    QByteArray text;
    for (const QByteArray &line : lines(file, &exists))
        text += line + '\r';
    // An address never brings a line end of its own into the record.
    text += Runtime::toMacRoman(Runtime::oneLine(url));
    QDir().mkpath(QFileInfo(file).absolutePath());
    return Runtime::writeFileAtomically(file, text, Runtime::FileAccess::Private).report(error);
}
