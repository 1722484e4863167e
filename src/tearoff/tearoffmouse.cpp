// The torn-off windows' mouse: moving (snapping, or with Option all windows together),
// resizing from the corner, expanding to the picture's size, hover opacity, and
// dragging the picture out.
#include "tearoff/tearoffmouse.h"

#include <optional>
#include <vector>

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QStyleHints>

#include "app/app.h"
#include "app/appparts.h"
#include "app/utilidades.h"
#include "controls/cpictscroller.h"
#include "controls/picturedrag.h"
#include "controls/systemtickclock.h"
#include "runtime/keyboard.h"
#include "shared/tearoffmotion.h"
#include "shared/winsnap.h"
#include "tearoff/tearoffwinbase.h"
#include "tearoff/zoomrects.h"

namespace TearOffMouse {

namespace {

TickClock *&clockForTests()
{
    static TickClock *clock = nullptr;
    return clock;
}

} // namespace

void setTickClockForTests(TickClock *clock)
{
    clockForTests() = clock;
}

qint64 ticks()
{
    static SystemTickClock system;
    return clockForTests() ? clockForTests()->ticks() : system.ticks();
}

qint64 doubleClickTicks()
{
    return qint64(QGuiApplication::styleHints()->mouseDoubleClickInterval()) * 60 / 1000;
}

} // namespace TearOffMouse

namespace {

using TearOffMotion::Acceleration;

// The drag button is a picture: its presses start the picture's drag and go no further.
class DragButtonPress final : public QObject
{
public:
    explicit DragButtonPress(TearOffWinBase *window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton) {
                m_window->dragPicBut_MouseDown(mouse->position().toPoint());
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TearOffWinBase *m_window;
};

} // namespace

void TearOffWinBase::setUpMouse()
{
    // Moves over the picture and the strips reach the window, for the Command key's
    // expansion while hovering.
    setMouseTracking(true);
    for (QWidget *child : findChildren<QWidget *>())
        child->setMouseTracking(true);
    dragPicBut->installEventFilter(new DragButtonPress(this));
}

void TearOffWinBase::collectSnapEdges()
{
    std::optional<Utilidades::SnapWindow> browser;
    std::vector<Utilidades::SnapWindow> others;
    if (App *app = App::instance()) {
        if (const std::optional<QRect> bounds = app->parts().browserBounds())
            browser = Utilidades::SnapWindow{*bounds, app->parts().browserVisible()};
        for (const QList<TornOffWindow *> *list : {&app->CamWins, &app->FCamWins}) {
            for (qsizetype k = 1; k < list->size(); ++k) {
                const TornOffWindow *window = list->at(k);
                if (window && window != this)
                    others.push_back({window->bounds(), window->isShown()});
            }
        }
    }
    Utilidades::CollectWinPositions(browser, others);
}

void TearOffWinBase::mousePressEvent(QMouseEvent *event)
{
    m_pressTaken = false;
    // The secondary button is the picture's contextual menu, not a move.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->ignore();
    const qint64 now = TearOffMouse::ticks();
    if (now - lastClickTime <= TearOffMouse::doubleClickTicks() && !wasExpanded) {
        // The click clock stays, so quick further clicks count from the first one.
        Expand();
        return;
    }
    lastClickTime = now;
    if (wasExpanded)
        return;
    const QPoint at = event->position().toPoint();
    xoffset = at.x();
    yoffset = at.y();
    dragMode = 1;
    optionWasDown = Runtime::Keyboard::OptionKey();
    if (TearOffMotion::inResizeCorner(at, size())) {
        initHeight = height();
        initWidth = width();
        dragMode = 2;
    }
    if (dragMode == 1)
        collectSnapEdges();
    m_pressTaken = true;
    event->accept();
}

void TearOffWinBase::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        if (Runtime::Keyboard::CommandKey())
            Expand();
        return;
    }
    if (!m_pressTaken)
        return;
    // From the global position: the window moves under the mouse during the drag.
    const QPoint global = event->globalPosition().toPoint();
    const QPoint travel = global - geometry().topLeft() - QPoint(xoffset, yoffset);
    if (dragMode == 1 && optionWasDown) {
        if (App *app = App::instance())
            app->MoveAllWindows(travel.x(), travel.y());
        else
            move(pos() + travel);
    } else if (dragMode == 1) {
        move(Utilidades::CorrectWinPos(QRect(global - QPoint(xoffset, yoffset), size())));
    } else if (dragMode == 2) {
        // The picture's size is known without reading it again.
        resize(TearOffMotion::resizedSize(QSize(initWidth, initHeight), travel, imagen->pictureSize(),
                                          optionWasDown));
    }
    event->accept();
}

void TearOffWinBase::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressTaken = false;
    QWidget::mouseReleaseEvent(event);
}

void TearOffWinBase::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (camTransparency != 100 && camRmveTrans)
        Utilidades::SetRBWindowAlpha(this, 1.0);
    if (Runtime::Keyboard::CommandKey())
        Expand();
}

void TearOffWinBase::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (camTransparency != 100)
        Utilidades::SetRBWindowAlpha(this, camTransparency / 100.0);
    Restore();
}

void TearOffWinBase::Expand()
{
    // A normal window expands only while the program is the active one.
    if (!m_kind.floating && !(App::instance() && App::instance()->active))
        return;
    // Asked at every move while Command is down: nothing is read here; the view reads
    // the picture larger, once, off the GUI thread, when it is shown larger.
    if (wasExpanded || imagen->currPicture().isNull())
        return;
    wasExpanded = true;
    xoffset = x();
    yoffset = y();
    initHeight = height();
    initWidth = width();
    // Within the free area of the screen it is on, so the mouse can always leave it.
    const QScreen *screen = QGuiApplication::screenAt(geometry().center());
    if (!screen)
        screen = this->screen();
    const std::optional<TearOffMotion::Expansion> expansion = TearOffMotion::expansion(
        geometry(), imagen->pictureSize(), screen ? screen->availableGeometry() : QRect());
    if (!expansion) {
        wasExpanded = false;
        return;
    }
    show();
    raise();
    QPointer<TearOffWinBase> self(this);
    Zoom::ZoomRects(geometry(), expansion->target, TearOffMotion::kZoomSteps, Acceleration::SpeedingUp);
    if (self)
        setGeometry(expansion->bounds);
}

void TearOffWinBase::Restore()
{
    if (!wasExpanded)
        return;
    wasExpanded = false;
    const QRect from = geometry();
    setGeometry(xoffset, yoffset, initWidth, initHeight);
    Zoom::ZoomRects(from, geometry(), TearOffMotion::kZoomSteps, Acceleration::SlowingDown);
}

void TearOffWinBase::dragPicBut_MouseDown(const QPoint &at)
{
    Q_UNUSED(at)
    // A drag starts now and cannot wait for a read: the picture as the view holds it.
    PictureDrag::DragPicture(imagen, imagen->GetPicture());
}
