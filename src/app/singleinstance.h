#pragma once

#include <functional>

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;

// One program per user. The program that runs holds a lock on a file in its settings
// folder and, from the moment it holds it, listens on a local socket in the user's
// runtime folder; a later start finds the lock held, asks the running program through
// the socket to come forward, and ends. The kernel lets go of the lock when its holder
// ends, however it ends, so a program killed leaves nothing that keeps the next start
// out: that start takes the lock and replaces the dead socket. Both ends check that the
// other is the same user.
class SingleInstance final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)

public:
    // What a later start asks for: to be shown on its display, and the launcher's
    // start-up notice it came with (DESKTOP_STARTUP_ID), for the running program to end.
    struct Request
    {
        QByteArray display;
        QByteArray startupId;
    };

    // The settings folder, made owner-only when it is missing; the runtime folder
    // where the socket lives (runtimeFolder() when none is given; empty for none).
    explicit SingleInstance(const QString &folder, const QString &runtime = runtimeFolder(),
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock unless another program holds it, and listens at once: a later
    // start's request waits in the kernel until answer() takes it. True when this one
    // is the program (also when there is no lock to be had: it runs alone).
    bool claim();
    // From now on each request of a later start on this display calls comeForward with
    // it; one from another display is told where the program runs. False without a socket.
    bool answer(std::function<void(const Request &)> comeForward);
    // Quit has begun: later starts reach nothing and wait for the lock, which stays
    // until the process ends.
    void stopListening();

    // For a start that found the lock held: asks the running program to come forward.
    // Answered: it did. Elsewhere: it runs on another display (runningDisplay()).
    // Claimed: the lock came free meanwhile and this start has taken it. NoAnswer: held
    // and not reachable (a program quitting, or one that cannot listen) for timeoutMs.
    // A program that was reached has up to answerMs to answer while it starts.
    enum class Ask { Answered, Elsewhere, Claimed, NoAnswer };
    Ask askRunning(const Request &request, int timeoutMs, int answerMs = 30000);
    QByteArray runningDisplay() const { return m_runningDisplay; }

    QString lockPath() const;
    // Empty without a runtime folder.
    QString socketPath() const;

    // The user's owner-only folder for sockets: $XDG_RUNTIME_DIR when it is one, else
    // one of the program's own in the temporary folder, made owner-only. Empty when
    // neither is the user's alone (owner, no group or other write, no symbolic link).
    static QString runtimeFolder();
    // The same, for tests: the variable's value and the temporary folder to use.
    static QString runtimeFolder(const QByteArray &fromEnvironment, const QString &temporary);
    // How displays compare: ":0" and ":0.0" are one.
    static bool sameDisplay(const QByteArray &a, const QByteArray &b);

private:
    enum class Reach { Answered, Elsewhere, Unreached };
    Reach askOnce(const QByteArray &line, int answerMs);
    bool listenNow();
    enum class Lock { Taken, Held, None };
    Lock tryLock();

    QString m_folder;
    QString m_socket;
    QByteArray m_display;
    QByteArray m_runningDisplay;
    int m_lock = -1;
    int m_listening = -1;
    QLocalServer *m_server = nullptr;
};
