#include "app/quitsignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace {

int g_pipe[2] = {-1, -1};

void onSignal(int)
{
    // The signal may come between a failed call and the look at its errno: the
    // write here must not change the reason that code then reads.
    const int savedErrno = errno;
    const char byte = 1;
    const ssize_t written = ::write(g_pipe[1], &byte, 1);
    (void)written;
    errno = savedErrno;
}

} // namespace

QuitSignals *QuitSignals::install()
{
    static QuitSignals *installed = [] () -> QuitSignals * {
        if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return nullptr;
        auto *signals = new QuitSignals;
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int number : {SIGTERM, SIGINT, SIGHUP}) {
            // A signal the parent chose to ignore stays ignored: nohup ignores SIGHUP so
            // that the program outlives its terminal, a shell's background job SIGINT.
            struct sigaction inherited = {};
            if (::sigaction(number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
                continue;
            ::sigaction(number, &action, nullptr);
        }
        return signals;
    }();
    return installed;
}

QuitSignals::QuitSignals() : QObject(QCoreApplication::instance())
{
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readSignal);
}

void QuitSignals::readSignal()
{
    char buffer[16];
    while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
    }
    Q_EMIT terminationRequested();
}
