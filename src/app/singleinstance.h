#pragma once

#include <atomic>
#include <functional>
#include <utility>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

// One program per user. The program that runs holds a lock on a file in its settings
// folder and, from the moment it holds it, listens on a local socket in that folder:
// every start of the user shares the folder, whatever its environment, and no one else
// may make anything in it. Where the folder cannot hold a socket (read-only, say) the
// program listens in each of the user's runtime folders instead, and a later start
// tries them all. A later start finds the lock held, asks the running program through
// the socket to come forward, and ends. The kernel lets go of the lock when its holder
// ends, however it ends, so a program killed leaves nothing that keeps the next start
// out: that start takes the lock and replaces the dead socket. Both ends check that the
// other is the same user. Where the settings folder cannot hold a lock file (read-only,
// full) its own lock serves. Every start also takes a lock in each of the user's runtime
// folders, so that two starts meet there whatever became of the settings folder between
// them (a link to an unmounted drive mounted, a read-only folder made writable), and
// where there is no settings folder at all (a home that is not there); a program that
// ends, and a start that does not run, removes the lock files it holds there, and a
// start whose lock file lost its name meanwhile takes the lock of the one named so now.
// The folder's own lock is not believed where this start holds the lock files: another
// user may hold it, having opened the folder before it was the user's alone. A lock
// file that others may open is replaced by one of the user's alone before it is
// trusted, or not used where it cannot be.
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

    // The settings folder: a link to a folder is that folder. It is made owner-only when
    // it is missing and the folder it goes in is the user's (or one where everyone makes
    // their own, as /tmp). The runtime folders, for the lock every start takes and for
    // a settings folder that cannot hold the socket: each is used while it is the user's
    // alone.
    explicit SingleInstance(const QString &folder, const QStringList &runtimes = runtimeFolders(),
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    // The name (else the number) of the user the settings folder belongs to, when that
    // is not this start's user: the folder found through a link, or the one it would be
    // made in. Empty when it is the user's. Such a start writes nothing there.
    QString othersFolder() const { return m_others; }

    // Takes the lock unless another program holds it, and listens at once: a later
    // start's request waits in the kernel until answer() takes it. True when this one
    // is the program (also when there is no lock to be had: it runs alone).
    bool claim();
    // From now on each request of a later start on this display calls comeForward with
    // it; one from another display is told where the program runs. False without a socket.
    bool answer(std::function<void(const Request &)> comeForward);
    // Quit has begun: each later start is told so, still calls comeForward (a modal of
    // the quit brought forward), and waits for the program to end while it answers.
    void setQuitting() { m_quitting = true; }
    // The program ends: later starts reach nothing and wait for the lock, which stays
    // until the process ends.
    void stopListening();

    // For a start that found the lock held: asks the running program, wherever it may
    // listen, to come forward, all within timeoutMs, however the program behaves.
    // Answered: it did. Elsewhere: it runs on another display (runningDisplay()).
    // Claimed: the lock came free meanwhile and this start has taken it. NoAnswer: held,
    // and not reachable (a program ending, or one that cannot listen) or reached and
    // silent (stopped, or busy) for all that time. A program that answers that it quits
    // is waited for as long as it keeps answering so, and timeoutMs after it stops.
    enum class Ask { Answered, Elsewhere, Claimed, NoAnswer };
    Ask askRunning(const Request &request, int timeoutMs);
    QByteArray runningDisplay() const { return m_runningDisplay; }

    // The settings folder as it really is (no link in its path); as given when it is not there.
    QString realFolder() const { return m_real.isEmpty() ? m_folder : m_real; }
    // The socket in the settings folder, however long its path.
    QString socketPath() const;
    // The sockets the program listens on now.
    QStringList listening() const;

    // The folders for the lock every start takes there, and for sockets where the
    // settings folder cannot hold one, in order:
    // $XDG_RUNTIME_DIR, /run/user/<uid> and one of the program's own in the temporary
    // folder, made owner-only when missing. Only those that are the user's alone (owner,
    // no group or other write, no symbolic link).
    static QStringList runtimeFolders();
    // The same, for tests: the variable's value, the user's runtime folder and the
    // temporary folder to use.
    static QStringList runtimeFolders(const QByteArray &fromEnvironment, const QString &usersRun,
                                      const QString &temporary);
    // How displays compare: ":0" and ":0.0" are one.
    static bool sameDisplay(const QByteArray &a, const QByteArray &b);

    // For tests: runs between the opening of each lock file and its locking, where
    // another process may act on it.
    void setBeforeLocking(std::function<void()> hook) { m_beforeLocking = std::move(hook); }
    // Milliseconds of a steady clock, which times a start's asking: its time, and when it
    // asks a quitting program again. Tests move one by hand; it is read on the asking thread.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // For tests: how many times askRunning was answered that the program quits, each
    // counted once this start waits on with its time renewed. Read from any thread.
    int heardQuitting() const { return m_heardQuitting; }

private:
    // A socket's place: a folder opened and checked, and the name in it.
    struct Place
    {
        int folder = -1;
        bool ownsFolder = false;
        QByteArray path; // the folder's, for messages
        QByteArray name;
    };
    struct Listener
    {
        Place place;
        int fd = -1;
        QLocalServer *server = nullptr;
    };
    enum class Reach { Answered, Elsewhere, Quitting, Silent, Unreached };
    // deadline: on the clock.
    Reach askOnce(const Place &place, const QByteArray &line, qint64 deadline);
    QList<Place> places() const;
    bool listenNow();
    enum class Lock { Taken, Held, None };
    Lock tryLock();

    QString m_folder;
    QString m_real;
    QString m_others;
    QStringList m_runtimes;
    QByteArray m_runtimeName;
    QByteArray m_display;
    QByteArray m_runningDisplay;
    int m_folderFd = -1;
    QList<int> m_locks;
    QList<Listener> m_listeners;
    bool m_answering = false;
    bool m_quitting = false;
    std::function<void()> m_beforeLocking;
    Clock m_clock;
    std::atomic<int> m_heardQuitting = 0;
};
