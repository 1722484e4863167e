#pragma once

#include <csignal>

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

// A child process that acts as another user on a name in a folder and tells the test
// through a pipe what it did. It is killed when this goes.
class OtherUsersChild
{
public:
    OtherUsersChild(const OtherUsersChild &) = delete;
    OtherUsersChild &operator=(const OtherUsersChild &) = delete;

protected:
    OtherUsersChild() = default;
    ~OtherUsersChild()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_pipe >= 0)
            ::close(m_pipe);
    }

    // Runs body(name, pipe) in the child, from inside the folder of path: the folders
    // above may be closed to the user. The body makes itself the user (becomeUser()) when
    // it is ready to, uses only calls that are safe after a fork of a threaded process,
    // and does not return; the child ends with status 1 if it does.
    template<typename Body>
    void start(const QString &path, Body body)
    {
        int pipes[2];
        if (::pipe2(pipes, O_CLOEXEC) != 0)
            return;
        const QByteArray folder = QFile::encodeName(QFileInfo(path).path());
        const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(pipes[0]);
            if (::chdir(folder.constData()) == 0)
                body(name, pipes[1]);
            ::_exit(1);
        }
        ::close(pipes[1]);
        m_pipe = pipes[0];
    }

    static bool becomeUser(uid_t user)
    {
        return ::setgroups(0, nullptr) == 0 && ::setresgid(user, user, user) == 0 && ::setresuid(user, user, user) == 0;
    }

    pid_t m_pid = -1;
    int m_pipe = -1;
};
