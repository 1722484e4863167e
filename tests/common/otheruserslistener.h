#pragma once

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

// A listener of another user's, run as that user: it answers every request with "ok"
// and tells the test through a pipe when it is listening ('L') and what it was sent ('R').
class OtherUsersListener
{
public:
    OtherUsersListener(const QString &path, uid_t user)
    {
        int pipes[2];
        if (::pipe2(pipes, O_CLOEXEC) != 0)
            return;
        const QByteArray folder = QFile::encodeName(QFileInfo(path).path());
        const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only calls that are safe after a fork of a threaded process, from inside
            // the folder: the folders above may be closed to the user.
            ::close(pipes[0]);
            if (::chdir(folder.constData()) != 0)
                ::_exit(1);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            // Bound as the test, listening as the user: the socket's peer is the user.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
                || ::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0 || ::listen(fd, 4) != 0)
                ::_exit(1);
            (void)!::write(pipes[1], "L", 1);
            for (;;) {
                const int client = ::accept(fd, nullptr, nullptr);
                char bytes[64];
                if (client >= 0 && ::read(client, bytes, sizeof bytes) > 0) {
                    (void)!::write(pipes[1], "R", 1);
                    (void)!::write(client, "ok\n", 3);
                }
                ::close(client);
            }
        }
        ::close(pipes[1]);
        m_pipe = pipes[0];
    }
    ~OtherUsersListener()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_pipe >= 0)
            ::close(m_pipe);
    }
    // Everything it has told so far, waiting for the first byte.
    QByteArray told(bool wait)
    {
        QByteArray all;
        ::fcntl(m_pipe, F_SETFL, wait ? 0 : O_NONBLOCK);
        char byte;
        while (::read(m_pipe, &byte, 1) == 1) {
            all.append(byte);
            ::fcntl(m_pipe, F_SETFL, O_NONBLOCK);
        }
        return all;
    }

private:
    pid_t m_pid = -1;
    int m_pipe = -1;
};
