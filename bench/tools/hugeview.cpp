// The reference of the huge picture's refreshes: a plain viewer that does what the
// browser does with it, twice, a second apart: libcurl fetches it into a new file,
// QImageReader reads it at its fit in a view of the browser's picture size, and one
// paint draws it.
//
//   oculora_bench_hugeview <url>
//
// Prints "rss_before_kb <a> peak_kb <b>": resident memory before the first fetch, and
// the most the process ever held.
#include <cstdio>

#include <curl/curl.h>

#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryFile>
#include <QTimer>
#include <QWidget>

#include "../benchmeters.h"
#include "curlfetch.h"

namespace {

using Bench::statusKb;

// The browser's picture view in its window.
const QPoint kBoxAt(185, 68);
const QSize kBox(751, 620);
constexpr int kRefreshes = 2;

class View final : public QWidget
{
public:
    explicit View(const QString &url)
        : m_fetch(url.toUtf8(), "hugeview")
    {
        resize(951, 703);
        m_next.setSingleShot(true);
        m_next.setInterval(1000);
        QObject::connect(&m_next, &QTimer::timeout, this, [this] { refresh(); });
    }

    void start()
    {
        m_rssBefore = statusKb("VmRSS");
        refresh();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        if (m_picture.isNull())
            return;
        painter.drawImage(kBoxAt.x() + (kBox.width() - m_picture.width()) / 2,
                          kBoxAt.y() + (kBox.height() - m_picture.height()) / 2, m_picture);
        if (!m_drawPending)
            return;
        m_drawPending = false;
        if (++m_drawn < kRefreshes) {
            m_next.start();
            return;
        }
        std::printf("rss_before_kb %ld peak_kb %ld\n", m_rssBefore, statusKb("VmHWM"));
        std::fflush(stdout);
        QCoreApplication::quit();
    }

private:
    void refresh()
    {
        QTemporaryFile file;
        if (!m_fetch.into(file))
            return;
        QImageReader reader(file.fileName());
        const QSize size = reader.size();
        if (size.width() > kBox.width() || size.height() > kBox.height())
            reader.setScaledSize(size.scaled(kBox, Qt::KeepAspectRatio));
        m_picture = reader.read();
        if (m_picture.isNull()) {
            std::fprintf(stderr, "hugeview: the picture did not read\n");
            QCoreApplication::exit(1);
            return;
        }
        m_drawPending = true;
        update(QRect(kBoxAt, kBox));
    }

    Bench::CurlFetch m_fetch;
    QTimer m_next;
    QImage m_picture;
    bool m_drawPending = false;
    int m_drawn = 0;
    long m_rssBefore = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <url>\n", argv[0]);
        return 2;
    }
    View view(QString::fromLocal8Bit(argv[1]));
    view.show();
    // Fetched once the window is up and settled, as the browser's webcam opens.
    QTimer::singleShot(1000, &view, [&view] { view.start(); });
    return app.exec();
}
