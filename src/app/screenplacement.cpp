#include "app/screenplacement.h"

#include <algorithm>

#include <QApplication>
#include <QGuiApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace Utilidades {

namespace {

qint64 areaOf(const QRect &rect)
{
    return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height();
}

bool insideOneScreen(const QRect &bounds, const QList<QRect> &screens)
{
    return std::any_of(screens.begin(), screens.end(), [&bounds](const QRect &screen) { return screen.contains(bounds); });
}

qint64 squaredDistance(const QRect &a, const QRect &b)
{
    const qint64 dx = std::max({0, b.left() - a.right(), a.left() - b.right()});
    const qint64 dy = std::max({0, b.top() - a.bottom(), a.top() - b.bottom()});
    return dx * dx + dy * dy;
}

// The screen holding most of the bounds; where none holds any, the closest. The
// earlier screen wins a tie, so the main one first.
const QRect &nearestScreen(const QRect &bounds, const QList<QRect> &screens)
{
    const QRect *best = &screens.first();
    qint64 bestShared = -1;
    qint64 bestDistance = 0;
    for (const QRect &screen : screens) {
        const qint64 shared = areaOf(screen.intersected(bounds));
        const qint64 distance = squaredDistance(screen, bounds);
        if (shared > bestShared || (shared == 0 && bestShared == 0 && distance < bestDistance)) {
            best = &screen;
            bestShared = shared;
            bestDistance = distance;
        }
    }
    return *best;
}

int clampedStart(int start, int length, int areaStart, int areaLength)
{
    return std::max(areaStart, std::min(start, areaStart + areaLength - length));
}

// Windows that place themselves: menus and other pop-ups, tool tips (and the zoom
// outlines drawn as such), and the desktop-level windows that cover a whole monitor.
bool placesItself(const QWidget *window)
{
    switch (window->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::Desktop:
        return true;
    default:
        break;
    }
    return window->windowFlags().testFlag(Qt::WindowStaysOnBottomHint)
        || (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

// Where a window was when it was last hidden: its frame's corner and its content.
constexpr char kHiddenFrom[] = "_oculora_hiddenFrom";
constexpr char kHiddenContent[] = "_oculora_hiddenContent";

// Sees every window as it is about to show, and as it hides.
class ShowWatcher final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() != QEvent::Show && event->type() != QEvent::Hide) || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (!widget->isWindow() || event->spontaneous() || placesItself(widget))
            return false;
        if (event->type() == QEvent::Hide) {
            widget->setProperty(kHiddenFrom, widget->frameGeometry().topLeft());
            widget->setProperty(kHiddenContent, widget->geometry());
            return false;
        }
        // A window shown again where it was hidden is put back there in so many words:
        // left to itself, the window manager would place it anew, as if the user had
        // never moved it. One moved meanwhile keeps its new place.
        const QVariant hiddenFrom = widget->property(kHiddenFrom);
        if (hiddenFrom.isValid()) {
            const bool unmoved = widget->property(kHiddenContent).toRect() == widget->geometry();
            widget->setProperty(kHiddenFrom, QVariant());
            widget->setProperty(kHiddenContent, QVariant());
            if (unmoved && widget->windowHandle())
                widget->windowHandle()->setFramePosition(hiddenFrom.toPoint());
            else if (unmoved)
                widget->move(hiddenFrom.toPoint());
        }
        placeWindow(widget);
        return false;
    }
};

} // namespace

QRect placeOnScreen(QRect bounds, QSize minimum, const QList<QRect> &screens)
{
    if (bounds.width() < minimum.width())
        bounds.setWidth(minimum.width());
    if (bounds.height() < minimum.height())
        bounds.setHeight(minimum.height());
    if (screens.isEmpty() || insideOneScreen(bounds, screens))
        return bounds;
    const QRect &screen = nearestScreen(bounds, screens);
    const QSize size(std::max(minimum.width(), std::min(bounds.width(), screen.width())),
                     std::max(minimum.height(), std::min(bounds.height(), screen.height())));
    return {clampedStart(bounds.left(), size.width(), screen.left(), screen.width()),
            clampedStart(bounds.top(), size.height(), screen.top(), screen.height()), size.width(), size.height()};
}

QRect placeOnScreen(const QRect &bounds, QSize minimum)
{
    return placeOnScreen(bounds, minimum, screenAreas());
}

void placeWindow(QWidget *window)
{
    if (!window || !window->isWindow() || placesItself(window))
        return;
    // The frame as the window system last drew it; before the first showing only the
    // content is known.
    const QRect inner = window->geometry();
    const QRect frame = window->frameGeometry();
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                           frame.bottom() - inner.bottom());
    const QSize minimum = window->minimumSize().grownBy(margins);
    const QRect placed = placeOnScreen(frame, minimum).marginsRemoved(margins);
    if (placed.size() != inner.size())
        window->setGeometry(placed);
    else if (placed.topLeft() != inner.topLeft())
        window->move(placed.topLeft() - QPoint(margins.left(), margins.top()));
}

void installWindowPlacement()
{
    static QPointer<QObject> watcher;
    if (watcher || !qApp)
        return;
    watcher = new ShowWatcher(qApp);
    qApp->installEventFilter(watcher);
}

QList<QRect> screenAreas()
{
    QList<QRect> areas;
    QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        areas.append(primary->availableGeometry());
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen != primary)
            areas.append(screen->availableGeometry());
    }
    return areas;
}

} // namespace Utilidades
