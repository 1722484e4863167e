#include "app/singleinstance.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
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
#include <QThread>
#include <QTimer>

namespace {

constexpr char kLockName[] = ".lock";
// What a later start sends: "show", its display and its start-up notice, a tab between,
// on one line; the running program answers "ok", or "elsewhere" and its own display.
constexpr QByteArrayView kShow = "show";
constexpr QByteArrayView kAnswered = "ok";
constexpr QByteArrayView kElsewhere = "elsewhere";
// Longer lines are no request of ours.
constexpr qsizetype kLineMax = 1024;
// A client that says nothing sensible in this long is let go.
constexpr int kClientMs = 5000;

// The folder is the user's alone: a folder (not a link to one), the user's, and no one
// else may write in it.
bool usersAlone(const QByteArray &path)
{
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid()
        && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Removes what is at the path when it is a socket: a dead program's. Anything else there
// is someone's file, and stays.
void removeSocket(const char *path)
{
    struct stat status {};
    if (::lstat(path, &status) == 0 && S_ISSOCK(status.st_mode))
        ::unlink(path);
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

// The descriptor of a connected socket at that path, or -1.
int connectTo(const QByteArray &path)
{
    sockaddr_un address;
    if (!fillAddress(address, path))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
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

} // namespace

SingleInstance::SingleInstance(const QString &folder, const QString &runtime, QObject *parent)
    : QObject(parent), m_folder(folder), m_display(field(qgetenv("DISPLAY")))
{
    if (!QFileInfo(m_folder).isDir()) {
        QDir().mkpath(QFileInfo(m_folder).path());
        QDir().mkdir(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    if (runtime.isEmpty())
        return;
    // One socket for each settings folder, named by it, whatever its length.
    QString settings = QFileInfo(m_folder).canonicalFilePath();
    if (settings.isEmpty())
        settings = QDir::cleanPath(QFileInfo(m_folder).absoluteFilePath());
    const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(settings), QCryptographicHash::Sha256);
    const QString path =
        QDir(runtime).filePath(QStringLiteral("oculora-%1.socket").arg(QLatin1String(hash.toHex().left(16))));
    sockaddr_un address;
    if (fillAddress(address, QFile::encodeName(path)))
        m_socket = path;
}

SingleInstance::~SingleInstance()
{
    stopListening();
    if (m_lock >= 0)
        ::close(m_lock);
}

QString SingleInstance::runtimeFolder()
{
    return runtimeFolder(qgetenv("XDG_RUNTIME_DIR"), QStringLiteral("/tmp"));
}

QString SingleInstance::runtimeFolder(const QByteArray &fromEnvironment, const QString &temporary)
{
    if (fromEnvironment.startsWith('/') && usersAlone(fromEnvironment))
        return QFile::decodeName(fromEnvironment);
    // Made owner-only; one that was there already must be the user's alone.
    const QByteArray own =
        QFile::encodeName(QDir(temporary).filePath(QStringLiteral("oculora-runtime-%1").arg(::geteuid())));
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    if (!usersAlone(own)) {
        qWarning("Oculora: %s is not the user's alone; later starts cannot reach this one.", own.constData());
        return {};
    }
    return QFile::decodeName(own);
}

bool SingleInstance::sameDisplay(const QByteArray &a, const QByteArray &b)
{
    return displayOnly(a) == displayOnly(b);
}

QString SingleInstance::lockPath() const
{
    return QDir(m_folder).filePath(QLatin1String(kLockName));
}

QString SingleInstance::socketPath() const
{
    return m_socket;
}

SingleInstance::Lock SingleInstance::tryLock()
{
    // A lock in a folder that is not the user's, or that someone else may write in,
    // proves nothing; nor does a lock file of someone else's. The user's own settings
    // folder, made writable for the group by an earlier start's umask, is made theirs alone.
    const QByteArray folder = QFile::encodeName(m_folder);
    if (const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); fd >= 0) {
        struct stat status {};
        if (::fstat(fd, &status) == 0 && status.st_uid == ::geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)))
            ::fchmod(fd, status.st_mode & 07755);
        ::close(fd);
    }
    if (!usersAlone(folder))
        return Lock::None;
    const QByteArray lock = QFile::encodeName(lockPath());
    int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // A settings folder made read-only after a run keeps its lock file, which locks as well
    // opened for reading: every start still takes the one lock.
    if (fd < 0 && (errno == EROFS || errno == EACCES))
        fd = ::open(lock.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return Lock::None;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_uid != ::geteuid()) {
        ::close(fd);
        return Lock::None;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return Lock::Held;
    }
    m_lock = fd;
    listenNow();
    return Lock::Taken;
}

bool SingleInstance::claim()
{
    if (m_lock >= 0)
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

bool SingleInstance::listenNow()
{
    sockaddr_un address;
    if (m_listening >= 0 || m_lock < 0 || !fillAddress(address, QFile::encodeName(m_socket)))
        return m_listening >= 0;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // The lock is ours: a socket there is a dead program's.
    removeSocket(address.sun_path);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        qWarning("Oculora: later starts cannot reach this one: %s", std::strerror(errno));
        ::close(fd);
        return false;
    }
    m_listening = fd;
    return true;
}

bool SingleInstance::answer(std::function<void(const Request &)> comeForward)
{
    if (m_server)
        return true;
    if (m_listening < 0)
        return false;
    m_server = new QLocalServer;
    if (!m_server->listen(qintptr(m_listening))) {
        qWarning("Oculora: later starts cannot reach this one: %s", qUtf8Printable(m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this, comeForward = std::move(comeForward)] {
        while (QLocalSocket *client = m_server->nextPendingConnection()) {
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
                if (fields.size() == 3 && fields.at(0) == kShow) {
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
    });
    return true;
}

void SingleInstance::stopListening()
{
    if (m_server) {
        delete m_server; // closes the listening socket it took
        m_listening = -1;
        m_server = nullptr;
    } else if (m_listening >= 0) {
        ::close(m_listening);
        m_listening = -1;
    } else {
        return;
    }
    // Later starts find nothing to ask and wait for the lock.
    removeSocket(QFile::encodeName(m_socket).constData());
}

SingleInstance::Reach SingleInstance::askOnce(const QByteArray &line, int answerMs)
{
    const int fd = connectTo(QFile::encodeName(m_socket));
    if (fd < 0)
        return Reach::Unreached;
    // Only the user's own program is told anything, and only its answer is believed.
    if (!peerIsUs(fd)) {
        ::close(fd);
        return Reach::Unreached;
    }
    bool sent = ::send(fd, line.constData(), size_t(line.size()), MSG_NOSIGNAL) == line.size();
    QByteArray answer;
    const QDeadlineTimer deadline(answerMs);
    while (sent && !answer.contains('\n') && answer.size() < kLineMax) {
        pollfd wait {fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        char bytes[256];
        const ssize_t got = ready > 0 ? ::read(fd, bytes, sizeof bytes) : -1;
        if (got <= 0)
            break;
        answer.append(bytes, got);
    }
    ::close(fd);
    if (!answer.contains('\n'))
        return Reach::Unreached;
    const QList<QByteArray> fields = answer.left(answer.indexOf('\n')).split('\t');
    if (fields.size() == 1 && fields.at(0) == kAnswered)
        return Reach::Answered;
    if (fields.size() == 2 && fields.at(0) == kElsewhere) {
        m_runningDisplay = field(fields.at(1));
        return Reach::Elsewhere;
    }
    return Reach::Unreached;
}

SingleInstance::Ask SingleInstance::askRunning(const Request &request, int timeoutMs, int answerMs)
{
    const QByteArray line = kShow.toByteArray() + '\t' + field(request.display) + '\t' + field(request.startupId) + '\n';
    const QDeadlineTimer deadline(timeoutMs);
    int unreached = 0;
    for (;;) {
        switch (askOnce(line, answerMs)) {
        case Reach::Answered:
            return Ask::Answered;
        case Reach::Elsewhere:
            return Ask::Elsewhere;
        case Reach::Unreached:
            break;
        }
        // A program that ends (it is quitting, or it was killed) lets go of the lock.
        if (tryLock() != Lock::Held)
            return Ask::Claimed;
        if (deadline.hasExpired())
            return Ask::NoAnswer;
        // Not on the first round: a program that has just taken the lock listens at once.
        if (++unreached == 2)
            qWarning("Oculora: the running program does not answer; waiting for it to end.");
        QThread::msleep(50);
    }
}
