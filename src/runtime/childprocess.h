#pragma once

#include <chrono>
#include <optional>

#include <sys/types.h>

#include <QString>
#include <QStringList>

namespace Runtime {

// A program of the program's own, started with spawn + exec and followed through a
// pidfd: its standard descriptors on /dev/null, no other descriptor of ours, every
// signal at its default. A child still running when the object goes is killed through
// its pidfd and reaped within the kill's bound. One whose pidfd could not be had after
// the spawn is waited for by its PID within each wait's bound, and killed by its PID: the
// one exception to naming no process by its PID, safe as a child that is not reaped yet
// keeps its PID, and only this object reaps it.
class ChildProcess final
{
public:
    struct Ended
    {
        bool exited = false; // by exit; otherwise killed by a signal
        int status = 0;      // the exit status, or the signal
    };

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // False when the program cannot be started, or not followed without naming its PID.
    bool start(const QString &program, const QStringList &arguments = {});
    bool running() const { return m_pidfd >= 0 || m_pid > 0; }

    // Waits up to bound for the child to end and reaps it; nothing while it runs on.
    std::optional<Ended> waitFor(std::chrono::milliseconds bound);
    // Kills a running child and reaps it, waiting for its end up to bound; one still
    // there after (a kill a filter answered unsent) is only looked at by a later kill,
    // and left to end on its own when the object goes.
    void kill(std::chrono::milliseconds bound = std::chrono::seconds(20));

private:
    int m_pidfd = -1;
    pid_t m_pid = -1; // the child, while it has no pidfd
    bool m_killed = false;
};

} // namespace Runtime
