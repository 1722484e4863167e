#include "shared/downloadfiles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>

#include "runtime/atomicfile.h"
#include "runtime/credentials.h"
#include "runtime/repeatedwarnings.h"

namespace Utilidades {

namespace {

constexpr QLatin1StringView kOpenFilePath("/proc/self/fd/");
constexpr QLatin1StringView kSystemFolder("/tmp");

// The unnamed files given out and not yet deleted, by the path that reaches them.
QMutex g_mutex;
QHash<QString, int> g_unnamed;

// What the marked files of downloads are named after, in the folder.
QString namedStem(const QString &folder)
{
    return folder + QStringLiteral("/oculora-download");
}

// A folder this process can make files in.
bool isUsableFolder(const QString &folder)
{
    if (folder.isEmpty() || !folder.startsWith(u'/'))
        return false;
    const QByteArray name = QFile::encodeName(folder);
    struct stat status {};
    return ::stat(name.constData(), &status) == 0 && S_ISDIR(status.st_mode)
           && ::access(name.constData(), W_OK | X_OK) == 0;
}

// The descriptors the process has open now; -1 when they cannot be counted (no /proc),
// INT_MAX when not one more can be opened to count them.
int openDescriptors()
{
    DIR *folder = ::opendir("/proc/self/fd");
    if (!folder)
        return errno == EMFILE || errno == ENFILE ? INT_MAX : -1;
    int count = 0;
    while (const dirent *entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    ::closedir(folder);
    // Not the one that read the folder.
    return count - 1;
}

} // namespace

QString DownloadFolder()
{
    // Empty when the folder named by TMPDIR is missing.
    const QString named = QDir::tempPath();
    return isUsableFolder(named) ? named : QString(kSystemFolder);
}

FolderRoom DownloadRoom()
{
    struct statvfs status {};
    if (::statvfs(QFile::encodeName(DownloadFolder()).constData(), &status) != 0)
        return {};
    return {qint64(status.f_bavail) * qint64(status.f_frsize), qint64(status.f_favail)};
}

QString GetNewTempFile(int *systemError)
{
    const QString folder = DownloadFolder();
    const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    int error = fd < 0 ? errno : 0;
    // Held for the whole download, beside the one it is written through.
    if (fd >= 0 && !MayHoldOpen(fd)) {
        ::close(fd);
    } else if (fd >= 0) {
        const QString path = kOpenFilePath + QString::number(fd);
        // Without /proc the file cannot be reached by a path.
        if (::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0) {
            const QMutexLocker lock(&g_mutex);
            g_unnamed.insert(path, fd);
            return path;
        }
        ::close(fd);
    }
    static std::once_flag swept;
    std::call_once(swept, [] { RemoveDownloadLeftovers(); });
    QString name;
    const int named = Runtime::createTemporaryBeside(namedStem(folder), 0600, &name);
    if (named < 0) {
        // Short of descriptors, the first error tells it best.
        if (error != EMFILE && error != ENFILE)
            error = errno;
        if (systemError)
            *systemError = error;
        return {};
    }
    ::close(named);
    return name;
}

QString GetNewTempFileFor(const QString &address, int *systemError)
{
    int error = 0;
    const QString file = GetNewTempFile(&error);
    if (file.isEmpty()) {
        const QString shown = Credentials::withoutUserInfo(address);
        Runtime::RepeatedWarnings::warn(
            shown, QStringLiteral("no file %1").arg(error),
            QStringLiteral("No temporary file for the picture of %1: %2").arg(shown, qt_error_string(error)));
    }
    if (systemError)
        *systemError = error;
    return file;
}

void RemoveDownloadLeftovers()
{
    Runtime::removeLeftoversOf(namedStem(DownloadFolder()));
}

bool MayHoldOpen(int descriptor)
{
    rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
        return false;
    if (files.rlim_cur == RLIM_INFINITY)
        return true;
    // Descriptors are given lowest first, so one freed low down hides how many are open.
    const int open = std::max(openDescriptors(), descriptor + 1);
    return open < INT_MAX && rlim_t(open) + 1 < files.rlim_cur / 2;
}

void DeleteTempFile(const QString &file)
{
    if (file.isEmpty())
        return;
    {
        const QMutexLocker lock(&g_mutex);
        const auto unnamed = g_unnamed.constFind(file);
        if (unnamed != g_unnamed.constEnd()) {
            ::close(*unnamed);
            g_unnamed.erase(unnamed);
            return;
        }
    }
    // An unnamed file deleted already: its path may reach another file by now.
    if (file.startsWith(kOpenFilePath))
        return;
    // A file that is gone already is no error.
    ::unlink(QFile::encodeName(file).constData());
}

} // namespace Utilidades
