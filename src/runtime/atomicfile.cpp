#include "runtime/atomicfile.h"

#include "runtime/nativename.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace Runtime {

namespace {

// What no file of the user's is named with: a temporary file's name is ".", the file's
// name, this marker and six random letters or digits.
constexpr QByteArrayView kMarker = ".oculora-temp-";
constexpr qsizetype kSuffixSize = 6;
constexpr qsizetype kNameMax = NAME_MAX;

// A temporary file's name for the file's name, all but the random suffix. A long name is
// cut (not inside a UTF-8 sequence) so that every file that can be named can be written.
QByteArray temporaryPrefix(QByteArrayView fileName)
{
    qsizetype keep = std::min(fileName.size(), kNameMax - 1 - kMarker.size() - kSuffixSize);
    if (keep < fileName.size()) {
        while (keep > 0 && (uchar(fileName[keep]) & 0xC0) == 0x80)
            --keep;
    }
    return '.' + fileName.first(keep).toByteArray() + kMarker.toByteArray();
}

bool isSuffixLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Six letters or digits for a temporary file's name (isLeftoverName knows them).
QByteArray randomSuffix()
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray suffix(kSuffixSize, 'x');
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

// Links the unnamed file open on fd under a new name of the stem; false with errno.
bool linkUnnamed(int fd, const QByteArray &stem, QByteArray *name)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = stem + randomSuffix();
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name->constData(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    name->clear();
    return false;
}

// Makes a new file named by the stem and a suffix; -1 with errno.
int openNamed(const QByteArray &stem, int createMode, QByteArray *name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = stem + randomSuffix();
        const int fd = ::open(name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

WriteResult WriteResult::failed(QString reason)
{
    WriteResult result;
    result.m_ok = false;
    result.m_reason = reason.isEmpty() ? QStringLiteral("Unknown error") : std::move(reason);
    return result;
}

bool WriteResult::report(QString *error) const
{
    if (!m_ok && error)
        *error = m_reason;
    return m_ok;
}

namespace {

// Gives the new file its bytes on fd; false with errno. Called again from the start when
// the first try could not be put in place.
using Filler = std::function<bool(int fd)>;

enum class Placing {
    Replace,     // renamed over whatever is there
    LinkWhenNew, // linked under its own name when nothing is there, else as Replace
    NoReplace,   // never over an item that is there: fails with EEXIST
};

// Renames without replacing; where the file system cannot tell the kernel that, a link
// and an unlink do the same (the name never names anything but the whole file).
bool renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    ::unlink(from.constData());
    return true;
}

// The bound on a chain of symbolic links, as the kernel sets it for a path.
constexpr int kMaxLinks = 40;

// The folder part and the name part of a native path ("." for a bare name).
QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// The file a native path names after following its symbolic links, by their bytes: a
// target is taken as the link holds it, one that is not whole from the link's folder,
// so a name that is not UTF-8 leads where it points and nowhere else. A link to a file
// not yet there gives that file's name, to be made. False with errno for a chain too
// long or a loop (ELOOP), or a link that cannot be read.
bool followLinks(QByteArray *path)
{
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(path->constData(), &st) != 0)
            return errno == ENOENT; // a new file: named here, or where a link points
        if (!S_ISLNK(st.st_mode))
            return true;
        if (links == kMaxLinks) {
            errno = ELOOP;
            return false;
        }
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t size = ::readlink(path->constData(), target.data(), size_t(target.size()));
        if (size < 0)
            return false;
        if (size >= target.size()) {
            errno = ENAMETOOLONG;
            return false;
        }
        target.truncate(size);
        *path = target.startsWith('/') ? target : folderOf(*path) + '/' + target;
    }
}

// Makes the file at path complete, or leaves what was there: filled on an unnamed file
// that gets a name only once complete, or (where the file system cannot make those) a
// hidden one with the program's marker, then put in place as placing says.
WriteResult writeThrough(const QString &path, FileAccess access, Placing placing, const Filler &filler)
{
    const auto fail = [](int code) { return WriteResult::failed(qt_error_string(code)); };
    // Through a symbolic link the file it names is replaced, not the link.
    QByteArray finalName = NativeName::encode(path);
    if (placing != Placing::NoReplace && !followLinks(&finalName))
        return fail(errno);
    const QByteArray folder = folderOf(finalName);
    // Hidden, so that a run killed before the rename leaves nothing that a folder listing
    // of the program takes for a webcam, a tear file or a state; marked, so that the next
    // launch can tell it from the user's own files.
    const QByteArray stem = folder + '/' + temporaryPrefix(nameOf(finalName));

    const int createMode = access == FileAccess::Private ? 0600 : 0666;
    struct stat old {};
    int mode = -1; // a new file as the umask makes it
    if (access == FileAccess::Private)
        mode = 0600;
    else if (::stat(finalName.constData(), &old) == 0)
        mode = int(old.st_mode & 07777);
    const auto fill = [&filler, mode](int fd) {
        return (mode < 0 || ::fchmod(fd, mode_t(mode)) == 0) && filler(fd) && ::fsync(fd) == 0;
    };

    // An unnamed file first: a run killed while writing it leaves nothing at all. It gets
    // a name only once complete, just before it replaces the file.
    QByteArray tempName;
    bool ok = false;
    int code = 0;
    int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode);
    if (fd >= 0) {
        ok = fill(fd);
        if (ok && placing != Placing::Replace) {
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, finalName.constData(), AT_SYMLINK_FOLLOW) == 0) {
                ::close(fd);
                return WriteResult::done();
            }
            if (errno == EEXIST && placing == Placing::NoReplace) {
                ::close(fd);
                return fail(EEXIST);
            }
        }
        ok = ok && linkUnnamed(fd, stem, &tempName);
        ::close(fd);
    }
    if (!ok) {
        // No unnamed files on this file system (or no /proc): a named one.
        fd = openNamed(stem, createMode, &tempName);
        if (fd < 0)
            return fail(errno);
        ok = fill(fd);
        code = errno;
        if (::close(fd) != 0 && ok) {
            ok = false;
            code = errno;
        }
    }
    if (ok) {
        const bool placed = placing == Placing::NoReplace ? renameNoReplace(tempName, finalName)
                                                          : ::rename(tempName.constData(), finalName.constData()) == 0;
        if (!placed) {
            ok = false;
            code = errno;
        }
    }
    if (!ok) {
        ::unlink(tempName.constData());
        return fail(code);
    }
    return WriteResult::done();
}

// Copies the file open on from into fd from its start; false with errno. Where goOn is
// given, in pieces it is told of, and it may end the copy.
bool copyAll(int from, int fd, const std::function<bool(qint64)> &goOn)
{
    // Pieces small enough that a copy asked to stop ends soon; one call for the whole
    // file otherwise.
    const size_t piece = goOn ? size_t(8) << 20 : size_t(1) << 30;
    const auto copiedPiece = [&goOn](qint64 bytes) {
        if (!goOn || goOn(bytes))
            return true;
        errno = ECANCELED;
        return false;
    };
    // In the kernel where it can (no bytes pass through the program): within one file
    // system, then across; by reading where neither works.
    off_t in = 0;
    bool sameFileSystem = true;
    for (;;) {
        const ssize_t copied = sameFileSystem ? ::copy_file_range(from, &in, fd, nullptr, piece, 0)
                                              : ::sendfile(fd, from, &in, piece);
        if (copied > 0) {
            if (!copiedPiece(copied))
                return false;
            continue;
        }
        if (copied == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (in != 0 || (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP))
            return false;
        if (!sameFileSystem)
            break;
        sameFileSystem = false;
    }
    char buffer[64 * 1024];
    qint64 unreported = 0;
    for (;;) {
        const ssize_t got = ::pread(from, buffer, sizeof buffer, in);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return unreported == 0 || copiedPiece(unreported);
        if (!writeAll(fd, QByteArrayView(buffer, got)))
            return false;
        in += got;
        unreported += got;
        if (unreported >= qint64(piece)) {
            if (!copiedPiece(unreported))
                return false;
            unreported = 0;
        }
    }
}

} // namespace

WriteResult writeFileAtomically(const QString &path, QByteArrayView data, FileAccess access, NewFile newFile)
{
    return writeThrough(path, access, newFile == NewFile::Linked ? Placing::LinkWhenNew : Placing::Replace,
                        [data](int fd) { return writeAll(fd, data); });
}

WriteResult copyFileAtomically(const QString &source, const QString &path, FileAccess access)
{
    return copyFileAtomically(source, path, access, {});
}

WriteResult copyFileAtomically(const QString &source, const QString &path, FileAccess access,
                               const std::function<bool(qint64 copied)> &goOn)
{
    const int from = ::open(NativeName::encode(source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (from < 0)
        return WriteResult::failed(qt_error_string(errno));
    struct stat st {};
    if (::fstat(from, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int code = S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(from);
        return WriteResult::failed(qt_error_string(code));
    }
    const WriteResult result =
        writeThrough(path, access, Placing::NoReplace, [from, &goOn](int fd) { return copyAll(from, fd, goOn); });
    ::close(from);
    return result;
}

QString createTemporaryFolderBeside(const QString &path, int mode)
{
    const QFileInfo target(path);
    const QByteArray stem =
        NativeName::encode(target.path()) + '/' + temporaryPrefix(NativeName::encode(target.fileName()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = stem + randomSuffix();
        if (::mkdir(name.constData(), 0700) == 0) {
            if (::chmod(name.constData(), mode_t(mode)) != 0) {
                const int code = errno;
                ::rmdir(name.constData());
                errno = code;
                return {};
            }
            return NativeName::decode(name);
        }
        if (errno != EEXIST)
            return {};
    }
    return {};
}

WriteResult placeNewItem(const QString &temporary, const QString &path)
{
    if (!renameNoReplace(NativeName::encode(temporary), NativeName::encode(path)))
        return WriteResult::failed(qt_error_string(errno));
    return WriteResult::done();
}

int createTemporaryBeside(const QString &path, int mode, QString *name)
{
    const QFileInfo target(path);
    const QByteArray stem =
        NativeName::encode(target.path()) + '/' + temporaryPrefix(NativeName::encode(target.fileName()));
    QByteArray made;
    const int fd = openNamed(stem, mode, &made);
    if (fd >= 0 && ::fchmod(fd, mode_t(mode)) != 0) {
        const int code = errno;
        ::close(fd);
        ::unlink(made.constData());
        errno = code;
        return -1;
    }
    if (fd >= 0)
        *name = NativeName::decode(made);
    return fd;
}

bool isLeftoverName(QByteArrayView name)
{
    const qsizetype markerAt = name.size() - kSuffixSize - kMarker.size();
    if (markerAt < 1 || name.front() != '.' || name.sliced(markerAt, kMarker.size()) != kMarker)
        return false;
    return std::all_of(name.end() - kSuffixSize, name.end(), isSuffixLetter);
}

namespace {

// Whether the entry of the folder open on dirFd is a leftover to delete: a regular file
// (not a link) of this user.
bool isOwnLeftover(int dirFd, const char *name)
{
    struct stat st {};
    return ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

// Whether the entry is a folder of this user (not a link to one).
bool isOwnFolder(int dirFd, const char *name)
{
    struct stat st {};
    return ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// Deletes the folder with everything in it, links as links; true when it went.
bool removeTree(int parentFd, const char *name, int depth)
{
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    QList<QByteArray> entries;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArrayView entryName(entry->d_name);
        if (entryName != "." && entryName != "..")
            entries.append(entryName.toByteArray());
    }
    for (const QByteArray &entry : std::as_const(entries)) {
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            if (depth < 64)
                removeTree(::dirfd(dir), entry.constData(), depth + 1);
        } else {
            ::unlinkat(::dirfd(dir), entry.constData(), 0);
        }
    }
    ::closedir(dir);
    return ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0;
}

int sweep(int dirFd, int depth)
{
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    int removed = 0;
    QList<QByteArray> folders;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        // A folder that a killed copy was filling before putting it in place whole.
        if ((entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN) && isLeftoverName(name)
            && isOwnFolder(::dirfd(dir), entry->d_name)) {
            if (removeTree(::dirfd(dir), entry->d_name, 0))
                ++removed;
            continue;
        }
        if (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN)
            folders.append(name.toByteArray());
        if (entry->d_type != DT_DIR && entry->d_type != DT_LNK && isLeftoverName(name)
            && isOwnLeftover(::dirfd(dir), entry->d_name) && ::unlinkat(::dirfd(dir), entry->d_name, 0) == 0)
            ++removed;
    }
    // A bound on depth: a tree deeper than this is no tree of the program's.
    if (depth < 64) {
        for (const QByteArray &folder : std::as_const(folders)) {
            const int child = ::openat(::dirfd(dir), folder.constData(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                removed += sweep(child, depth + 1);
        }
    }
    ::closedir(dir);
    return removed;
}

} // namespace

int removeLeftovers(const QString &folder)
{
    if (folder.isEmpty())
        return 0;
    const int fd = ::open(NativeName::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? 0 : sweep(fd, 0);
}

int removeLeftoversOf(const QString &file)
{
    const QFileInfo info(file);
    const QByteArray stem = temporaryPrefix(NativeName::encode(info.fileName()));
    DIR *dir = ::opendir(NativeName::encode(info.path()).constData());
    if (!dir)
        return 0;
    int removed = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (name.size() == stem.size() + kSuffixSize && name.startsWith(stem) && isLeftoverName(name)
            && isOwnLeftover(::dirfd(dir), entry->d_name)
            && ::unlinkat(::dirfd(dir), entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

QString oneLine(QString value)
{
    for (QChar &c : value) {
        if (c == u'\r' || c == u'\n')
            c = u' ';
    }
    return value;
}

WriteResult writeTextLines(const QString &path, const QStringList &lines, Encoding encoding, FileAccess access)
{
    QByteArray data;
    for (const QString &line : lines) {
        data += encode(oneLine(line), encoding);
        data += '\n';
    }
    return writeFileAtomically(path, data, access);
}

WriteResult writeMacRomanOrUtf8Lines(const QString &path, const QStringList &lines, FileAccess access)
{
    QString text;
    for (const QString &line : lines)
        text += oneLine(line) + u'\n';
    return writeFileAtomically(path, toMacRomanOrUtf8(text), access);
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
