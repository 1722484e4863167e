#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "byturns.h"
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
// browser's view shows it at and draw it into an image as large as that view. With
// bands, a picture quick to read is decoded in as many parts side by side as the
// browser's first picture would be at that moment.
class SocketViewer
{
public:
    explicit SocketViewer(int bands = 1)
        : m_box(browserPictureBox())
        , m_bands(bands)
        , m_view(m_box, QImage::Format_RGB32)
    {
        QObject::connect(&m_socket, &CAMSocket::DownloadComplete, &m_loop, [this] {
            m_ok = true;
            m_loop.quit();
        });
        QObject::connect(&m_socket, &CAMSocket::Error, &m_loop, [this] { m_loop.quit(); });
        QObject::connect(&m_socket, &CAMSocket::Cancelled, &m_loop, [this] { m_loop.quit(); });
        // As the browser's opening is, measured after a first one off the clock.
        show();
    }

    bool show()
    {
        const QString url = Bench::pictureServer().url;
        m_ok = false;
        m_socket.Init(url);
        const QString file = Utilidades::GetNewTempFile();
        m_socket.Get(url, file);
        m_loop.exec();
        QImage picture;
        if (QFile in(file); in.open(QIODevice::ReadOnly)) {
            const QByteArray encoded = in.readAll();
            const int bands = Utilidades::QuickToRead(encoded) ? Utilidades::DecodeBandsNow(m_bands) : 1;
            picture = Utilidades::ReadPicture(encoded, [](const QSize &) { return QSize(); }, bands).picture;
        }
        Utilidades::DeleteTempFile(file);
        if (!m_ok || picture.isNull())
            return false;
        const QSize fitted = PictureFit::fitSize(picture.width(), picture.height(), m_box.width(), m_box.height());
        const QImage scaled = picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&m_view);
        painter.drawImage(PictureFit::centredOffset(m_box.width(), fitted.width()),
                          PictureFit::centredOffset(m_box.height(), fitted.height()), scaled);
        benchmark::DoNotOptimize(m_view.constBits());
        return true;
    }

    QSize box() const { return m_box; }

private:
    QSize m_box;
    int m_bands;
    QImage m_view;
    CAMSocket m_socket;
    QEventLoop m_loop;
    bool m_ok = false;
};

void BM_CamSocketFetchAndDecode(benchmark::State &state)
{
    SocketViewer viewer;
    for (auto _ : state) {
        if (!viewer.show()) {
            state.SkipWithError("download failed");
            break;
        }
    }
    state.counters["jpeg_bytes"] = double(Bench::pictureServer().jpeg.size());
    state.counters["view_width"] = double(viewer.box().width());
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
class BrowserOpening
{
public:
    BrowserOpening()
        : m_browser(ExplorerWin::instance())
        , m_paints(m_browser->imagen, [this] { m_paintedSinceShown = m_shown; })
        , m_windowUpdates(m_browser, [this] { m_windowPaints += m_counting ? 1 : 0; }, QEvent::UpdateRequest)
    {
        m_browser->show();
        QObject::connect(m_browser->cycle, &PictureDownloadCycle::pictureShown, &m_loop, [this] {
            m_shown = true;
            m_paintedSinceShown = false;
            m_loop.quit();
        });
        QObject::connect(m_browser->cycle, &PictureDownloadCycle::failed, &m_loop, [this] { m_loop.quit(); });
        // A webcam is opened in a browser already on screen: its first showing and
        // painting, and a first opening, are made before the clock starts.
        m_browser->GetNewWebCam(cam());
        m_loop.exec();
        stop();
    }
    ~BrowserOpening() { delete m_browser; }

    // False when no picture came.
    bool open()
    {
        m_shown = false;
        m_counting = true;
        m_clock.start();
        m_browser->GetNewWebCam(cam());
        const qint64 takenOn = m_clock.nsecsElapsed();
        m_loop.exec();
        const qint64 inView = m_clock.nsecsElapsed();
        if (!m_shown)
            return false;
        // The picture is drawn by the paint the window makes, or by one made here when
        // the loop ended before that paint came.
        if (!m_paintedSinceShown)
            m_browser->imagen->repaint();
        // A scale made off the GUI thread brings a second draw; one made in the paint
        // does not.
        if (m_browser->imagen->scalePending()) {
            while (m_browser->imagen->scalePending())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
            m_browser->imagen->repaint();
        }
        m_takeOnNs += takenOn;
        m_downloadNs += inView - takenOn;
        m_drawNs += m_clock.nsecsElapsed() - inView;
        m_counting = false;
        ++m_opened;
        return true;
    }
    // Off the clock, before the next opening.
    void stop()
    {
        m_browser->Stop();
        QCoreApplication::processEvents();
    }

    // Where the time goes, in ms an opening.
    void report(benchmark::State &state) const
    {
        const double perOpening = 1e6 * double(std::max<qint64>(m_opened, 1));
        state.counters["ms_take_on"] = double(m_takeOnNs) / perOpening;
        state.counters["ms_to_view"] = double(m_downloadNs) / perOpening;
        state.counters["ms_draw"] = double(m_drawNs) / perOpening;
        state.counters["window_paints"] = double(m_windowPaints) / double(std::max<qint64>(m_opened, 1));
    }

private:
    static std::shared_ptr<CWebCam> cam()
    {
        return std::make_shared<CWebCam>(Bench::pictureServer().url, 0, QStringLiteral("Bench"),
                                         QStringLiteral("A picture on this machine"), QString(), QString());
    }

    ExplorerWin *m_browser;
    QEventLoop m_loop;
    bool m_shown = false;
    bool m_paintedSinceShown = false;
    PaintWatch m_paints;
    // The window's paints (each a pass over its dirty widgets and a flush to the screen).
    qint64 m_windowPaints = 0;
    bool m_counting = false;
    PaintWatch m_windowUpdates;
    QElapsedTimer m_clock;
    qint64 m_takeOnNs = 0;
    qint64 m_downloadNs = 0;
    qint64 m_drawNs = 0;
    qint64 m_opened = 0;
};

void BM_BrowserOpenWebCam(benchmark::State &state)
{
    BrowserOpening opening;
    for (auto _ : state) {
        if (!opening.open()) {
            state.SkipWithError("no picture");
            break;
        }
        state.PauseTiming();
        opening.stop();
        state.ResumeTiming();
    }
    opening.report(state);
}
BENCHMARK(BM_BrowserOpenWebCam)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two above by turns, a first picture each.
void BM_FirstPictureByTurns(benchmark::State &state)
{
    // The browser's first picture is decoded in up to four parts.
    SocketViewer viewer(4);
    BrowserOpening opening;
    Bench::byTurns(
        state, [&] { return opening.open(); }, [&] { return viewer.show(); },
        [&](bool oursTurn) {
            if (oursTurn)
                opening.stop();
            return true;
        });
    opening.report(state);
}
// Long enough for a median of many pictures a side, even on a busy machine.
BENCHMARK(BM_FirstPictureByTurns)->MinTime(1.0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
