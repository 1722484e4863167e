#include "app/filetree.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <QDir>
#include <QFile>

#include "runtime/atomicfile.h"
#include "runtime/nativename.h"

namespace fs = std::filesystem;

namespace Utilidades {

namespace {

fs::path toPath(const QString &path)
{
    return fs::path(Runtime::NativeName::encode(path).toStdString());
}

QString fromPath(const fs::path &path)
{
    return Runtime::NativeName::decode(QByteArray::fromStdString(path.string()));
}

// The folder's entries, names sorted without regard to case.
QStringList entriesOf(const fs::path &folder)
{
    QStringList names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.append(fromPath(it->path().filename()));
    names.sort(Qt::CaseInsensitive);
    return names;
}

// Copies one item into a folder that nothing else sees yet; false when it or anything
// in it could not be copied. Files through the program's writer, owner-only, folders
// owner-only too: a webcam of the standard library may hold a login.
bool copyInto(const fs::path &source, const fs::path &target)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(source, error);
    if (error)
        return false;
    if (fs::is_symlink(status)) {
        fs::copy_symlink(source, target, error);
        return !error;
    }
    if (fs::is_regular_file(status))
        return Runtime::copyFileAtomically(fromPath(source), fromPath(target), Runtime::FileAccess::Private).ok();
    if (!fs::is_directory(status) || !fs::create_directory(target, error) || error)
        return false;
    fs::permissions(target, fs::perms::owner_all, error);
    bool allCopied = true;
    for (const QString &name : entriesOf(source)) {
        const fs::path child = toPath(name);
        allCopied = copyInto(source / child, target / child) && allCopied;
    }
    return allCopied;
}

bool deleteItem(const fs::path &item);

// Copies one item to a target name that must not exist; the system's reason why not, or
// empty when it is there. The item appears whole or not at all: a file is written as
// every file of the program is, and a folder is filled under a hidden temporary name and
// renamed into place once complete, so a kill during the copy leaves nothing that looks
// like the item, nor anything that blocks the next copy.
QString copyItem(const fs::path &source, const fs::path &target)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(source, error);
    if (error)
        return qt_error_string(error.value());
    const QString targetPath = fromPath(target);
    if (fs::is_regular_file(status))
        return Runtime::copyFileAtomically(fromPath(source), targetPath, Runtime::FileAccess::Private).reason();
    if (fs::is_symlink(status))
        return copyInto(source, target) ? QString() : qt_error_string(EIO);
    if (!fs::is_directory(status))
        return qt_error_string(ENOTSUP);
    const QString temporary = Runtime::createTemporaryFolderBeside(targetPath, 0700);
    if (temporary.isEmpty())
        return qt_error_string(errno);
    // A file inside that could not be copied leaves the folder without it, as it always
    // did: the rest of the folder is there.
    for (const QString &name : entriesOf(source)) {
        const fs::path child = toPath(name);
        copyInto(source / child, toPath(temporary) / child);
    }
    const Runtime::WriteResult placed = Runtime::placeNewItem(temporary, targetPath);
    if (!placed)
        deleteItem(toPath(temporary));
    return placed.reason();
}

bool deleteItem(const fs::path &item)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(item, error);
    if (error)
        return false;
    if (fs::is_directory(status)) {
        const QStringList names = entriesOf(item);
        for (qsizetype i = names.size() - 1; i >= 0; --i)
            deleteItem(item / toPath(names.at(i)));
    }
    return fs::remove(item, error) && !error;
}

// Whether path is folder itself or lies somewhere below it, links resolved.
bool isSameOrInside(const QString &path, const QString &folder)
{
    const QString canonicalFolder = QDir(folder).canonicalPath();
    QString canonicalPath = QDir(path).canonicalPath();
    if (canonicalFolder.isEmpty() || canonicalPath.isEmpty())
        return false;
    return canonicalPath == canonicalFolder || canonicalPath.startsWith(canonicalFolder + u'/');
}

} // namespace

QString CopyFileOrFolder(const QString &item, const QString &destinationFolder, QString *reason)
{
    const auto refuse = [reason](int code) {
        if (reason)
            *reason = qt_error_string(code);
        return QString();
    };
    const fs::path source = toPath(item);
    std::error_code error;
    const fs::file_status status = fs::symlink_status(source, error);
    if (error || !fs::exists(status))
        return refuse(error ? error.value() : ENOENT);
    if (!QFileInfo(destinationFolder).isDir())
        return refuse(ENOTDIR);
    if (fs::is_directory(status) && isSameOrInside(destinationFolder, item))
        return refuse(EINVAL);
    const fs::path target = toPath(destinationFolder) / source.filename();
    if (fs::exists(fs::symlink_status(target, error)))
        return refuse(EEXIST);
    const QString failure = copyItem(source, target);
    if (!failure.isEmpty()) {
        if (reason)
            *reason = failure;
        return {};
    }
    return fromPath(target);
}

int deleteFolderContents(const QString &folder)
{
    const fs::path root = toPath(folder);
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(root, error)))
        return 0;
    const QStringList names = entriesOf(root);
    int deleted = 0;
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
        if (deleteItem(root / toPath(names.at(i))))
            ++deleted;
    }
    return deleted;
}

} // namespace Utilidades
