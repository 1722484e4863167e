// The reference of a browser refresh: libcurl fetches the picture into a new file,
// QImageReader decodes it at its fit in a view of the browser's picture size and one
// paint draws it; the next fetch starts a second after the last one ended.
//
//   oculora_bench_curlview <url> <seconds>
//
// Once the first picture is drawn, counts the refreshes of the next <seconds> and the
// process's CPU time they took, then prints "refreshes <n> cpu_ms <ms>" and exits.
#include <cstdio>

#include <curl/curl.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryFile>
#include <QTimer>
#include <QWidget>

#include "../benchmeters.h"
#include "curlfetch.h"

namespace {

using Bench::cpuMs;

// The browser's picture view in its window.
const QPoint kBoxAt(185, 68);
const QSize kBox(751, 620);

class View final : public QWidget
{
public:
    View(const QString &url, int seconds)
        : m_seconds(seconds)
        , m_fetch(url.toUtf8(), "curlview")
    {
        resize(951, 703);
        m_next.setSingleShot(true);
        m_next.setInterval(1000);
        QObject::connect(&m_next, &QTimer::timeout, this, [this] { refresh(); });
    }

    void refresh()
    {
        QTemporaryFile file;
        if (!m_fetch.into(file))
            return;
        // Read at its fit in the view, as the browser reads a larger picture.
        QImageReader reader(file.fileName());
        const QSize size = reader.size();
        if (size.width() > kBox.width() || size.height() > kBox.height())
            reader.setScaledSize(size.scaled(kBox, Qt::KeepAspectRatio));
        m_picture = reader.read();
        update(QRect(kBoxAt, kBox));
        m_drawPending = true;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        if (!m_picture.isNull())
            painter.drawImage(kBoxAt.x() + (kBox.width() - m_picture.width()) / 2,
                              kBoxAt.y() + (kBox.height() - m_picture.height()) / 2, m_picture);
        if (!m_drawPending)
            return;
        m_drawPending = false;
        if (!m_clock.isValid()) {
            m_clock.start();
            m_cpuAtStart = cpuMs();
        } else {
            ++m_refreshes;
        }
        if (m_clock.elapsed() >= m_seconds * 1000LL) {
            std::printf("refreshes %d cpu_ms %.1f\n", m_refreshes, cpuMs() - m_cpuAtStart);
            std::fflush(stdout);
            QCoreApplication::quit();
            return;
        }
        m_next.start();
    }

private:
    int m_seconds;
    Bench::CurlFetch m_fetch;
    QTimer m_next;
    QImage m_picture;
    bool m_drawPending = false;
    QElapsedTimer m_clock;
    double m_cpuAtStart = 0;
    int m_refreshes = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <url> <seconds>\n", argv[0]);
        return 2;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    View view(QString::fromLocal8Bit(argv[1]), atoi(argv[2]));
    view.show();
    QTimer::singleShot(0, &view, [&view] { view.refresh(); });
    const int status = app.exec();
    curl_global_cleanup();
    return status;
}
