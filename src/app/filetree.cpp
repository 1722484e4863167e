#include "app/filetree.h"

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

bool copyItem(const fs::path &source, const fs::path &target)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(source, error);
    if (error)
        return false;
    if (fs::exists(fs::symlink_status(target, error)))
        return false;
    if (fs::is_symlink(status)) {
        fs::copy_symlink(source, target, error);
        return !error;
    }
    if (fs::is_regular_file(status)) {
        fs::copy_file(source, target, fs::copy_options::none, error);
        return !error;
    }
    if (!fs::is_directory(status))
        return false;
    if (!fs::create_directory(target, error) || error)
        return false;
    fs::permissions(target, status.permissions(), error);
    bool allCopied = true;
    for (const QString &name : entriesOf(source)) {
        const fs::path child = toPath(name);
        allCopied = copyItem(source / child, target / child) && allCopied;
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

QString CopyFileOrFolder(const QString &item, const QString &destinationFolder)
{
    const fs::path source = toPath(item);
    std::error_code error;
    const fs::file_status status = fs::symlink_status(source, error);
    if (error || !fs::exists(status) || !QFileInfo(destinationFolder).isDir())
        return {};
    if (fs::is_directory(status) && isSameOrInside(destinationFolder, item))
        return {};
    const fs::path target = toPath(destinationFolder) / source.filename();
    if (fs::exists(fs::symlink_status(target, error)))
        return {};
    if (!copyItem(source, target) && !fs::is_directory(status)) {
        // A failed file copy leaves nothing behind; a folder keeps what was copied.
        fs::remove(target, error);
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
