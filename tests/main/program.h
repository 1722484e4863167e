#pragma once

#include <csignal>

#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include "common/killedwrite.h"

// The built program, started with a home of its own the way a user or the desktop
// starts it, and ended with a signal as the desktop ends it.
class Program final
{
public:
    // In a home of its own, or in one that another run used.
    explicit Program(const QString &home = {})
        : m_home(home.isEmpty() ? m_ownHome.path() : home)
    {
        // The user cams folder is there already, so no first-launch notice waits.
        QDir().mkpath(m_home.filePath(QStringLiteral("Documents/Oculora User Cams")));
        QDir().mkpath(runtimeFolder());
        QFile::setPermissions(runtimeFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // With no session bus, as in a bare X session or a remote shell.
    void start(const QString &platform, const QString &display = {}, const QStringList &launcher = {},
               const QString &pathFirst = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!pathFirst.isEmpty())
            environment.insert(QStringLiteral("PATH"), pathFirst + u':' + environment.value(QStringLiteral("PATH")));
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral(".local/share")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral(".cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (!display.isEmpty()) {
            environment.insert(QStringLiteral("DISPLAY"), display);
            environment.remove(QStringLiteral("XAUTHORITY"));
            // Qt's accessibility then asks for the session bus at every start.
            environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        }
        for (auto it = m_environment.cbegin(); it != m_environment.cend(); ++it) {
            if (it.value().isNull())
                environment.remove(it.key());
            else
                environment.insert(it.key(), it.value());
        }
        m_process.setProcessEnvironment(environment);
        if (launcher.isEmpty())
            m_process.start(m_program, QStringList());
        else
            m_process.start(launcher.first(), launcher.mid(1) << m_program);
        // Running from here on, until it ends.
        m_process.waitForStarted(30000);
    }
    // A variable of the environment of the next starts, set or (null) taken out; the
    // settings folder follows XDG_CONFIG_HOME.
    void setEnvironment(const QString &name, const QString &value) { m_environment.insert(name, value); }
    // The program started from another place (an installed copy) in place of the build's.
    void setProgram(const QString &program) { m_program = program; }
    // The next start is killed by the kernel at the program's first rename of a file.
    void killAtFirstRename()
    {
        m_process.setChildProcessModifier([] {
            if (!killAtRename())
                ::_exit(2);
        });
    }
    // The next start is killed by the kernel as it copies bytes from one file into
    // another, the first time it does.
    void killAtFirstCopy()
    {
        m_process.setChildProcessModifier([] {
            if (!killAtCopy())
                ::_exit(2);
        });
    }
    // The next start may open this many files at once (soft), and no more than that
    // (hard), as `ulimit -n` leaves a shell's programs.
    void limitFiles(rlim_t soft, rlim_t hard)
    {
        m_process.setChildProcessModifier([soft, hard] {
            const struct rlimit files{soft, hard};
            if (::setrlimit(RLIMIT_NOFILE, &files) != 0)
                ::_exit(2);
        });
    }
    // The status it ended with by itself (by now, or already); -1 when it runs on or crashed.
    int exitStatus(int timeoutMs = 30000)
    {
        const bool ended = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
        return ended && m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    // True when the kill above (or the one at a copy) ended it.
    bool killedAtRename(int timeoutMs = 30000)
    {
        return m_process.waitForFinished(timeoutMs) && m_process.exitStatus() == QProcess::CrashExit
               && m_process.error() == QProcess::Crashed;
    }
    QString home() const { return m_home.path(); }
    // Its launch has run: the settings folder has its "Temporary" folder.
    bool launched() const { return QFileInfo::exists(settings(QStringLiteral("Temporary"))); }
    bool running() const { return m_process.state() == QProcess::Running; }
    // True once the started program runs (it is no longer starting).
    bool started() { return m_process.waitForStarted(30000); }
    qint64 pid() const { return m_process.processId(); }
    // Nothing once it has ended: pid 0 would be the test's own process group.
    void signal(int number) const
    {
        if (pid() > 0)
            ::kill(pid_t(pid()), number);
    }
    // True when it ended by itself with status 0 (by now, or already).
    bool endedCleanly(int timeoutMs = 30000)
    {
        const bool ended = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
        return ended && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    QString settings(const QString &name) const
    {
        const QString config = m_environment.value(QStringLiteral("XDG_CONFIG_HOME"));
        return QDir(config.isEmpty() ? m_home.filePath(QStringLiteral(".config")) : config)
            .filePath(QStringLiteral("Oculora/") + name);
    }
    QByteArray output() { return m_process.readAll(); }
    // How it ended, for messages: the exit status, that it crashed, or that it has not ended.
    QString howItEnded() const
    {
        if (m_process.error() == QProcess::FailedToStart)
            return QStringLiteral("not started: ") + m_process.errorString();
        if (m_process.state() != QProcess::NotRunning)
            return QStringLiteral("still running");
        return m_process.exitStatus() == QProcess::NormalExit ? QStringLiteral("status %1").arg(m_process.exitCode())
                                                             : QStringLiteral("crashed");
    }
    // A file of its home, to set up before the start.
    QString home(const QString &name) const { return m_home.filePath(name); }
    // A torn-off window kept from a last run, to come back at the start: a webcam of that
    // name and address, refreshed at once after each picture (rate row 8), its window at
    // "left,top,width,height".
    bool keepTornOff(const QString &name, const QByteArray &address, const QByteArray &bounds) const
    {
        const QString folder = settings(QStringLiteral("TearOff WebCams"));
        QFile tear(folder + u'/' + name);
        return QDir().mkpath(folder) && tear.open(QIODevice::WriteOnly)
               && tear.write(name.toUtf8() + '\n' + address + "\n8\n\n\n" + bounds
                             + "\n1\nFloating:false\n0\n0,0\n\n\n\n\n100\n1\n0\n0\n")
                      > 0;
    }

private:
    QString runtimeFolder() const { return m_home.filePath(QStringLiteral("run")); }

    QTemporaryDir m_ownHome;
    QDir m_home;
    QString m_program = QStringLiteral(OCULORA_PROGRAM);
    QMap<QString, QString> m_environment;
    QProcess m_process;
};
