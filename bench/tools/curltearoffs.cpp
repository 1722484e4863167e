// The reference of many torn-off windows: a plain viewer doing the same work. One
// process, one GUI thread, <windows> top-level windows of <width> x <height>, each with a
// picture area between two 16-pixel strips, the top one showing the webcam's name. Each
// window fetches its picture with libcurl into a new temporary file, reads it with
// QImageReader at the size the window shows it (a picture of more than four times the
// area's pixels is read scaled down: the decoder scales as it reads, then smoothly to
// the exact size; a smaller one is read whole and smoothly scaled to fit), draws it,
// and fetches again a second after its last refresh ended.
//
//   oculora_bench_curltearoffs <url> <seconds> <windows> <width> <height>
//
// Once every window shows its first picture, waits a second, prints "measuring", then
// for <seconds> counts the refreshes and the CPU time they took. Prints "refreshes <n>
// cpu_ms <ms> rss_per_window_kb <k> read_w <w> read_h <h> anon_per_window_kb <a>
// file_per_window_kb <f>", where rss_per_window_kb is the growth of resident memory from
// before the windows to the end, per window (anon_ and file_per_window_kb its anonymous
// and file-backed parts), and read_w x read_h the size the picture was read at.
#include <cstdio>
#include <memory>
#include <vector>

#include <curl/curl.h>

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryFile>
#include <QTimer>
#include <QWidget>

#include "../benchmeters.h"
#include "curlfetch.h"

namespace {

constexpr int kStripHeight = 16;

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
    Window(const QByteArray &url, const QString &name, const QSize &size, Tally &tally)
        : m_tally(tally), m_fetch(url, "curltearoffs"), m_name(name)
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
        QImageReader reader(file.fileName());
        const QSize full = reader.size();
        const QSize bound = area();
        const QSize fitted = full.scaled(bound, Qt::KeepAspectRatio);
        const bool reduced = qint64(full.width()) * full.height() > 4 * qint64(bound.width()) * bound.height();
        if (reduced)
            reader.setScaledSize(fitted);
        QImage picture = reader.read();
        if (picture.isNull())
            return;
        if (picture.size() != fitted)
            picture = picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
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
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s <url> <seconds> <windows> <width> <height>\n", argv[0]);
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

    const long rssBefore = Bench::statusKb("VmRSS");
    const long anonBefore = Bench::statusKb("RssAnon");
    const long fileBefore = Bench::statusKb("RssFile");
    std::vector<std::unique_ptr<Window>> windows;
    for (int i = 0; i < tally.windows; ++i) {
        auto window = std::make_unique<Window>(url, QStringLiteral("Cam %1").arg(i), size, tally);
        window->move(20 + (i % 10) * 40, 20 + (i / 10) * 40);
        window->show();
        QTimer::singleShot(0, window.get(), [w = window.get()] { w->refresh(); });
        windows.push_back(std::move(window));
    }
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
            std::printf("measuring\n");
            std::fflush(stdout);
            QTimer::singleShot(seconds * 1000, [&] {
                const double cpu = Bench::cpuMs() - cpuStart;
                const long rssAfter = Bench::statusKb("VmRSS");
                std::printf("refreshes %d cpu_ms %.1f rss_per_window_kb %ld read_w %d read_h %d anon_per_window_kb %ld "
                            "file_per_window_kb %ld\n",
                            tally.refreshes, cpu, (rssAfter - rssBefore) / tally.windows, tally.readSize.width(),
                            tally.readSize.height(), (Bench::statusKb("RssAnon") - anonBefore) / tally.windows,
                            (Bench::statusKb("RssFile") - fileBefore) / tally.windows);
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
    windows.clear();
    curl_global_cleanup();
    return status;
}
