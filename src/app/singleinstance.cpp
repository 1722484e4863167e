#include "app/singleinstance.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include "runtime/atomicfile.h"
#include "runtime/nativename.h"

namespace {

constexpr char kLockName[] = ".lock";
constexpr char kSocketName[] = ".socket";
// What a later start sends: "show", its display and its start-up notice, a tab between,
// on one line; the running program answers "ok", or "elsewhere" and its own display, or
// "quitting" once its quit has begun. A start told so asks "wait" from then on, which
// only a quitting program answers, with "quitting".
constexpr QByteArrayView kShow = "show";
constexpr QByteArrayView kWait = "wait";
constexpr QByteArrayView kAnswered = "ok";
constexpr QByteArrayView kElsewhere = "elsewhere";
constexpr QByteArrayView kQuitting = "quitting";
// How often a start asks a quitting program whether it still quits, at most.
constexpr int kQuittingAskMs = 1000;
// Longer lines are no request of ours.
constexpr qsizetype kLineMax = 1024;
// A client that says nothing sensible in this long is let go.
constexpr int kClientMs = 5000;

// The folder is the user's alone: the user's, and no one else may write in it.
bool usersAlone(const struct stat &status)
{
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The folder at the path, opened when it is the user's alone (not through a link); -1 else.
int openUsersAlone(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status {};
    if (fd >= 0 && (::fstat(fd, &status) != 0 || !usersAlone(status))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Removes the name in the folder when it is a socket: a dead program's. Anything else
// there is someone's file, and stays.
void removeSocket(int folder, const char *name)
{
    struct stat status {};
    if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(status.st_mode))
        ::unlinkat(folder, name, 0);
}

// The user the other end of a connected local socket ran as when it connected or listened.
bool peerIsUs(int fd)
{
    ucred peer {};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer
        && peer.uid == ::geteuid();
}

bool fillAddress(sockaddr_un &address, const QByteArray &path)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || path.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

// The path of a name in an open folder: through the folder's descriptor, so that it is
// the folder that was checked and any length of its path fits; by its path where there
// is no /proc.
QByteArray pathIn(int folder, const QByteArray &folderPath, const QByteArray &name)
{
    static const bool throughProc = ::access("/proc/self/fd", X_OK) == 0;
    if (throughProc)
        return "/proc/self/fd/" + QByteArray::number(folder) + '/' + name;
    return folderPath + '/' + name;
}

bool addressIn(sockaddr_un &address, int folder, const QByteArray &folderPath, const QByteArray &name)
{
    return fillAddress(address, pathIn(folder, folderPath, name));
}

// A field of a request: printable, with no separator in it.
QByteArray field(const QByteArray &value)
{
    QByteArray clean;
    for (char c : value) {
        if (uchar(c) > 0x20 && uchar(c) < 0x7f)
            clean.append(c);
    }
    return clean.left(kLineMax / 4);
}

// A display without its screen: ":0.0" is ":0".
QByteArray displayOnly(const QByteArray &display)
{
    const qsizetype colon = display.lastIndexOf(':');
    const qsizetype dot = display.indexOf('.', colon < 0 ? 0 : colon);
    return colon >= 0 && dot > colon ? display.left(dot) : display;
}

QString userName(uid_t uid)
{
    passwd entry {};
    passwd *found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

// Whose is the folder a missing one would be made in: the nearest folder above it that
// is there. Nobody's in particular (the user's, then) when everyone makes their own in
// it, as in /tmp, or when this user can make nothing in it (a home that is not there,
// below a folder of the system's): nothing will be made there at all.
uid_t makerOf(const QByteArray &path)
{
    QByteArray above = path;
    for (;;) {
        const qsizetype slash = above.lastIndexOf('/');
        if (slash < 0)
            return ::geteuid();
        above.truncate(slash > 0 ? slash : 1);
        struct stat status {};
        if (::stat(above.constData(), &status) == 0) {
            if (S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) && (status.st_mode & S_IWOTH))
                return ::geteuid();
            if (::faccessat(AT_FDCWD, above.constData(), W_OK | X_OK, AT_EACCESS) != 0)
                return ::geteuid();
            return status.st_uid;
        }
        if (above == "/")
            return ::geteuid();
    }
}

// The real path a folder that is not there would have: the real path of the nearest
// part of it that is there, and the rest as given, links followed on the way (one to a
// place that is missing, as an unmounted drive leaves it, included).
QByteArray wouldBe(const QByteArray &path)
{
    QByteArray head = path;
    QByteArray rest;
    int links = 0;
    for (;;) {
        if (char *real = ::realpath(head.constData(), nullptr)) {
            const QByteArray found(real);
            std::free(real);
            return QFile::encodeName(QDir::cleanPath(QFile::decodeName(found + rest)));
        }
        char target[4096];
        const ssize_t size = ::readlink(head.constData(), target, sizeof target);
        if (size > 0 && size < ssize_t(sizeof target) && ++links <= 40) {
            const QByteArray to(target, size);
            head = to.startsWith('/') ? to : head.left(head.lastIndexOf('/') + 1) + to;
            head = QFile::encodeName(QDir::cleanPath(QFile::decodeName(head)));
            continue;
        }
        const qsizetype slash = head.lastIndexOf('/');
        if (slash <= 0)
            return path;
        rest.prepend(head.mid(slash));
        head.truncate(slash);
    }
}

// A lock taken on the open file, without waiting: Taken, Held by another, or None to be
// had on it.
enum class Flock { Taken, Held, None };
Flock lockOpen(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return Flock::Taken;
    return errno == EWOULDBLOCK ? Flock::Held : Flock::None;
}

// Whether a user other than the owner may open the file, and so hold its lock.
bool othersMayOpen(const struct stat &status)
{
    return (status.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) != 0;
}

// Puts a new, empty lock file of the user's alone in the place of the one of that name:
// open on the descriptor returned, -1 when none can be made there.
int replaceLockFile(int folder, const QByteArray &folderPath, const char *name)
{
    const QByteArray path = pathIn(folder, folderPath, name);
    QString made;
    const int fd = Runtime::createTemporaryBeside(Runtime::NativeName::decode(path), 0600, &made);
    if (fd < 0)
        return -1;
    const QByteArray madePath = Runtime::NativeName::encode(made);
    if (::rename(madePath.constData(), path.constData()) == 0)
        return fd;
    ::close(fd);
    ::unlink(madePath.constData());
    return -1;
}

// One try at lockFileIn(), whatever became of the name meanwhile.
Flock lockFileOnce(int folder, const QByteArray &folderPath, const char *name, int *locked,
                   const std::function<void()> &beforeLocking)
{
    int fd = ::openat(folder, name, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // A settings folder made read-only after a run keeps its lock file, which locks as well
    // opened for reading: every start still takes the one lock.
    if (fd < 0 && (errno == EROFS || errno == EACCES))
        fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat status {};
    if (fd >= 0 && (::fstat(fd, &status) != 0 || status.st_uid != ::geteuid() || !S_ISREG(status.st_mode))) {
        ::close(fd);
        return Flock::None;
    }
    if (fd >= 0 && othersMayOpen(status)) {
        // Another user may have it open (a descriptor outlives a change of its mode) and
        // hold its lock: a new file takes its place, or none is used.
        ::close(fd);
        fd = replaceLockFile(folder, folderPath, name);
    }
    if (fd < 0)
        return Flock::None;
    if (beforeLocking)
        beforeLocking();
    const Flock got = lockOpen(fd);
    if (got == Flock::Taken)
        *locked = fd;
    else
        ::close(fd);
    return got;
}

// Whether the name in the folder is still the file open on fd: a lock file removed by
// the program that held it as it ended, or replaced, locks nothing any more.
bool stillNamed(int folder, const char *name, int fd)
{
    struct stat named {};
    struct stat open {};
    return ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0
           && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// The lock of a lock file of the user's alone in the folder, made when missing (opened
// for reading where the folder is read-only and the file is there), without waiting:
// Taken, with its descriptor in *locked; Held by another; or None to be had.
Flock lockFileIn(int folder, const QByteArray &folderPath, const char *name, int *locked,
                 const std::function<void()> &beforeLocking)
{
    // A file opened just before its holder removed or replaced it is opened again by its
    // name; one that keeps changing is another start's at work.
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = -1;
        const Flock got = lockFileOnce(folder, folderPath, name, &fd, beforeLocking);
        if (got != Flock::Taken)
            return got;
        if (stillNamed(folder, name, fd)) {
            *locked = fd;
            return got;
        }
        ::close(fd);
    }
    return Flock::Held;
}

// Removes the runtime folders' lock files whose locks are among these, while still
// locked: a start that opened one meanwhile finds, once it has the lock, that the name is
// no longer that file, and opens the name again. A lock file of another's stays.
void removeRuntimeLocks(const QStringList &runtimes, const QByteArray &name, const QList<int> &locks)
{
    for (const QString &runtime : runtimes) {
        const int folder = openUsersAlone(QFile::encodeName(runtime));
        if (folder < 0)
            continue;
        for (int lock : locks) {
            if (stillNamed(folder, name.constData(), lock))
                ::unlinkat(folder, name.constData(), 0);
        }
        ::close(folder);
    }
}

// The lock of the open folder itself, without waiting, as lockFileIn().
Flock lockFolder(int folder, int *locked)
{
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const Flock got = fd < 0 ? Flock::None : lockOpen(fd);
    if (got == Flock::Taken)
        *locked = fd;
    else if (fd >= 0)
        ::close(fd);
    return got;
}

} // namespace

SingleInstance::SingleInstance(const QString &folder, const QStringList &runtimes, QObject *parent)
    : QObject(parent), m_folder(folder), m_runtimes(runtimes), m_display(field(qgetenv("DISPLAY"))),
      m_clock([] { return QDeadlineTimer::current().deadline(); })
{
    const QByteArray path = QFile::encodeName(QDir::cleanPath(QFileInfo(m_folder).absoluteFilePath()));
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0 && errno == ENOENT) {
        // Not in a folder of someone else's: root started with a user's HOME would make
        // the user's settings folder root's.
        if (const uid_t maker = makerOf(path); maker != ::geteuid()) {
            m_others = userName(maker);
            return;
        }
        QDir().mkpath(QFileInfo(m_folder).absolutePath());
        ::mkdir(path.constData(), 0700);
    }
    // A link to a folder is that folder: its lock and socket are where it really is. One
    // that cannot be there (a link to an unmounted drive, a folder in a file, no room
    // left) has its lock and socket in the runtime folders, named by where it would be.
    const QByteArray realPath = wouldBe(path);
    // One socket (and, without the folder, one lock) in a runtime folder for each
    // settings folder, named by it.
    const QByteArray hash = QCryptographicHash::hash(realPath, QCryptographicHash::Sha256);
    m_runtimeName = "oculora-" + hash.toHex().left(16);
    m_folderFd = ::open(realPath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_folderFd < 0 || ::fstat(m_folderFd, &status) != 0) {
        if (m_folderFd >= 0)
            ::close(m_folderFd);
        m_folderFd = -1;
        return;
    }
    m_real = QFile::decodeName(realPath);
    if (status.st_uid != ::geteuid()) {
        m_others = userName(status.st_uid);
        ::close(m_folderFd);
        m_folderFd = -1;
        return;
    }
}

SingleInstance::~SingleInstance()
{
    stopListening();
    // The runtime folders' lock files go with the program that held them: a start
    // waiting for it makes a new one. The settings folder's stays, as the user may have
    // it read-only by then.
    if (!m_runtimeName.isEmpty())
        removeRuntimeLocks(m_runtimes, m_runtimeName + ".lock", m_locks);
    for (int lock : std::as_const(m_locks))
        ::close(lock);
    if (m_folderFd >= 0)
        ::close(m_folderFd);
}

QStringList SingleInstance::runtimeFolders()
{
    return runtimeFolders(qgetenv("XDG_RUNTIME_DIR"), QStringLiteral("/run/user/%1").arg(::geteuid()),
                          QStringLiteral("/tmp"));
}

QStringList SingleInstance::runtimeFolders(const QByteArray &fromEnvironment, const QString &usersRun,
                                           const QString &temporary)
{
    const QByteArray own =
        QFile::encodeName(QDir(temporary).filePath(QStringLiteral("oculora-runtime-%1").arg(::geteuid())));
    // Made owner-only; one that was there already must be the user's alone.
    ::mkdir(own.constData(), 0700);
    QStringList folders;
    for (const QByteArray &folder : {fromEnvironment, QFile::encodeName(usersRun), own}) {
        const QString name = QFile::decodeName(folder);
        if (!folder.startsWith('/') || folders.contains(name))
            continue;
        if (const int fd = openUsersAlone(folder); fd >= 0) {
            ::close(fd);
            folders.append(name);
        }
    }
    return folders;
}

bool SingleInstance::sameDisplay(const QByteArray &a, const QByteArray &b)
{
    return displayOnly(a) == displayOnly(b);
}

QString SingleInstance::socketPath() const
{
    return m_real.isEmpty() ? QString() : QDir(m_real).filePath(QLatin1String(kSocketName));
}

QStringList SingleInstance::listening() const
{
    QStringList paths;
    for (const Listener &listener : m_listeners)
        paths.append(QFile::decodeName(listener.place.path + '/' + listener.place.name));
    return paths;
}

SingleInstance::Lock SingleInstance::tryLock()
{
    QList<int> taken;
    // Keeps a lock taken; false when another start holds it.
    const auto keep = [&taken](Flock got, int fd) {
        if (got == Flock::Taken)
            taken.append(fd);
        return got != Flock::Held;
    };
    // A start that does not run leaves no lock file of its own behind either.
    const auto held = [this, &taken] {
        if (!m_runtimeName.isEmpty())
            removeRuntimeLocks(m_runtimes, m_runtimeName + ".lock", taken);
        for (int lock : std::as_const(taken))
            ::close(lock);
        return Lock::Held;
    };
    // The user's own settings folder, made writable for the group by an earlier start's
    // umask, is made theirs alone, whatever the start finds.
    struct stat status {};
    const bool haveFolder = m_folderFd >= 0 && ::fstat(m_folderFd, &status) == 0;
    if (haveFolder && status.st_uid == ::geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH))
        && ::fchmod(m_folderFd, status.st_mode & 07755) == 0)
        ::fstat(m_folderFd, &status);
    // Each lock there is to be had, so that every start meets the others whatever it
    // could make, and whatever the settings folder's state was at each start (a link
    // whose folder is made later, a read-only folder made writable). First a lock named
    // as the socket in every runtime folder, which every start takes and where a start of
    // another environment meets it in the folders the two share: in one order for all,
    // and before anything in the settings folder is changed.
    if (!m_runtimeName.isEmpty()) {
        const QByteArray name = m_runtimeName + ".lock";
        QStringList runtimes = m_runtimes;
        runtimes.sort();
        for (const QString &runtime : std::as_const(runtimes)) {
            const QByteArray path = QFile::encodeName(runtime);
            const int folder = openUsersAlone(path);
            int fd = -1;
            const Flock got =
                folder < 0 ? Flock::None : lockFileIn(folder, path, name.constData(), &fd, m_beforeLocking);
            if (folder >= 0)
                ::close(folder);
            if (!keep(got, fd))
                return held();
        }
    }
    const bool inRuntimes = !taken.isEmpty();
    // Then the settings folder's lock file, and the folder's own lock (where no one else
    // may open it now), which holds where nothing can be made in the folder (read-only, no
    // room left). A lock in a folder that someone else may write in proves nothing; nor
    // does a lock file of someone else's. All of it through the folder that was checked,
    // whatever its path leads to meanwhile.
    if (haveFolder && usersAlone(status)) {
        int fd = -1;
        const Flock file = lockFileIn(m_folderFd, QFile::encodeName(m_real), kLockName, &fd, m_beforeLocking);
        if (!keep(file, fd))
            return held();
        if ((status.st_mode & (S_IRGRP | S_IROTH)) == 0) {
            fd = -1;
            const Flock folder = lockFolder(m_folderFd, &fd);
            // Another user may have opened the folder while it was open to them and hold
            // its lock (a descriptor outlives a change of mode): where this start holds
            // the lock file, the user's alone, and a runtime folder's lock, no program of
            // the user's holds the folder's, and that lock proves nothing.
            const bool believed = !(file == Flock::Taken && inRuntimes);
            if (!keep(folder, fd) && believed)
                return held();
        }
    }
    if (taken.isEmpty())
        return Lock::None;
    m_locks = taken;
    listenNow();
    return Lock::Taken;
}

bool SingleInstance::claim()
{
    if (!m_locks.isEmpty())
        return true;
    switch (tryLock()) {
    case Lock::Taken:
        return true;
    case Lock::None:
        // No lock to be had: this start runs alone.
        qWarning("Oculora: no lock can be taken in %s; this start does not look for another.",
                 qUtf8Printable(m_folder));
        return true;
    case Lock::Held:
        break;
    }
    return false;
}

QList<SingleInstance::Place> SingleInstance::places() const
{
    QList<Place> found;
    if (m_folderFd >= 0)
        found.append(Place{m_folderFd, false, QFile::encodeName(m_real), kSocketName});
    for (const QString &runtime : m_runtimes) {
        const QByteArray path = QFile::encodeName(runtime);
        if (const int fd = openUsersAlone(path); fd >= 0)
            found.append(Place{fd, true, path, m_runtimeName + ".socket"});
    }
    return found;
}

bool SingleInstance::listenNow()
{
    if (!m_listeners.isEmpty() || m_locks.isEmpty())
        return !m_listeners.isEmpty();
    QByteArray why;
    // In the settings folder when it can. Where it cannot, in every runtime folder: a
    // later start may have another environment, and so other runtime folders.
    bool inSettings = false;
    for (const Place &place : places()) {
        if (inSettings) {
            ::close(place.folder);
            continue;
        }
        sockaddr_un address;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The lock is ours: a socket there is a dead program's.
        removeSocket(place.folder, place.name.constData());
        if (fd >= 0 && addressIn(address, place.folder, place.path, place.name)
            && ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
            && ::listen(fd, 16) == 0) {
            m_listeners.append(Listener{place, fd, nullptr});
            inSettings = !place.ownsFolder;
            continue;
        }
        why += "\n  " + place.path + ": " + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        if (place.ownsFolder)
            ::close(place.folder);
    }
    if (m_listeners.isEmpty()) {
        qWarning("Oculora: later starts cannot reach this one: it can listen nowhere.%s", why.constData());
        return false;
    }
    return true;
}

bool SingleInstance::answer(std::function<void(const Request &)> comeForward)
{
    if (m_answering)
        return true;
    auto answerClient = [this, comeForward = std::move(comeForward)](QLocalServer *server) {
        while (QLocalSocket *client = server->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            if (!peerIsUs(int(client->socketDescriptor()))) {
                client->abort();
                continue;
            }
            QTimer::singleShot(kClientMs, client, [client] { client->abort(); });
            connect(client, &QLocalSocket::readyRead, client, [this, client, comeForward] {
                if (!client->canReadLine()) {
                    if (client->bytesAvailable() > kLineMax)
                        client->abort();
                    return;
                }
                const QList<QByteArray> fields = client->readLine(kLineMax).chopped(1).split('\t');
                if (m_quitting && fields.size() == 3 && (fields.at(0) == kShow || fields.at(0) == kWait)) {
                    // The start waits for the program to end; what the quit asks comes
                    // forward, on its display.
                    client->write(kQuitting.toByteArray() + '\n');
                    client->flush();
                    const Request request{fields.at(1), fields.at(2)};
                    if (fields.at(0) == kShow && sameDisplay(request.display, m_display))
                        comeForward(request);
                } else if (fields.size() == 3 && fields.at(0) == kShow) {
                    const Request request{fields.at(1), fields.at(2)};
                    if (sameDisplay(request.display, m_display)) {
                        client->write(kAnswered.toByteArray() + '\n');
                        client->flush();
                        comeForward(request);
                    } else {
                        client->write(kElsewhere.toByteArray() + '\t' + m_display + '\n');
                        client->flush();
                    }
                }
                client->disconnectFromServer();
            });
        }
    };
    for (Listener &listener : m_listeners) {
        auto *server = new QLocalServer;
        if (!server->listen(qintptr(listener.fd))) {
            qWarning("Oculora: later starts cannot reach this one: %s", qUtf8Printable(server->errorString()));
            delete server;
            continue;
        }
        listener.server = server;
        connect(server, &QLocalServer::newConnection, this, [server, answerClient] { answerClient(server); });
        m_answering = true;
    }
    return m_answering;
}

void SingleInstance::stopListening()
{
    for (const Listener &listener : std::as_const(m_listeners)) {
        if (listener.server)
            delete listener.server; // closes the listening socket it took
        else
            ::close(listener.fd);
        // Later starts find nothing to ask and wait for the lock.
        removeSocket(listener.place.folder, listener.place.name.constData());
        if (listener.place.ownsFolder)
            ::close(listener.place.folder);
    }
    m_listeners.clear();
    m_answering = false;
}

SingleInstance::Reach SingleInstance::askOnce(const Place &place, const QByteArray &line, qint64 deadline)
{
    sockaddr_un address;
    if (!addressIn(address, place.folder, place.path, place.name))
        return Reach::Unreached;
    // Never waits in connect(): a program that does not take its callers (stopped, or
    // busy) has its queue full, and that start tries again until its time is up.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Reach::Unreached;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        const bool busy = errno == EAGAIN || errno == EINPROGRESS;
        ::close(fd);
        return busy ? Reach::Silent : Reach::Unreached;
    }
    // Only the user's own program is told anything, and only its answer is believed.
    if (!peerIsUs(fd)) {
        ::close(fd);
        return Reach::Unreached;
    }
    bool sent = ::send(fd, line.constData(), size_t(line.size()), MSG_NOSIGNAL) == line.size();
    QByteArray answer;
    while (sent && !answer.contains('\n') && answer.size() < kLineMax) {
        pollfd wait {fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(std::clamp<qint64>(deadline - m_clock(), 0, INT_MAX)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char bytes[256];
        const ssize_t got = ::read(fd, bytes, sizeof bytes);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (got <= 0)
            break;
        answer.append(bytes, got);
    }
    ::close(fd);
    if (!answer.contains('\n'))
        return sent && m_clock() >= deadline ? Reach::Silent : Reach::Unreached;
    const QList<QByteArray> fields = answer.left(answer.indexOf('\n')).split('\t');
    if (fields.size() == 1 && fields.at(0) == kAnswered)
        return Reach::Answered;
    if (fields.size() == 1 && fields.at(0) == kQuitting)
        return Reach::Quitting;
    if (fields.size() == 2 && fields.at(0) == kElsewhere) {
        m_runningDisplay = field(fields.at(1));
        return Reach::Elsewhere;
    }
    return Reach::Unreached;
}

SingleInstance::Ask SingleInstance::askRunning(const Request &request, int timeoutMs)
{
    const QByteArray fields = '\t' + field(request.display) + '\t' + field(request.startupId) + '\n';
    const QByteArray show = kShow.toByteArray() + fields;
    const QByteArray wait = kWait.toByteArray() + fields;
    qint64 deadline = m_clock() + timeoutMs;
    // Every place the running program may listen: the settings folder's, and the
    // runtime folders of every environment the user's starts may have.
    const QList<Place> tried = places();
    const auto closeFolders = qScopeGuard([&tried] {
        for (const Place &place : tried) {
            if (place.ownsFolder)
                ::close(place.folder);
        }
    });
    int rounds = 0;
    bool silent = false;
    // Told that the program quits: it is asked again now and then, only whether it still
    // does, and waited for meanwhile.
    bool quitting = false;
    qint64 askAgain = m_clock();
    for (;;) {
        if (!quitting || m_clock() >= askAgain) {
            bool stillQuitting = false;
            for (const Place &place : tried) {
                switch (askOnce(place, quitting ? wait : show, deadline)) {
                case Reach::Answered:
                    return Ask::Answered;
                case Reach::Elsewhere:
                    return Ask::Elsewhere;
                case Reach::Quitting:
                    stillQuitting = true;
                    break;
                case Reach::Silent:
                    silent = true;
                    break;
                case Reach::Unreached:
                    break;
                }
                if (stillQuitting)
                    break;
            }
            if (stillQuitting) {
                if (!quitting)
                    qWarning("Oculora: the running program is quitting; waiting for it to end.");
                const qint64 now = m_clock();
                deadline = now + timeoutMs;
                askAgain = now + std::min(kQuittingAskMs, timeoutMs / 3);
                ++m_heardQuitting;
            }
            // No longer answering that it quits: it ends now, or another program runs.
            quitting = stillQuitting;
        }
        // A program that ends (it is quitting, or it was killed) lets go of the lock.
        if (tryLock() != Lock::Held)
            return Ask::Claimed;
        if (m_clock() >= deadline)
            return Ask::NoAnswer;
        // Not on the first round: a program that has just taken the lock listens at once.
        if (++rounds == 2 && !quitting)
            qWarning(silent ? "Oculora: the running program does not answer; waiting for it."
                            : "Oculora: the running program does not answer; waiting for it to end.");
        QThread::msleep(ulong(std::clamp<qint64>(deadline - m_clock(), 0, 50)));
    }
}
