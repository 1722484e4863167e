/*
 * Carries out the library's file operations on absolute paths, mostly through POSIX calls on a
 * name's native bytes, so names that are not UTF-8 still work. Every path first passes through
 * itemPath, which cleans it and so drops the trailing slash that would make lstat follow a link.
 * Most queries then use lstat, so a link is judged as itself; isFolder alone uses stat and follows
 * it. moveToTrash checks that the user's Trash can be made and shares the item's file system. It
 * then hands names with raw bytes to a hand-written freedesktop move and all other names to QFile.
 */
#include "browser/libraryfiles.h"

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QDateTime>

#include "runtime/nativename.h"

namespace LibraryFiles {

namespace {

bool entryStat(const QString &path, struct stat *info)
{
    // lstat rather than stat: a link is examined as itself, so a dangling link still counts as
    // present.
    return ::lstat(Runtime::NativeName::encode(path).constData(), info) == 0;
}

// The freedesktop Trash move for a name Qt cannot reach (not UTF-8): the info file
// is made first, with the original path percent-encoded byte for byte, then the item
// is renamed into the Trash under the same name.
bool moveRawNameToTrash(const QByteArray &path, const QString &trash, QString *error)
{
    // The name is the bytes after the last slash; with no slash, lastIndexOf gives -1 and the
    // whole path is taken.
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    const QByteArray files = QFile::encodeName(trash) + "/files/";
    const QByteArray info = QFile::encodeName(trash) + "/info/";
    // The path is percent-encoded with '/' left as it is, so bytes that are not UTF-8 survive as
    // %XX escapes in the info file.
    const QByteArray contents = "[Trash Info]\nPath=" + path.toPercentEncoding("/") + "\nDeletionDate="
                                + QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1() + "\n";
    // Names are tried as "name", then "name.1" up to "name.999". O_EXCL makes creating the info
    // file the claim on a name, so trashing a second item of the same name takes the next free
    // suffix instead of overwriting.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QByteArray trashed = attempt == 0 ? name : name + '.' + QByteArray::number(attempt);
        const QByteArray infoPath = info + trashed + ".trashinfo";
        const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            // EEXIST only means the name is taken in the Trash; any other failure to create the
            // info file ends the move.
            if (errno == EEXIST)
                continue;
            *error = qt_error_string(errno);
            return false;
        }
        // A short write counts as a failure, just as a failed rename does.
        const bool written = ::write(fd, contents.constData(), size_t(contents.size())) == contents.size();
        ::close(fd);
        const QByteArray target = files + trashed;
        // rename only works within one file system, which moveToTrash checks before calling here.
        if (written && ::rename(path.constData(), target.constData()) == 0)
            return true;
        *error = qt_error_string(errno);
        ::unlink(infoPath.constData());
        return false;
    }
    *error = QStringLiteral("the Trash holds too many items of that name");
    return false;
}

QString clean(const QString &path)
{
    return QDir::cleanPath(path);
}

} // namespace

QString itemPath(const QString &listPath)
{
    // Empty input gives an empty path. Otherwise cleanPath removes trailing and doubled slashes
    // and resolves "." and ".." parts, e.g. "/a/b/../c/" becomes "/a/c".
    if (listPath.isEmpty())
        return {};
    return clean(listPath);
}

QString parentFolder(const QString &item)
{
    const QString path = itemPath(item);
    // For "/a/b" the slash at 2 gives "/a"; for "/a" the slash at 0 gives the root "/"; a path
    // with no slash has no parent.
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString storedName(const QString &item)
{
    const QString path = itemPath(item);
    // With no slash the whole path is the name; for "/" the name is empty.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString itemName(const QString &item)
{
    return Runtime::NativeName::shown(storedName(item));
}

bool exists(const QString &item)
{
    struct stat info;
    return !item.isEmpty() && entryStat(itemPath(item), &info);
}

bool isFolder(const QString &item)
{
    struct stat info;
    // Unlike the other queries, stat follows a link, so a link to a folder counts as a folder and
    // a dangling link does not.
    return !item.isEmpty() && ::stat(Runtime::NativeName::encode(itemPath(item)).constData(), &info) == 0
           && S_ISDIR(info.st_mode);
}

bool isLink(const QString &item)
{
    struct stat info;
    return !item.isEmpty() && entryStat(itemPath(item), &info) && S_ISLNK(info.st_mode);
}

bool sameItem(const QString &a, const QString &b)
{
    // Equal cleaned paths are the same item without touching the disk, even when nothing is there.
    if (itemPath(a) == itemPath(b))
        return true;
    struct stat first, second;
    // Otherwise both entries must exist and share device and inode, which also matches hard links
    // and another spelling on a case-blind file system.
    return entryStat(itemPath(a), &first) && entryStat(itemPath(b), &second) && first.st_dev == second.st_dev
           && first.st_ino == second.st_ino;
}

bool isWithin(const QString &item, const QString &folder)
{
    if (item.isEmpty() || folder.isEmpty())
        return false;
    const QString path = itemPath(item);
    const QString root = itemPath(folder);
    // The check is textual only. A "/" is appended to the root so "/ab" is not taken as within
    // "/a". With the root "/", every absolute path is within it.
    return path == root || path.startsWith(root == u"/" ? root : root + u'/');
}

int entryCount(const QString &folder)
{
    // By the bytes: QDir cannot open a folder whose name is not UTF-8.
    int count = 0;
    if (DIR *dir = ::opendir(Runtime::NativeName::encode(itemPath(folder)).constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            const char *name = entry->d_name;
            // Only "." and ".." are skipped, so hidden entries count. A folder that cannot be
            // opened counts as 0, just like an empty one.
            if (!(name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))))
                ++count;
        }
        ::closedir(dir);
    }
    return count;
}

bool moveToTrash(const QString &item, QString *error)
{
    // Only the Trash of the user's data folder is used: when it cannot be made, or the
    // item lies on another file system, Qt turns to a Trash beside the item's mount
    // point, which it may end up making in the current folder instead.
    auto fail = [error](const QString &reason) {
        // error may be null; the reason is then dropped.
        if (error)
            *error = reason;
        return false;
    };
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty())
        return fail(QStringLiteral("there is no data folder for the Trash"));
    const QString trash = dataHome + QStringLiteral("/Trash");
    // mkpath also succeeds when the folders already exist, so this runs harmlessly on every call.
    if (!QDir().mkpath(trash + QStringLiteral("/files")) || !QDir().mkpath(trash + QStringLiteral("/info")))
        return fail(QStringLiteral("the Trash folder %1 cannot be made").arg(trash));
    const QString path = itemPath(item);
    struct stat itemInfo, trashInfo;
    if (!entryStat(path, &itemInfo))
        return fail(qt_error_string(errno));
    // Equal st_dev means the same file system; across file systems a rename cannot move the item.
    if (::stat(QFile::encodeName(trash).constData(), &trashInfo) != 0 || itemInfo.st_dev != trashInfo.st_dev)
        return fail(QStringLiteral("the item is on another file system than the Trash %1").arg(trash));
    // Names holding raw bytes bypass QFile, which cannot reach them.
    if (Runtime::NativeName::hasRawBytes(path)) {
        QString reason;
        return moveRawNameToTrash(Runtime::NativeName::encode(path), trash, &reason) || fail(reason);
    }
    QFile file(path);
    if (file.moveToTrash())
        return true;
    return fail(file.errorString());
}

QString makeFolder(const QString &location, const QString &name, QString *error)
{
    const QString path = QDir(itemPath(location)).filePath(name);
    // A dangling link of that name also counts as taken, giving the EEXIST text without calling
    // mkdir.
    if (exists(path)) {
        if (error)
            *error = qt_error_string(EEXIST);
        return {};
    }
    // The 0777 mode is narrowed by the process umask.
    if (::mkdir(Runtime::NativeName::encode(path).constData(), 0777) != 0) {
        if (error)
            *error = qt_error_string(errno);
        return {};
    }
    return path;
}

bool removeReplaced(const QString &oldItem, const QString &newItem, QString *error)
{
    // When both paths name one entry, removing the old one would remove the file just written.
    if (sameItem(oldItem, newItem))
        return true;
    if (Runtime::NativeName::hasRawBytes(oldItem)) {
        // unlink on the native bytes removes a link itself, never its target.
        if (::unlink(Runtime::NativeName::encode(itemPath(oldItem)).constData()) == 0)
            return true;
        if (error)
            *error = qt_error_string(errno);
        return false;
    }
    QFile file(itemPath(oldItem));
    if (file.remove())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

} // namespace LibraryFiles
