#include "app/screenplacement.h"

#include <algorithm>
#include <cstdlib>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include "app/app.h"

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
// outlines drawn as such), the desktop-level windows that cover a whole monitor, and
// windows that bypass the window manager, such as the tray icon, which the tray holds
// in a place of its own (moved onto the screen, it would leave the tray's slot).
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
    return window->windowFlags().testAnyFlags(Qt::WindowStaysOnBottomHint | Qt::BypassWindowManagerHint)
        || (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

// Where a window was when it was last hidden: its content, as the window system places it.
constexpr char kHiddenContent[] = "_oculora_hiddenContent";
// Set on a hidden window that the program itself moved or resized.
constexpr char kPlacedWhileHidden[] = "_oculora_placedWhileHidden";
// The size of a dialog as it was centred: one that sizes itself as it shows (a message
// box) is centred again at that size.
constexpr char kCentredAtSize[] = "_oculora_centredAtSize";
// Set on a window as it shows: placed again once the window manager has framed it.
constexpr char kPlaceOnceFramed[] = "_oculora_placeOnceFramed";

// The frame the window manager last drew around a window with a title bar: a new
// window's frame, which it draws only once the window is on screen, is taken to be the
// same. None without a window manager.
QMargins &lastFrame()
{
    static QMargins frame;
    return frame;
}

bool drawsItsOwnFrame(const QWidget *window)
{
    return window->windowFlags().testFlag(Qt::FramelessWindowHint);
}

QMargins frameMargins(const QWidget *window)
{
    // The window system's own word, as fresh as it has it; the widget's copy follows it
    // only at the next move.
    if (const QWindow *handle = window->windowHandle(); handle && handle->handle())
        return handle->frameMargins();
    const QRect inner = window->geometry();
    const QRect frame = window->frameGeometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

QWidget *widgetOf(const QWindow *handle)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == handle)
            return widget;
    }
    return nullptr;
}

// The frame as the window system last drew it. Before a window manager has framed the
// window only its content is known: it will draw the frame it drew last.
QMargins expectedFrame(const QWidget *window)
{
    const QMargins margins = frameMargins(window);
    return margins.isNull() && !drawsItsOwnFrame(window) ? lastFrame() : margins;
}

bool isDialog(const QWidget *window)
{
    return window->windowType() == Qt::Dialog || window->windowType() == Qt::Sheet;
}

// Set on a window that opens over the window it was opened from as a dialog does.
constexpr char kOpensOverItsWindow[] = "_oculora_opensOverItsWindow";

bool marked(const QWidget *window)
{
    return window->property(kOpensOverItsWindow).toBool();
}

bool opensOverOwner(const QWidget *window)
{
    return isDialog(window) || marked(window);
}

bool onScreen(const QWidget *window)
{
    return window && window->isVisible() && !window->isMinimized();
}

// The window a dialog belongs to: its parent's, else the one it is a dialog of, else the
// one the program opens its dialogs over now; none when none of them is on screen.
QWidget *ownerOf(const QWidget *dialog)
{
    if (QWidget *parent = dialog->parentWidget(); parent && onScreen(parent->window()))
        return parent->window();
    if (const QWindow *handle = dialog->windowHandle(); handle && handle->transientParent()) {
        if (QWidget *owner = widgetOf(handle->transientParent()); onScreen(owner))
            return owner;
    }
    QWidget *owner = App::dialogParent();
    return owner != dialog && onScreen(owner) ? owner : nullptr;
}

// A dialog, or a window marked to open as one does, with no place of its own opens
// centred over the window it belongs to, frame and all, else over its screen. It is
// placed here, before Qt would centre it itself: the program's placement, which runs
// first, would keep Qt from doing so.
void centreOverOwner(QWidget *dialog)
{
    QRect over;
    if (const QWidget *owner = ownerOf(dialog))
        over = owner->frameGeometry();
    else if (const QScreen *screen = dialog->screen())
        over = screen->availableGeometry();
    if (over.isEmpty())
        return;
    const QMargins margins = expectedFrame(dialog);
    QRect frame(QPoint(), dialog->size().grownBy(margins));
    frame.moveCenter(over.center());
    dialog->setGeometry(frame.marginsRemoved(margins));
}

// The least a new window is moved on from one of its kind: about a title bar's height.
constexpr int kCascadeStep = 24;

// A window opening where one of its class stands is moved on, a title bar down and right.
void cascadeAmongItsKind(QWidget *window)
{
    QList<QRect> others;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget *other : windows) {
        if (other != window && other->metaObject() == window->metaObject() && onScreen(other))
            others.append(other->geometry());
    }
    if (others.isEmpty())
        return;
    const QMargins margins = expectedFrame(window);
    const int step = std::max(margins.top(), kCascadeStep);
    const QScreen *screen = QGuiApplication::screenAt(window->geometry().center());
    if (!screen)
        screen = window->screen();
    const QRect area = screen ? screen->availableGeometry().marginsRemoved(margins) : QRect();
    const QRect placed = cascaded(window->geometry(), others, QPoint(step, step), area);
    if (placed != window->geometry())
        window->setGeometry(placed);
}

// Sees every window as it is about to show, as it is first on screen, as it hides, and
// as the program moves it while it is hidden.
class ShowWatcher final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Expose:
            framed(watched);
            return false;
        case QEvent::Move:
        case QEvent::Resize:
            placedWhileHidden(watched, event);
            return false;
        case QEvent::Show:
        case QEvent::Hide:
            break;
        default:
            return false;
        }
        if (watched->isWindowType()) {
            sizedAsItShowed(static_cast<QWindow *>(watched), event);
            return false;
        }
        if (!watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (!widget->isWindow() || event->spontaneous() || placesItself(widget))
            return false;
        if (event->type() == QEvent::Hide) {
            widget->setProperty(kHiddenContent, widget->geometry());
            widget->setProperty(kPlacedWhileHidden, QVariant());
            return false;
        }
        // A window shown again is put back where it was hidden, in so many words: left
        // to itself, the window manager would place it anew, as if the user had never
        // moved it. Its content goes back where it was, as the window system places a
        // window, so its frame does too. What the window manager told of the window
        // as it took it off the screen is no move of the user's (metacity tells its
        // frame's corner); one the program placed meanwhile keeps its new place.
        const QVariant hiddenContent = widget->property(kHiddenContent);
        const bool placedMeanwhile = widget->property(kPlacedWhileHidden).toBool();
        widget->setProperty(kHiddenContent, QVariant());
        widget->setProperty(kPlacedWhileHidden, QVariant());
        if (hiddenContent.isValid() && !placedMeanwhile) {
            const QRect hidden = hiddenContent.toRect();
            if (widget->geometry() != hidden)
                widget->setGeometry(hidden);
            if (widget->windowHandle())
                widget->windowHandle()->setGeometry(hidden);
        } else if (!hiddenContent.isValid()) {
            if (opensOverOwner(widget) && !widget->testAttribute(Qt::WA_Moved)) {
                centreOverOwner(widget);
                widget->setProperty(kCentredAtSize, widget->size());
            }
        }
        placeWindow(widget);
        // Moved on from one of its kind where it will stand, on the screen: a place off it,
        // compared, would be brought back onto the other.
        if (!hiddenContent.isValid() && marked(widget))
            cascadeAmongItsKind(widget);
        // Placed: Qt is not to place a dialog anew as it shows.
        if (isDialog(widget))
            widget->setAttribute(Qt::WA_Moved);
        if (widget->windowHandle())
            widget->windowHandle()->setProperty(kPlaceOnceFramed, true);
        return false;
    }

private:
    // The window's first showing on screen: its frame is known now.
    static void framed(QObject *watched)
    {
        if (!watched->isWindowType() || !watched->property(kPlaceOnceFramed).toBool())
            return;
        auto *handle = static_cast<QWindow *>(watched);
        if (!handle->isExposed())
            return;
        handle->setProperty(kPlaceOnceFramed, QVariant());
        QWidget *widget = widgetOf(handle);
        if (!widget || placesItself(widget))
            return;
        const QMargins margins = frameMargins(widget);
        if (!margins.isNull() && !drawsItsOwnFrame(widget))
            lastFrame() = margins;
        placeWindow(widget);
    }

    // The window about to be mapped, once the widget's own showing has run: a dialog
    // centred at another size is centred again.
    static void sizedAsItShowed(QWindow *handle, const QEvent *event)
    {
        if (event->type() != QEvent::Show || event->spontaneous())
            return;
        QWidget *widget = widgetOf(handle);
        if (!widget)
            return;
        const QVariant centredAt = widget->property(kCentredAtSize);
        widget->setProperty(kCentredAtSize, QVariant());
        if (!centredAt.isValid() || centredAt.toSize() == widget->size())
            return;
        centreOverOwner(widget);
        placeWindow(widget);
        if (marked(widget))
            cascadeAmongItsKind(widget);
    }

    // The program moving or resizing a hidden window; the window system's own word of a
    // window comes spontaneously.
    static void placedWhileHidden(QObject *watched, const QEvent *event)
    {
        if (event->spontaneous() || !watched->isWidgetType())
            return;
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->isWindow() && !widget->isVisible() && widget->property(kHiddenContent).isValid())
            widget->setProperty(kPlacedWhileHidden, true);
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

QRect cascaded(const QRect &bounds, const QList<QRect> &others, QPoint step, const QRect &area)
{
    // The one whose corner stands less than a step from the place's: a window manager may
    // frame two windows of a kind a pixel or two apart, and one would all but cover the other.
    const auto takenBy = [&others, step](const QRect &place) -> const QRect * {
        for (const QRect &other : others) {
            const QPoint off = other.topLeft() - place.topLeft();
            if (std::abs(off.x()) < step.x() && std::abs(off.y()) < step.y())
                return &other;
        }
        return nullptr;
    };
    if (!takenBy(bounds))
        return bounds;
    const auto fits = [&area](const QRect &place) { return area.isNull() || area.contains(place); };
    // Down and right as desktop programs cascade, up and left from the area's far corner,
    // and the other two ways from the other corners.
    const QPoint ways[] = {step, -step, {step.x(), -step.y()}, {-step.x(), step.y()}};
    for (const QPoint way : ways) {
        QRect place = bounds;
        // A step on from the one it would cover; every step passes one of the others, so
        // one more step than there are others reaches a free place.
        for (qsizetype steps = 0; steps <= others.size(); ++steps) {
            const QRect *other = takenBy(place);
            if (!other)
                break;
            place.moveTopLeft(other->topLeft() + way);
        }
        if (!takenBy(place) && fits(place))
            return place;
    }
    // No free place in the area: moved on as far as it lets the window go, and never out of it.
    const QRect on = bounds.translated(step);
    return {clampedStart(on.left(), on.width(), area.left(), area.width()),
            clampedStart(on.top(), on.height(), area.top(), area.height()), on.width(), on.height()};
}

QRect placeOnScreen(const QRect &bounds, QSize minimum)
{
    return placeOnScreen(bounds, minimum, screenAreas());
}

void placeWindow(QWidget *window)
{
    if (!window || !window->isWindow() || placesItself(window))
        return;
    placeWindow(window, expectedFrame(window));
}

void placeWindow(QWidget *window, const QMargins &margins)
{
    if (!window || !window->isWindow() || placesItself(window))
        return;
    const QRect inner = window->geometry();
    const QSize minimum = window->minimumSize().grownBy(margins);
    const QRect placed = placeOnScreen(inner.marginsAdded(margins), minimum).marginsRemoved(margins);
    // The content's place, which a window manager keeps as it is and frames around.
    if (placed != inner)
        window->setGeometry(placed);
}

void opensOverItsWindow(QWidget *window)
{
    if (window)
        window->setProperty(kOpensOverItsWindow, true);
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

QPoint fromScreenPixels(const QPoint &pixels, const QList<ScreenScale> &screens)
{
    if (screens.isEmpty())
        return pixels;
    const ScreenScale *scale = &screens.first();
    for (const ScreenScale &screen : screens) {
        const QRect inPixels(screen.geometry.topLeft(), screen.geometry.size() * screen.ratio);
        if (inPixels.contains(pixels)) {
            scale = &screen;
            break;
        }
    }
    const QPoint origin = scale->geometry.topLeft();
    return origin + (pixels - origin) / (scale->ratio > 0 ? scale->ratio : 1);
}

QList<ScreenScale> desktopScales(const QScreen *first)
{
    // Only the screens of one desktop share its coordinates; another X screen has its own.
    QList<ScreenScale> screens;
    if (first)
        screens.append({first->geometry(), first->devicePixelRatio()});
    for (const QScreen *screen : first ? first->virtualSiblings() : QGuiApplication::screens()) {
        if (screen != first)
            screens.append({screen->geometry(), screen->devicePixelRatio()});
    }
    return screens;
}

QPoint fromScreenPixels(const QPoint &pixels, const QScreen *first)
{
    return fromScreenPixels(pixels, desktopScales(first));
}

} // namespace Utilidades
