#include "shared/downloadfiles.h"

#include <mutex>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>

#include "runtime/atomicfile.h"

namespace Utilidades {

namespace {

constexpr QLatin1StringView kOpenFilePath("/proc/self/fd/");

// The unnamed files given out and not yet deleted, by the path that reaches them.
QMutex g_mutex;
QHash<QString, int> g_unnamed;

// What the marked files of downloads are named after, in the temporary folder.
QString namedStem()
{
    return QDir::tempPath() + QStringLiteral("/oculora-download");
}

} // namespace

QString GetNewTempFile()
{
    const QByteArray folder = QFile::encodeName(QDir::tempPath());
    const int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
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
    std::call_once(swept, [] { Runtime::removeLeftoversOf(namedStem()); });
    QString name;
    const int named = Runtime::createTemporaryBeside(namedStem(), 0600, &name);
    if (named < 0)
        return {};
    ::close(named);
    return name;
}

bool MayHoldOpen(int descriptor)
{
    rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
        return false;
    return files.rlim_cur == RLIM_INFINITY || rlim_t(descriptor) < files.rlim_cur / 2;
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
