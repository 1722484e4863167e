#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "benchpictureserver.h"
#include "browser/explorerwin.h"
#include "browser/picturedownloadcycle.h"
#include "controls/cpictscroller.h"
#include "controls/picturefit.h"
#include "shared/camsocket.h"
#include "shared/picturecheck.h"

namespace {

// The box the browser's picture view fits a picture into, as the browser opens on
// screen: a browser is made for it when there is none, and goes again.
QSize browserPictureBox()
{
    static const QSize box = [] {
        const bool made = !ExplorerWin::exists();
        ExplorerWin *browser = ExplorerWin::instance();
        browser->show();
        QCoreApplication::processEvents();
        const QSize size = browser->imagen->size();
        if (made)
            delete browser;
        return size;
    }();
    return box;
}

// The reference: what any viewer of the picture does with the download socket alone:
// fetch it into a temporary file, decode it, scale it smoothly to the size the
// browser's view shows it at and draw it into an image as large as that view.
void BM_CamSocketFetchAndDecode(benchmark::State &state)
{
    Bench::PictureServer &server = Bench::pictureServer();
    const QSize box = browserPictureBox();
    QImage view(box, QImage::Format_RGB32);
    CAMSocket socket;
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&socket, &CAMSocket::DownloadComplete, &loop, [&] {
        ok = true;
        loop.quit();
    });
    QObject::connect(&socket, &CAMSocket::Error, &loop, [&] { loop.quit(); });
    QObject::connect(&socket, &CAMSocket::Cancelled, &loop, [&] { loop.quit(); });
    const auto fetchAndDecode = [&] {
        ok = false;
        socket.Init(server.url);
        const QString file = Utilidades::GetNewTempFile();
        socket.Get(server.url, file);
        loop.exec();
        const QImage picture = Utilidades::OpenPicture(file);
        Utilidades::DeleteTempFile(file);
        if (!ok || picture.isNull())
            return false;
        const QSize fitted = PictureFit::fitSize(picture.width(), picture.height(), box.width(), box.height());
        const QImage scaled = picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&view);
        painter.drawImage(PictureFit::centredOffset(box.width(), fitted.width()),
                          PictureFit::centredOffset(box.height(), fitted.height()), scaled);
        benchmark::DoNotOptimize(view.constBits());
        return true;
    };
    // As the browser's opening is, measured after a first one off the clock.
    fetchAndDecode();
    for (auto _ : state) {
        if (!fetchAndDecode()) {
            state.SkipWithError("download failed");
            break;
        }
    }
    state.counters["jpeg_bytes"] = double(server.jpeg.size());
    state.counters["view_width"] = double(box.width());
}
BENCHMARK(BM_CamSocketFetchAndDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

// Calls back at each event of the kind the widget gets (a paint: before it is made; the
// caller looks once the event has been handled).
class PaintWatch final : public QObject
{
public:
    PaintWatch(QWidget *widget, std::function<void()> painted, QEvent::Type kind = QEvent::Paint)
        : m_painted(std::move(painted))
        , m_kind(kind)
    {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_kind)
            m_painted();
        return false;
    }

private:
    std::function<void()> m_painted;
    QEvent::Type m_kind;
};

// Opening a webcam in the browser until its first picture is drawn with its fit scale:
// taking the record on, the looks, the download, the check, the picture view and the
// scale, all on the clock.
void BM_BrowserOpenWebCam(benchmark::State &state)
{
    Bench::PictureServer &server = Bench::pictureServer();
    ExplorerWin *browser = ExplorerWin::instance();
    browser->show();
    QEventLoop loop;
    bool shown = false;
    bool paintedSinceShown = false;
    QObject::connect(browser->cycle, &PictureDownloadCycle::pictureShown, &loop, [&] {
        shown = true;
        paintedSinceShown = false;
        loop.quit();
    });
    PaintWatch paints(browser->imagen, [&] { paintedSinceShown = shown; });
    // The window's paints (each a pass over its dirty widgets and a flush to the screen).
    qint64 windowPaints = 0;
    bool counting = false;
    PaintWatch windowUpdates(browser, [&] { windowPaints += counting ? 1 : 0; }, QEvent::UpdateRequest);
    QObject::connect(browser->cycle, &PictureDownloadCycle::cancelled, &loop, [&] { loop.quit(); });
    QObject::connect(browser->cycle, &PictureDownloadCycle::lost, &loop, [&] { loop.quit(); });
    const auto cam = [&server] {
        return std::make_shared<CWebCam>(server.url, 0, QStringLiteral("Bench"),
                                         QStringLiteral("A picture on this machine"), QString(), QString());
    };
    // A webcam is opened in a browser already on screen: its first showing and painting,
    // and a first opening, are made before the clock starts.
    browser->GetNewWebCam(cam());
    loop.exec();
    browser->Stop();
    QCoreApplication::processEvents();
    // Where the time goes, in ns summed over the iterations.
    QElapsedTimer clock;
    qint64 takeOnNs = 0;
    qint64 downloadNs = 0;
    qint64 drawNs = 0;
    for (auto _ : state) {
        shown = false;
        counting = true;
        clock.start();
        browser->GetNewWebCam(cam());
        const qint64 takenOn = clock.nsecsElapsed();
        loop.exec();
        const qint64 inView = clock.nsecsElapsed();
        if (!shown) {
            state.SkipWithError("no picture");
            break;
        }
        // The picture is drawn by the paint the window makes, or by one made here when the
        // loop ended before that paint came.
        if (!paintedSinceShown)
            browser->imagen->repaint();
        // A scale made off the GUI thread brings a second draw; one made in the paint does not.
        if (browser->imagen->scalePending()) {
            while (browser->imagen->scalePending())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
            browser->imagen->repaint();
        }
        takeOnNs += takenOn;
        downloadNs += inView - takenOn;
        drawNs += clock.nsecsElapsed() - inView;
        counting = false;
        state.PauseTiming();
        browser->Stop();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    const double perIteration = 1e6 * double(std::max<qint64>(state.iterations(), 1));
    state.counters["ms_take_on"] = double(takeOnNs) / perIteration;
    state.counters["ms_to_view"] = double(downloadNs) / perIteration;
    state.counters["ms_draw"] = double(drawNs) / perIteration;
    state.counters["window_paints"] = double(windowPaints) / double(std::max<qint64>(state.iterations(), 1));
    delete browser;
}
BENCHMARK(BM_BrowserOpenWebCam)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
