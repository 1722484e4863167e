// The reference of many torn-off windows: a plain viewer doing the same work. One
// process, one GUI thread, <windows> top-level windows of <width> x <height>, each with a
// picture area between two 16-pixel strips, the top one showing the webcam's name. Each
// window fetches its picture with libcurl into a new temporary file, reads it with
// QImageReader at the size the window shows it (a picture of more than four times the
// area's pixels is read scaled down: the decoder scales as it reads, then smoothly to
// the exact size; a smaller one is read whole and smoothly scaled to fit), draws it,
// and fetches again a second after its last refresh ended.
//
//   oculora_bench_curltearoffs <url> <seconds> <windows> <width> <height> [gap]
//
// Once every window shows its first picture, waits a second, prints "measuring", then
// for <seconds> counts the refreshes and the CPU time they took; with "gap", it also
// watches a 1 ms timer on its GUI thread for that stretch, as the torn-off windows'
// measure does, and works as they do: its fetches run in the event loop (libcurl's multi
// interface over socket notifiers) instead of blocking it, and its pictures are read on
// one thread of their own. Prints "refreshes <n> cpu_ms <ms> rss_per_window_kb <k> read_w <w>
// read_h <h> anon_per_window_kb <a> file_per_window_kb <f> held_per_window_kb <d>", and " longest_gap_ms <g>"
// on the same line with "gap", where rss_per_window_kb is the growth of resident memory from
// before the windows to the end, per window (anon_ and file_per_window_kb its anonymous
// and file-backed parts), held_per_window_kb the space of deleted files on a tmpfs still held
// open, per window, and read_w x read_h the size the picture was read at.
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <curl/curl.h>

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QSocketNotifier>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include "../benchmeters.h"
#include "curlfetch.h"

namespace {

constexpr int kStripHeight = 16;

// libcurl's multi interface run by the Qt event loop: a notifier per socket libcurl
// watches and one timer for its time-outs, the usual way a Qt program drives it.
class CurlLoop
{
public:
    using Done = std::function<void(bool)>;

    CurlLoop() : m_multi(curl_multi_init())
    {
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlLoop::watch);
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlLoop::arm);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
        m_timeout.setSingleShot(true);
        QObject::connect(&m_timeout, &QTimer::timeout, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    }
    ~CurlLoop()
    {
        for (auto &[easy, done] : m_running)
            curl_multi_remove_handle(m_multi, easy);
        m_sockets.clear();
        curl_multi_cleanup(m_multi);
    }
    CurlLoop(const CurlLoop &) = delete;
    CurlLoop &operator=(const CurlLoop &) = delete;

    void start(CURL *easy, Done done)
    {
        m_running[easy] = std::move(done);
        curl_multi_add_handle(m_multi, easy);
    }

private:
    struct Watch
    {
        std::unique_ptr<QSocketNotifier> read, write;
    };

    static int watch(CURL *, curl_socket_t socket, int what, void *self, void *)
    {
        auto *loop = static_cast<CurlLoop *>(self);
        if (what == CURL_POLL_REMOVE) {
            // Its notifier may be the one whose signal is running: let it go afterwards.
            if (auto found = loop->m_sockets.find(socket); found != loop->m_sockets.end()) {
                for (auto *notifier : {found->second.read.release(), found->second.write.release()}) {
                    if (notifier) {
                        notifier->setEnabled(false);
                        notifier->deleteLater();
                    }
                }
                loop->m_sockets.erase(found);
            }
            return 0;
        }
        Watch &watch = loop->m_sockets[socket];
        const auto want = [&](std::unique_ptr<QSocketNotifier> &notifier, QSocketNotifier::Type type, bool on,
                              int event) {
            if (!notifier && on) {
                notifier = std::make_unique<QSocketNotifier>(socket, type);
                QObject::connect(notifier.get(), &QSocketNotifier::activated,
                                 [loop, socket, event] { loop->act(socket, event); });
            }
            if (notifier)
                notifier->setEnabled(on);
        };
        want(watch.read, QSocketNotifier::Read, what == CURL_POLL_IN || what == CURL_POLL_INOUT, CURL_CSELECT_IN);
        want(watch.write, QSocketNotifier::Write, what == CURL_POLL_OUT || what == CURL_POLL_INOUT,
             CURL_CSELECT_OUT);
        return 0;
    }

    static int arm(CURLM *, long ms, void *self)
    {
        auto *loop = static_cast<CurlLoop *>(self);
        if (ms < 0)
            loop->m_timeout.stop();
        else
            loop->m_timeout.start(int(ms));
        return 0;
    }

    void act(curl_socket_t socket, int event)
    {
        int running = 0;
        curl_multi_socket_action(m_multi, socket, event, &running);
        int left = 0;
        while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            CURL *easy = message->easy_handle;
            const bool fetched = message->data.result == CURLE_OK;
            curl_multi_remove_handle(m_multi, easy);
            const auto found = m_running.find(easy);
            if (found == m_running.end())
                continue;
            Done done = std::move(found->second);
            m_running.erase(found);
            done(fetched);
        }
    }

    CURLM *m_multi;
    QTimer m_timeout;
    std::map<curl_socket_t, Watch> m_sockets;
    std::map<CURL *, Done> m_running;
};

// The picture read at the size the window shows it.
QImage readPicture(const QString &path, const QSize &bound)
{
    QImageReader reader(path);
    const QSize full = reader.size();
    const QSize fitted = full.scaled(bound, Qt::KeepAspectRatio);
    const bool reduced = qint64(full.width()) * full.height() > 4 * qint64(bound.width()) * bound.height();
    if (reduced)
        reader.setScaledSize(fitted);
    QImage picture = reader.read();
    if (!picture.isNull() && picture.size() != fitted)
        picture = picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture;
}

struct Tally
{
    int shown = 0;
    int windows = 0;
    int refreshes = 0;
    bool measuring = false;
    QSize readSize;
};

class Window final : public QWidget
{
public:
    // With a loop and a reader, fetches run in the loop and pictures are read on the
    // reader's thread; without, both block the GUI thread.
    Window(const QByteArray &url, const QString &name, const QSize &size, Tally &tally, CurlLoop *loop,
           QThreadPool *reader)
        : m_tally(tally), m_fetch(url, "curltearoffs"), m_name(name), m_loop(loop), m_reader(reader)
    {
        resize(size);
        // The title as a torn-off window draws it: white bold 9-point Geneva (or what
        // stands for it) on the black strip.
        m_titleFont = QGuiApplication::font();
        m_titleFont.setFamily(QStringLiteral("Geneva"));
        m_titleFont.setPointSize(9);
        m_titleFont.setBold(true);
        m_next.setSingleShot(true);
        m_next.setTimerType(Qt::PreciseTimer);
        m_next.setInterval(1000);
        QObject::connect(&m_next, &QTimer::timeout, this, [this] { refresh(); });
    }

    void refresh()
    {
        if (m_loop) {
            fetchInLoop();
            return;
        }
        fetchAndRead();
        // The next one a second after this one ended, whatever came of it.
        m_next.start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(0, 0, width(), kStripHeight, Qt::black);
        painter.fillRect(0, height() - kStripHeight, width(), kStripHeight, Qt::black);
        painter.setPen(Qt::white);
        painter.setFont(m_titleFont);
        painter.drawText(QRect(22, 0, width() - 44, kStripHeight), Qt::AlignLeft | Qt::AlignVCenter, m_name);
        if (!m_picture.isNull())
            painter.drawImage((width() - m_picture.width()) / 2,
                              kStripHeight + (area().height() - m_picture.height()) / 2, m_picture);
    }

private:
    QSize area() const { return QSize(width(), height() - 2 * kStripHeight); }

    void fetchAndRead()
    {
        QTemporaryFile file;
        if (!m_fetch.into(file))
            return;
        showPicture(readPicture(file.fileName(), area()));
    }

    void fetchInLoop()
    {
        auto file = std::make_shared<QTemporaryFile>();
        CURL *fetch = m_fetch.readyInto(*file);
        if (!fetch) {
            m_next.start();
            return;
        }
        m_loop->start(fetch, [this, file](bool fetched) {
            if (!fetched) {
                m_fetch.failed();
                return;
            }
            file->close();
            // The file goes with the read and is removed on the reader's thread; the
            // picture comes back through the reader, to a window still there.
            QThreadPool *reader = m_reader;
            reader->start([reader, self = QPointer<Window>(this), file, bound = area()] {
                QImage picture = readPicture(file->fileName(), bound);
                QMetaObject::invokeMethod(
                    reader,
                    [self, picture = std::move(picture)]() mutable {
                        if (!self)
                            return;
                        self->showPicture(std::move(picture));
                        self->m_next.start();
                    },
                    Qt::QueuedConnection);
            });
        });
    }

    void showPicture(QImage picture)
    {
        if (picture.isNull())
            return;
        m_picture = std::move(picture);
        // The picture area alone, as a torn-off window repaints only its picture.
        update(QRect(QPoint(0, kStripHeight), area()));
        m_tally.readSize = m_picture.size();
        if (m_tally.measuring)
            ++m_tally.refreshes;
        else if (!std::exchange(m_shown, true))
            ++m_tally.shown;
    }

    Tally &m_tally;
    Bench::CurlFetch m_fetch;
    QTimer m_next;
    const QString m_name;
    QFont m_titleFont;
    QImage m_picture;
    bool m_shown = false;
    CurlLoop *m_loop;
    QThreadPool *m_reader;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s <url> <seconds> <windows> <width> <height> [gap]\n", argv[0]);
        return 2;
    }
    const QByteArray url = argv[1];
    const int seconds = atoi(argv[2]);
    Tally tally;
    tally.windows = atoi(argv[3]);
    const QSize size(atoi(argv[4]), atoi(argv[5]));
    if (tally.windows <= 0 || size.width() <= 0 || size.height() <= 2 * kStripHeight) {
        std::fprintf(stderr, "curltearoffs: no windows of that size\n");
        return 2;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const bool watchGap = argc > 6 && qstrcmp(argv[6], "gap") == 0;
    std::unique_ptr<CurlLoop> loop;
    std::unique_ptr<QThreadPool> reader;
    if (watchGap) {
        loop = std::make_unique<CurlLoop>();
        reader = std::make_unique<QThreadPool>();
        reader->setMaxThreadCount(1);
    }

    const long rssBefore = Bench::statusKb("VmRSS");
    const long anonBefore = Bench::statusKb("RssAnon");
    const long fileBefore = Bench::statusKb("RssFile");
    std::vector<std::unique_ptr<Window>> windows;
    for (int i = 0; i < tally.windows; ++i) {
        auto window = std::make_unique<Window>(url, QStringLiteral("Cam %1").arg(i), size, tally, loop.get(),
                                               reader.get());
        window->move(20 + (i % 10) * 40, 20 + (i / 10) * 40);
        window->show();
        QTimer::singleShot(0, window.get(), [w = window.get()] { w->refresh(); });
        windows.push_back(std::move(window));
    }
    Bench::GapMeter gaps;
    double cpuStart = 0;
    QTimer waiting;
    waiting.setInterval(10);
    QObject::connect(&waiting, &QTimer::timeout, [&] {
        if (tally.shown < tally.windows)
            return;
        waiting.stop();
        // As ours: the measured stretch starts a second after every window has its picture.
        QTimer::singleShot(1000, [&] {
            tally.measuring = true;
            cpuStart = Bench::cpuMs();
            if (watchGap)
                gaps.start();
            std::printf("measuring\n");
            std::fflush(stdout);
            QTimer::singleShot(seconds * 1000, [&] {
                gaps.stop();
                const double cpu = Bench::cpuMs() - cpuStart;
                const long rssAfter = Bench::statusKb("VmRSS");
                std::printf("refreshes %d cpu_ms %.1f rss_per_window_kb %ld read_w %d read_h %d anon_per_window_kb %ld "
                            "file_per_window_kb %ld held_per_window_kb %ld",
                            tally.refreshes, cpu, (rssAfter - rssBefore) / tally.windows, tally.readSize.width(),
                            tally.readSize.height(), (Bench::statusKb("RssAnon") - anonBefore) / tally.windows,
                            (Bench::statusKb("RssFile") - fileBefore) / tally.windows,
                            Bench::heldDeletedFilesKb() / tally.windows);
                if (watchGap)
                    std::printf(" longest_gap_ms %.2f", gaps.longestMs());
                std::printf("\n");
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        });
    });
    waiting.start();
    QTimer::singleShot(120000, [&] {
        if (!tally.measuring) {
            std::fprintf(stderr, "curltearoffs: the pictures did not come\n");
            QCoreApplication::exit(1);
        }
    });
    const int status = application.exec();
    if (reader)
        reader->waitForDone();
    loop.reset();
    windows.clear();
    reader.reset();
    curl_global_cleanup();
    return status;
}
