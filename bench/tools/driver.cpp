// The program, started as its main() starts it, with one webcam opened in the browser
// once the browser shows, the way a user opens one: the measures of bench/compare that
// need a picture in the real window.
//
//   oculora_bench_driver memory  <url>            prints "shown" once the first picture
//                                                  is drawn and scaled, then runs on
//   oculora_bench_driver refresh <url> <seconds>  refreshes every second; prints
//                                                  "refreshes <n> cpu_ms <ms>" for the
//                                                  <seconds> after the first picture
//   oculora_bench_driver view    <url>            views the webcam whatever it answers and
//                                                  runs on; prints "longest_gap_ms <g>" for
//                                                  every ten seconds (hostile servers)
//   oculora_bench_driver huge    <url>            two refreshes of a huge picture; prints
//                                                  "control_gap_ms <a> gap_ms <b>
//                                                   rss_before_kb <c> peak_kb <d>"
//
// Gaps are the longest stretches in which a 1 ms timer could not run. The control of
// the huge picture's is the same timer alone, once the refreshes are over, for as long
// as they took: the longest gap of a stretch grows with its length.
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "../benchmeters.h"
#include "app/app.h"
#include "app/pluginloader.h"
#include "app/programfolders.h"
#include "app/startup.h"
#include "browser/explorerwin.h"
#include "browser/picturedownloadcycle.h"
#include "controls/cpictscroller.h"
#include "decodebudget.h"
#include "programparts.h"
#include "shared/programend.h"
#include "runtime/heaprelease.h"

namespace {

using Bench::cpuMs;
using Bench::statusKb;

class Driver final : public QObject
{
public:
    Driver(QString mode, QString url, int seconds)
        : m_mode(std::move(mode))
        , m_url(std::move(url))
        , m_seconds(seconds)
    {
        m_poll.setInterval(10);
        connect(&m_poll, &QTimer::timeout, this, &Driver::poll);
        m_poll.start();
    }

private:
    void poll()
    {
        if (!ExplorerWin::exists() || !ExplorerWin::instance()->isVisible())
            return;
        m_poll.stop();
        m_browser = ExplorerWin::instance();
        connect(m_browser->cycle, &PictureDownloadCycle::pictureShown, this, &Driver::pictureShown,
                Qt::QueuedConnection);
        if (m_mode == u"view") {
            m_gaps.start();
            auto *report = new QTimer(this);
            connect(report, &QTimer::timeout, this, [this] {
                std::printf("longest_gap_ms %.1f\n", m_gaps.longestMs());
                std::fflush(stdout);
                m_gaps.reset();
            });
            report->start(10000);
            open();
            return;
        }
        // The webcam's failures: one of this computer's (memory, disk) is no fault of the picture.
        connect(m_browser->cycle, &PictureDownloadCycle::failed, this, [](const DownloadFailure &failure) {
            if (failure.party != DownloadFailure::Party::Computer)
                fail("the picture did not come");
        });
        if (m_mode == u"huge") {
            // A second for the browser to settle before the webcam opens.
            QTimer::singleShot(1000, this, [this] {
                m_rssBefore = statusKb("VmRSS");
                m_gaps.reset();
                m_gaps.start();
                m_stretch.start();
                open();
            });
            return;
        }
        open();
    }

    void open()
    {
        // The fastest refresh row, a second, so that "refresh" sees one each second.
        m_browser->GetNewWebCam(std::make_shared<CWebCam>(m_url, PictureDownloadCycle::kImmediatelyRow,
                                                          QStringLiteral("Bench"),
                                                          QStringLiteral("A picture on this machine"), QString(),
                                                          QString()));
    }

    // Runs once the view has drawn the picture and its fit scale is in.
    void whenSettled(const std::function<void()> &then)
    {
        auto *wait = new QTimer(this);
        wait->setInterval(5);
        connect(wait, &QTimer::timeout, this, [this, wait, then] {
            if (m_browser->imagen->scalePending())
                return;
            wait->deleteLater();
            QTimer::singleShot(50, this, then);
        });
        wait->start();
    }

    void pictureShown()
    {
        ++m_shown;
        if (m_mode == u"view")
            return;
        if (m_mode == u"memory") {
            if (m_shown == 1) {
                m_browser->cycle->updateTimer().stop();
                whenSettled([] {
                    std::printf("shown\n");
                    std::fflush(stdout);
                });
            }
            return;
        }
        if (m_mode == u"huge") {
            if (m_shown < 2)
                return;
            m_browser->cycle->updateTimer().stop();
            whenSettled([this] {
                m_gaps.stop();
                const double gap = m_gaps.longestMs();
                const long peak = statusKb("VmHWM");
                // The control, the timer alone for as long.
                m_gaps.reset();
                m_gaps.start();
                QTimer::singleShot(int(m_stretch.elapsed()), this, [this, gap, peak] {
                    m_gaps.stop();
                    std::printf("control_gap_ms %.2f gap_ms %.2f rss_before_kb %ld peak_kb %ld\n", m_gaps.longestMs(),
                                gap, m_rssBefore, peak);
                    std::fflush(stdout);
                    QCoreApplication::exit(0);
                });
            });
            return;
        }
        // refresh
        if (m_shown == 1) {
            m_clock.start();
            m_cpuAtStart = cpuMs();
            return;
        }
        if (m_clock.elapsed() >= m_seconds * 1000LL) {
            m_browser->cycle->updateTimer().stop();
            std::printf("refreshes %d cpu_ms %.1f\n", m_shown - 1, cpuMs() - m_cpuAtStart);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        }
    }

    static void fail(const char *why)
    {
        std::fprintf(stderr, "driver: %s\n", why);
        QCoreApplication::exit(1);
    }

    QString m_mode;
    QString m_url;
    int m_seconds;
    QTimer m_poll;
    ExplorerWin *m_browser = nullptr;
    int m_shown = 0;
    QElapsedTimer m_clock;
    double m_cpuAtStart = 0;
    Bench::GapMeter m_gaps;
    QElapsedTimer m_stretch;
    long m_rssBefore = 0;
};

} // namespace

int main(int argc, char **argv)
{
    Runtime::HeapRelease::shareOneHeap(); // as the program does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Oculora"));
    QApplication::setApplicationVersion(QStringLiteral(OCULORA_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    PictureBytes::DecodeBudget::process().setGiveBack(&Runtime::HeapRelease::releaseFreeHeapLater);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s memory|refresh|huge|view <url> [seconds]\n", argv[0]);
        return 2;
    }

    PluginLoader loader;
    ProgramParts parts;
    std::unique_ptr<App> app = Startup::_Main(parts, loader, ProgramFolders::plugins());
    Startup::connectQuitSources(*app);
    parts.makeTrayIcon();
    Driver driver(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), argc > 3 ? atoi(argv[3]) : 60);

    const int status = qapp.exec();
    // As main() ends.
    if (!ProgramEnd::end(PictureBytes::DecodeBudget::process(), [&app] { app.reset(); }))
        ProgramEnd::exitNow(status);
    return status;
}
