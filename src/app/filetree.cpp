#include "app/filetree.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <QDir>
#include <QFile>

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

// Copies one item; false, with the first failure's reason kept in *failure, when it
// or anything in it could not be copied.
bool copyItem(const fs::path &source, const fs::path &target, std::error_code *failure)
{
    std::error_code error;
    const auto failed = [&error, failure](std::errc fallback) {
        if (!*failure)
            *failure = error ? error : std::make_error_code(fallback);
        return false;
    };
    const fs::file_status status = fs::symlink_status(source, error);
    if (error)
        return failed(std::errc::io_error);
    if (fs::exists(fs::symlink_status(target, error)))
        return failed(std::errc::file_exists);
    error.clear();
    if (fs::is_symlink(status)) {
        fs::copy_symlink(source, target, error);
        return !error || failed(std::errc::io_error);
    }
    if (fs::is_regular_file(status)) {
        fs::copy_file(source, target, fs::copy_options::none, error);
        return !error || failed(std::errc::io_error);
    }
    if (!fs::is_directory(status))
        return failed(std::errc::not_supported);
    if (!fs::create_directory(target, error) || error)
        return failed(std::errc::io_error);
    fs::permissions(target, status.permissions(), error);
    bool allCopied = true;
    for (const QString &name : entriesOf(source)) {
        const fs::path child = toPath(name);
        allCopied = copyItem(source / child, target / child, failure) && allCopied;
    }
    return allCopied;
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
    std::error_code failure;
    if (!copyItem(source, target, &failure) && !fs::is_directory(status)) {
        // A failed file copy leaves nothing behind; a folder keeps what was copied.
        fs::remove(target, error);
        return refuse(failure.value());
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
