#include "runtime/atomicfile.h"

#include "runtime/nativename.h"

#include <cerrno>

#include <QFile>
#include <QSaveFile>

namespace Runtime {

bool writeFileAtomically(const QString &path, QByteArrayView data, FileAccess access, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Restrict the temporary file before any byte reaches it.
    if (access == FileAccess::Private)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // QSaveFile::commit() does not see a buffered write that fails as it is flushed
    // (a full disk), so flush first and look at the result.
    if (file.write(data.data(), data.size()) != data.size() || !file.flush() || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

QString oneLine(QString value)
{
    for (QChar &c : value) {
        if (c == u'\r' || c == u'\n')
            c = u' ';
    }
    return value;
}

bool writeTextLines(const QString &path, const QStringList &lines, Encoding encoding,
                    FileAccess access, QString *error)
{
    QByteArray data;
    for (const QString &line : lines) {
        data += encode(oneLine(line), encoding);
        data += '\n';
    }
    return writeFileAtomically(path, data, access, error);
}

bool readWholeFile(const QString &path, QByteArray *data, qint64 maxBytes, QString *error)
{
    QFile file(path);
    bool opened = false;
    if (NativeName::hasRawBytes(path)) {
        // A name that is not UTF-8: Qt cannot name it, the system call can.
        const int fd = NativeName::openForReading(path);
        opened = fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
        if (!opened && fd < 0 && error)
            *error = qt_error_string(errno);
    } else {
        opened = file.open(QIODevice::ReadOnly);
        if (!opened && error)
            *error = file.errorString();
    }
    if (!opened)
        return false;
    QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes) {
        if (error)
            *error = QStringLiteral("file is larger than %1 bytes").arg(maxBytes);
        return false;
    }
    *data = std::move(bytes);
    return true;
}

} // namespace Runtime
