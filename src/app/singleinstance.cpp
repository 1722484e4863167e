#include "app/singleinstance.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace {

constexpr char kLockName[] = ".lock";
constexpr char kSocketName[] = ".socket";
// What a later start sends, and what the running program answers once it has it.
constexpr QByteArrayView kAsk = "show\n";
constexpr QByteArrayView kAnswer = "ok\n";
// A client that says nothing sensible in this long is let go.
constexpr int kClientMs = 5000;

// The descriptor of a connected socket at that path, or -1.
int connectTo(const QByteArray &path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return -1;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

SingleInstance::SingleInstance(const QString &folder, QObject *parent) : QObject(parent), m_folder(folder)
{
    if (!QFileInfo(m_folder).isDir()) {
        QDir().mkpath(QFileInfo(m_folder).path());
        QDir().mkdir(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

SingleInstance::~SingleInstance()
{
    stopListening();
    if (m_lock >= 0)
        ::close(m_lock);
}

void SingleInstance::stopListening()
{
    delete m_server;
    m_server = nullptr;
}

QString SingleInstance::lockPath() const
{
    return QDir(m_folder).filePath(QLatin1String(kLockName));
}

QString SingleInstance::socketPath() const
{
    return QDir(m_folder).filePath(QLatin1String(kSocketName));
}

bool SingleInstance::claim()
{
    if (m_lock >= 0)
        return true;
    const int fd = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        // No lock to be had (a folder that cannot be written): this start runs alone.
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_lock = fd;
    return true;
}

bool SingleInstance::listen(std::function<void()> comeForward)
{
    if (m_server || m_lock < 0)
        return m_server != nullptr;
    m_server = new QLocalServer;
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // The lock is ours: a socket there is a dead program's.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath())) {
        qWarning("Oculora: later starts cannot reach this one: %s", qUtf8Printable(m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this, comeForward = std::move(comeForward)] {
        while (QLocalSocket *client = m_server->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            QTimer::singleShot(kClientMs, client, [client] { client->abort(); });
            connect(client, &QLocalSocket::readyRead, client, [client, comeForward] {
                if (client->bytesAvailable() < kAsk.size())
                    return;
                const QByteArray asked = client->read(kAsk.size());
                if (asked == kAsk) {
                    client->write(kAnswer.data(), kAnswer.size());
                    client->flush();
                    comeForward();
                }
                client->disconnectFromServer();
            });
        }
    });
    return true;
}

bool SingleInstance::askOnce() const
{
    const int fd = connectTo(QFile::encodeName(socketPath()));
    if (fd < 0)
        return false;
    bool answered = ::send(fd, kAsk.data(), size_t(kAsk.size()), MSG_NOSIGNAL) == kAsk.size();
    QByteArray answer;
    QDeadlineTimer deadline(kClientMs);
    while (answered && answer.size() < kAnswer.size()) {
        pollfd wait {fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        char bytes[8];
        const ssize_t got = ready > 0 ? ::read(fd, bytes, sizeof bytes) : -1;
        if (got <= 0) {
            answered = false;
            break;
        }
        answer.append(bytes, got);
    }
    ::close(fd);
    return answered && answer.startsWith(kAnswer);
}

SingleInstance::Ask SingleInstance::askRunning(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (askOnce())
            return Ask::Answered;
        // The program that held the lock may have ended meanwhile.
        if (claim())
            return Ask::Claimed;
        if (deadline.hasExpired())
            return Ask::NoAnswer;
        // Still starting: it listens once its launch has run.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}
