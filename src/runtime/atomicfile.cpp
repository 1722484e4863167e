#include "runtime/atomicfile.h"

#include "runtime/nativename.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace Runtime {

namespace {

// Six letters or digits for a temporary file's name.
QByteArray randomSuffix()
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray suffix(6, 'x');
    for (char &c : suffix)
        c = kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)];
    return suffix;
}

bool writeAll(int fd, QByteArrayView data)
{
    const char *next = data.data();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        next += written;
        left -= written;
    }
    return true;
}

} // namespace

bool writeFileAtomically(const QString &path, QByteArrayView data, FileAccess access, QString *error)
{
    const auto fail = [error](int code) {
        if (error)
            *error = qt_error_string(code);
        return false;
    };
    // Through a symbolic link the file it names is replaced, not the link.
    QFileInfo target(path);
    for (int depth = 0; depth < 32 && target.isSymLink(); ++depth)
        target.setFile(target.symLinkTarget());
    const QByteArray finalName = NativeName::encode(target.filePath());

    // The temporary file is hidden, so a run killed before the rename leaves nothing that
    // a folder listing of the program takes for a webcam, a tear file or a state.
    const QByteArray folder = NativeName::encode(target.path());
    const QByteArray stem = folder + "/." + NativeName::encode(target.fileName()) + '.';
    QByteArray tempName;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempName = stem + randomSuffix();
        fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    access == FileAccess::Private ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            return fail(errno);
    }
    if (fd < 0)
        return fail(EEXIST);

    // Restrict the file before any byte reaches it; a replaced file keeps its mode.
    struct stat old {};
    int mode = -1;
    if (access == FileAccess::Private)
        mode = 0600;
    else if (::stat(finalName.constData(), &old) == 0)
        mode = int(old.st_mode & 07777);
    bool ok = mode < 0 || ::fchmod(fd, mode_t(mode)) == 0;
    ok = ok && writeAll(fd, data) && ::fsync(fd) == 0;
    int code = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (ok && ::rename(tempName.constData(), finalName.constData()) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        ::unlink(tempName.constData());
        return fail(code);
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
