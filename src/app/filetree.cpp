#include "app/filetree.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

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

// The folder's entries, names sorted without regard to case; the reason when the folder
// could not be read to its end goes into *error.
QStringList entriesOf(const fs::path &folder, std::error_code *error = nullptr)
{
    QStringList names;
    std::error_code failed;
    for (fs::directory_iterator it(folder, failed), end; !failed && it != end; it.increment(failed))
        names.append(fromPath(it->path().filename()));
    names.sort(Qt::CaseInsensitive);
    if (error)
        *error = failed;
    return names;
}

// What the copy of a folder met: the first item that could not be copied and why, and
// the items it leaves out on purpose, named from the copied folder down.
struct CopyReport
{
    QString failure;
    QStringList leftOut;
    // Told the bytes of each piece of a file copied; false to stop. May be empty.
    std::function<bool(qint64)> goOn;

    // Notes the item that could not be copied and why; false, to end the copy.
    bool fail(const QString &item, const QString &why)
    {
        failure = QStringLiteral("\"%1\": %2").arg(Runtime::NativeName::shown(item), why);
        return false;
    }
};

bool copyEntries(const fs::path &source, const fs::path &target, const QString &shown, CopyReport *report);

// Copies one item into a folder that nothing else sees yet; false at the first item in it
// that could not be copied, which the report then names. Files through the program's
// writer, owner-only, folders owner-only too: a webcam of the standard library may hold a
// login. What is neither a file, a folder nor a link (a FIFO, a socket, a device) has no
// place in a library: it is left out, and the report names it.
bool copyInto(const fs::path &source, const fs::path &target, const QString &shown, CopyReport *report)
{
    const auto failed = [&](const QString &why) { return report->fail(shown, why); };
    std::error_code error;
    const fs::file_status status = fs::symlink_status(source, error);
    if (error)
        return failed(qt_error_string(error.value()));
    if (fs::is_symlink(status)) {
        fs::copy_symlink(source, target, error);
        return !error || failed(qt_error_string(error.value()));
    }
    if (fs::is_regular_file(status)) {
        const Runtime::WriteResult copied = Runtime::copyFileAtomically(fromPath(source), fromPath(target),
                                                                        Runtime::FileAccess::Private, report->goOn);
        return copied.ok() || failed(copied.reason());
    }
    if (!fs::is_directory(status)) {
        report->leftOut.append(Runtime::NativeName::shown(shown));
        return true;
    }
    if (!fs::create_directory(target, error) || error)
        return failed(qt_error_string(error ? error.value() : EEXIST));
    fs::permissions(target, fs::perms::owner_all, error);
    return copyEntries(source, target, shown, report);
}

// Copies every entry of the source folder into the target folder, as copyInto does.
bool copyEntries(const fs::path &source, const fs::path &target, const QString &shown, CopyReport *report)
{
    std::error_code error;
    const QStringList names = entriesOf(source, &error);
    if (error)
        return report->fail(shown, qt_error_string(error.value()));
    for (const QString &name : names) {
        const fs::path child = toPath(name);
        if (!copyInto(source / child, target / child, shown + u'/' + name, report))
            return false;
    }
    return true;
}

bool deleteItem(const fs::path &item);

// Copies one item to a target name that must not exist; the reason why not, or empty
// when it is there. The item appears whole or not at all: a file is written as every
// file of the program is, and a folder is filled under a hidden temporary name and
// renamed into place once everything in it is there (what it leaves out on purpose goes
// into *leftOut), so a kill or a failure during the copy leaves nothing that looks like
// the item, nor anything that blocks the next copy.
QString copyItem(const fs::path &source, const fs::path &target, QStringList *leftOut,
                 const std::function<bool(qint64)> &goOn)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(source, error);
    if (error)
        return qt_error_string(error.value());
    const QString targetPath = fromPath(target);
    if (fs::is_regular_file(status))
        return Runtime::copyFileAtomically(fromPath(source), targetPath, Runtime::FileAccess::Private, goOn).reason();
    if (fs::is_symlink(status)) {
        fs::copy_symlink(source, target, error);
        return error ? qt_error_string(error.value()) : QString();
    }
    if (!fs::is_directory(status))
        return qt_error_string(ENOTSUP);
    const QString temporary = Runtime::createTemporaryFolderBeside(targetPath, 0700);
    if (temporary.isEmpty())
        return qt_error_string(errno);
    CopyReport report;
    report.goOn = goOn;
    if (!copyEntries(source, toPath(temporary), fromPath(source.filename()), &report)) {
        deleteItem(toPath(temporary));
        return report.failure;
    }
    const Runtime::WriteResult placed = Runtime::placeNewItem(temporary, targetPath);
    if (!placed) {
        deleteItem(toPath(temporary));
        return placed.reason();
    }
    if (leftOut)
        *leftOut = report.leftOut;
    return {};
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

// Whether path is folder itself or lies somewhere below it, links resolved, by the bytes
// of their names.
bool isSameOrInside(const fs::path &path, const fs::path &folder)
{
    std::error_code error;
    const fs::path realFolder = fs::canonical(folder, error);
    if (error)
        return false;
    const fs::path realPath = fs::canonical(path, error);
    if (error)
        return false;
    return std::mismatch(realFolder.begin(), realFolder.end(), realPath.begin(), realPath.end()).first
           == realFolder.end();
}

// The bytes of the files a copy of the item writes: links and what it leaves out take none.
qint64 bytesToCopy(const fs::path &item)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(item, error);
    if (error)
        return 0;
    if (fs::is_regular_file(status)) {
        const std::uintmax_t size = fs::file_size(item, error);
        return error ? 0 : qint64(size);
    }
    if (!fs::is_directory(status))
        return 0;
    qint64 total = 0;
    for (const QString &name : entriesOf(item))
        total += bytesToCopy(item / toPath(name));
    return total;
}

} // namespace

CopyOutcome copyWatched(const QString &item, const QString &destinationFolder,
                        const std::function<bool(qint64 done, qint64 total)> &goOn)
{
    CopyOutcome outcome;
    const auto refuse = [&outcome](int code) {
        outcome.reason = qt_error_string(code);
        outcome.nameTaken = code == EEXIST;
        return outcome;
    };
    const fs::path source = toPath(item);
    std::error_code error;
    const fs::file_status status = fs::symlink_status(source, error);
    if (error || !fs::exists(status))
        return refuse(error ? error.value() : ENOENT);
    const fs::path destination = toPath(destinationFolder);
    if (!fs::is_directory(destination, error))
        return refuse(ENOTDIR);
    if (fs::is_directory(status) && isSameOrInside(destination, source))
        return refuse(EINVAL);
    const fs::path target = destination / source.filename();
    if (fs::exists(fs::symlink_status(target, error)))
        return refuse(EEXIST);
    std::function<bool(qint64)> piece;
    bool stopAsked = false;
    if (goOn) {
        const qint64 total = bytesToCopy(source);
        if (!goOn(0, total)) {
            outcome.stopped = true;
            return refuse(ECANCELED);
        }
        piece = [&goOn, &stopAsked, total, done = qint64(0)](qint64 copied) mutable {
            done += copied;
            stopAsked = stopAsked || !goOn(std::min(done, total), total);
            return !stopAsked;
        };
    }
    const QString failure = copyItem(source, target, &outcome.leftOut, piece);
    if (!failure.isEmpty()) {
        outcome.leftOut.clear();
        outcome.stopped = stopAsked;
        // Someone put an item of that name there while the copy was made.
        outcome.nameTaken = failure == qt_error_string(EEXIST);
        outcome.reason = failure;
        return outcome;
    }
    outcome.copy = fromPath(target);
    return outcome;
}

QString CopyFileOrFolder(const QString &item, const QString &destinationFolder, QString *reason, QStringList *leftOut)
{
    const CopyOutcome outcome = copyWatched(item, destinationFolder, {});
    if (reason && outcome.copy.isEmpty())
        *reason = outcome.reason;
    if (leftOut)
        *leftOut = outcome.leftOut;
    return outcome.copy;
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
