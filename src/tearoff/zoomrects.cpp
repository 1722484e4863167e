#include "tearoff/zoomrects.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QRegion>
#include <QThread>
#include <QWidget>

namespace Zoom {

namespace {

// The whole zoom takes about a tenth of a second.
constexpr int kStepMs = 12;
constexpr int kLine = 2;

Observer &observer()
{
    static Observer o;
    return o;
}

// A frame of kLine pixels; the mask keeps the inside see-through without a compositor.
class Outline final : public QWidget
{
public:
    Outline()
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                               | Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void place(const QRect &r)
    {
        setGeometry(QRect(r.topLeft(), r.size().expandedTo(QSize(1, 1))));
        const QRect inside = rect().adjusted(kLine, kLine, -kLine, -kLine);
        setMask(inside.isValid() ? QRegion(rect()).subtracted(QRegion(inside)) : QRegion(rect()));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(128, 128, 128));
    }
};

} // namespace

void ZoomRects(const QRect &from, const QRect &to, int steps, TearOffMotion::Acceleration acceleration)
{
    if (observer()) {
        observer()(from, to, steps, acceleration);
        return;
    }
    if (QGuiApplication::platformName() == u"offscreen")
        return;
    Outline outline;
    for (const QRect &r : TearOffMotion::zoomSteps(from, to, steps, acceleration)) {
        QElapsedTimer step;
        step.start();
        outline.place(r);
        outline.show();
        outline.repaint();
        // Only painting and the window system's replies: no click, key or socket may
        // reach a window in the middle of its zoom.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
        const qint64 rest = kStepMs - step.elapsed();
        if (rest > 0)
            QThread::msleep(quint64(rest));
    }
}

void setObserverForTests(Observer o)
{
    observer() = std::move(o);
}

} // namespace Zoom
