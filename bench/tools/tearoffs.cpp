// Torn-off windows on one GUI thread (a hundred unless told), each refreshing its
// webcam every second from the loopback server: the measure of bench/compare for
// torn-off windows.
//
//   oculora_bench_tearoffs <url> <seconds> [<windows> [gap]]
//   oculora_bench_tearoffs <url> <seconds> <windows> others <url>...
//   oculora_bench_tearoffs first together|inorder <url>...
//
// Opens the windows, waits until each shows its first picture, prints "measuring", then
// for <seconds> counts the refreshes (every answer handled: a new picture or an
// unchanged one) and the CPU time they took; with "gap", it also watches a 1 ms timer
// for the longest stretch the event loop could not run it (the timer costs CPU of its
// own: the CPU figure of such a run is not the windows' alone). Prints "refreshes <n>
// cpu_ms <ms> rss_per_window_kb <k> picture_kb <p> window_w <w> window_h <h> read_w <w>
// read_h <h> anon_per_window_kb <a> file_per_window_kb <f> held_per_window_kb <d>", and "longest_gap_ms <g>"
// with "gap", where rss_per_window_kb is the growth of resident memory from before the
// windows to the end, per window (anon_ and file_per_window_kb its anonymous and
// file-backed parts; the rest is shared memory, the windows' backing stores),
// held_per_window_kb the space of the deleted files on a tmpfs still held open (the
// windows' encoded pictures, which no resident figure counts), per window,
// picture_kb the size of one decoded picture whole, window_w x window_h the size of a
// window and read_w x read_h the size its picture was read at.
//
// With "others", the first windows show the other addresses, one each, and the rest
// <url>: only the rest are waited for and counted. It prints "good_refreshes <n>" (the
// refreshes of the rest), "others_failed <n>" (the other windows whose status line
// told that their picture failed, and that showed no picture), "peak_rss_kb <k>" (the process's
// resident peak), "rss_kb <k>" (at the end) and "good_failures <n>" (the times the status
// line of one of the rest turned to the failure text while measured) besides.
//
// With "first", one window for each address, at 1 s: "together" opens them all at once,
// "inorder" each once the one before has shown its first picture. It prints
// "first_shown_ms <ms>", the time from the first window's opening until every window has
// shown its first picture, and "failed <n>", the windows whose status line told that their
// picture failed.
#include <cstdio>
#include <functional>
#include <memory>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include "../benchmeters.h"
#include "app/app.h"
#include "app/fakeappparts.h"
#include "shared/downloadfailure.h"
#include "shared/realeasyprefs.h"
#include "shared/refreshrate.h"
#include "tearoff/tearoffwin.h"
#include "decodebudget.h"
#include "shared/programend.h"
#include "runtime/heaprelease.h"

namespace {

constexpr int kDefaultWindows = 100;

// Nothing but the torn-off windows.
class Parts final : public FakeAppParts
{
public:
    bool anyWindowVisible() const override { return true; }
    TornOffWindow *newTornOffWindow(bool) override { return new TearOffWin; }
};

void fail(const char *why)
{
    std::fprintf(stderr, "tearoffs: %s\n", why);
    QCoreApplication::exit(1);
}

// Whether a window's status line tells that a download brought no picture: too large
// for this computer, or a failure of the webcam's.
bool tellsFailure(const QString &text)
{
    return text == DownloadFailure::notSendingText() || text == DownloadFailure::tooLargeText();
}

// The "first" measure: the time until every window has shown its first picture.
int firstShown(App &app, bool together, const QStringList &urls)
{
    QElapsedTimer clock;
    int shown = 0;
    int failed = 0;
    QList<TearOffWinBase *> windows;
    std::function<void(int)> open = [&](int i) {
        auto cam = std::make_shared<CWebCam>(urls.at(i), 0, QStringLiteral("Cam %1").arg(i), QString(), QString(),
                                             QString());
        auto *window = new TearOffWin;
        window->move(20 + (i % 6) * 290, 20 + (i / 6) * 240);
        QObject::connect(&window->cycle(), &RefreshCycle::statusChanged, window, [&](const QString &text) {
            failed += tellsFailure(text);
        });
        QObject::connect(&window->cycle(), &RefreshCycle::pictureReady, window, [&, window, i] {
            if (window->property("shown").toBool())
                return;
            window->setProperty("shown", true);
            if (++shown == urls.size()) {
                std::printf("first_shown_ms %lld failed %d\n", clock.elapsed(), failed);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            } else if (!together) {
                open(i + 1);
            }
        });
        window->ViewWebCam(cam, QImage(), RefreshRate::kImmediately);
        windows << window;
    };
    clock.start();
    if (together) {
        for (int i = 0; i < urls.size(); ++i)
            open(i);
    } else {
        open(0);
    }
    QTimer::singleShot(600000, [] { fail("the pictures did not come"); });
    const int status = QCoreApplication::exec();
    if (!ProgramEnd::end(PictureBytes::DecodeBudget::process(), [&app] { app.CloseAllWindows(); }))
        ProgramEnd::exitNow(status);
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    Runtime::HeapRelease::shareOneHeap(); // as the program does
    QApplication application(argc, argv);
    // A large decode gives the heap back as the program's do.
    PictureBytes::DecodeBudget::process().setGiveBack(&Runtime::HeapRelease::releaseFreeHeapLater);
    QTemporaryDir folder;
    REALEasyPrefs::InitPrefFile(QStringLiteral("Oculora Prefs."), QStringLiteral("Oculora"));
    Parts parts;
    App app(parts);
    app.registerApplication();
    app.TearOffWebCams = folder.path();
    if (argc > 3 && qstrcmp(argv[1], "first") == 0) {
        QStringList urls;
        for (int i = 3; i < argc; ++i)
            urls << QString::fromLocal8Bit(argv[i]);
        return firstShown(app, qstrcmp(argv[2], "together") == 0, urls);
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <url> <seconds> [<windows> [gap]]\n", argv[0]);
        return 2;
    }
    const QString url = QString::fromLocal8Bit(argv[1]);
    const int seconds = QString::fromLocal8Bit(argv[2]).toInt();
    const int windowCount = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : kDefaultWindows;
    const bool watchGap = argc > 4 && qstrcmp(argv[4], "gap") == 0;
    QStringList others;
    if (argc > 4 && qstrcmp(argv[4], "others") == 0) {
        for (int i = 5; i < argc; ++i)
            others << QString::fromLocal8Bit(argv[i]);
    }
    if (windowCount <= others.size()) {
        std::fprintf(stderr, "tearoffs: no windows\n");
        return 2;
    }

    const long rssBefore = Bench::statusKb("VmRSS");
    const long anonBefore = Bench::statusKb("RssAnon");
    const long fileBefore = Bench::statusKb("RssFile");
    int shown = 0;
    int refreshes = 0;
    int goodRefreshes = 0;
    int goodFailures = 0;
    const int goodWindows = windowCount - int(others.size());
    bool measuring = false;
    double cpuStart = 0;
    long pictureKb = 0;
    QSize readSize;
    Bench::GapMeter gaps;
    QList<TearOffWinBase *> windows;
    for (int i = 0; i < windowCount; ++i) {
        const bool other = i < others.size();
        auto cam = std::make_shared<CWebCam>(other ? others.at(i) : url, 0, QStringLiteral("Cam %1").arg(i), QString(),
                                             QString(), QString());
        auto *window = new TearOffWin;
        window->setProperty("other", other);
        window->move(20 + (i % 10) * 40, 20 + (i / 10) * 40);
        QObject::connect(&window->cycle().conexion(), &CAMSocket::NoChange, window, [&, other] {
            refreshes += measuring;
            goodRefreshes += measuring && !other;
        });
        QObject::connect(&window->cycle(), &RefreshCycle::statusChanged, window, [&, window, other](const QString &text) {
            if (!tellsFailure(text))
                return;
            window->setProperty("failed", true);
            goodFailures += measuring && !other;
        });
        QObject::connect(&window->cycle(), &RefreshCycle::pictureReady, window, [&, window, other](const QImage &picture) {
            if (!other)
                readSize = picture.size();
            if (measuring) {
                ++refreshes;
                goodRefreshes += !other;
                if (other)
                    window->setProperty("pictured", true);
                return;
            }
            if (other) {
                window->setProperty("pictured", true);
                return;
            }
            // The picture itself, whole: a window may show it smaller than it is.
            if (pictureKb == 0)
                pictureKb = long(window->picture().sizeInBytes() / 1024);
            if (window->property("shown").toBool())
                return;
            window->setProperty("shown", true);
            if (++shown < goodWindows)
                return;
            // Every window has its picture; the measured stretch starts a second later,
            // once the first pictures have been scaled and drawn.
            QTimer::singleShot(1000, [&] {
                measuring = true;
                cpuStart = Bench::cpuMs();
                if (watchGap)
                    gaps.start();
                std::printf("measuring\n");
                std::fflush(stdout);
                QTimer::singleShot(seconds * 1000, [&] {
                    gaps.stop();
                    const double cpu = Bench::cpuMs() - cpuStart;
                    const long rssAfter = Bench::statusKb("VmRSS");
                    const QSize window = windows.constFirst()->size();
                    std::printf("refreshes %d cpu_ms %.1f rss_per_window_kb %ld picture_kb %ld window_w %d window_h %d "
                                "read_w %d read_h %d anon_per_window_kb %ld file_per_window_kb %ld held_per_window_kb %ld",
                                refreshes, cpu, (rssAfter - rssBefore) / windowCount, pictureKb, window.width(),
                                window.height(), readSize.width(), readSize.height(),
                                (Bench::statusKb("RssAnon") - anonBefore) / windowCount,
                                (Bench::statusKb("RssFile") - fileBefore) / windowCount,
                                Bench::heldDeletedFilesKb() / windowCount);
                    if (watchGap)
                        std::printf(" longest_gap_ms %.2f", gaps.longestMs());
                    if (!others.isEmpty()) {
                        int failed = 0;
                        for (TearOffWinBase *w : std::as_const(windows))
                            failed += w->property("failed").toBool() && !w->property("pictured").toBool();
                        std::printf(" good_refreshes %d others_failed %d peak_rss_kb %ld rss_kb %ld good_failures %d",
                                    goodRefreshes, failed, Bench::statusKb("VmHWM"), rssAfter, goodFailures);
                    }
                    std::printf("\n");
                    std::fflush(stdout);
                    // Not quit(): it asks every window to close, and torn-off windows only hide.
                    QCoreApplication::exit(0);
                });
            });
        });
        window->ViewWebCam(cam, QImage(), RefreshRate::kImmediately);
        windows << window;
    }
    QTimer::singleShot(120000, [&] {
        if (!measuring)
            fail("the pictures did not come");
    });
    const int status = application.exec();
    // As the program quits.
    if (!ProgramEnd::end(PictureBytes::DecodeBudget::process(), [&app] { app.CloseAllWindows(); }))
        ProgramEnd::exitNow(status);
    return status;
}
