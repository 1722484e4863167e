#include "app/prefwindow.h"

#include <cstdlib>
#include <memory>

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include "app/screenplacement.h"
#include "shared/realeasyprefs.h"

namespace REALEasyPrefs {

namespace {

// Where the window's content stands on the screen, as the window system has it, in
// Qt's units like its size. Qt keeps what the window manager last told it, and icewm
// tells a modal dialog it has just framed a title bar lower than it is: the X server's
// own word is asked for, in its own pixels, which a scaled screen (QT_SCALE_FACTOR)
// makes more than Qt's units.
QRect whereItStands(const QWidget *window)
{
    const QRect known = window->geometry();
    if (QGuiApplication::platformName() != u"xcb" || !window->isVisible() || !window->windowHandle()
        || !window->windowHandle()->handle())
        return known;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return known;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> at(
        xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, xcb_window_t(window->winId()), root, 0, 0), nullptr),
        &std::free);
    return at ? QRect(Utilidades::fromScreenPixels(QPoint(at->dst_x, at->dst_y), window->screen()), known.size())
              : known;
}

// Follows a window given a stored place: the place to store again while the user has not
// moved the window, and where the window stands on screen as it opened. A window manager
// may frame a window elsewhere than it was asked (icewm puts a modal dialog's frame where
// its content was asked, a title bar lower); that place is its own doing, not the user's,
// and storing it would move the window further at every opening.
class StoredPlace final : public QObject
{
public:
    StoredPlace(QWidget *window, const QRect &keep, const QRect &asked)
        : QObject(window)
        , m_window(window)
        , m_keep(keep)
        , m_opened(asked)
    {
        setObjectName(QLatin1String(kName));
        window->installEventFilter(this);
    }

    static StoredPlace *of(const QWidget *window)
    {
        // Only this class names a child so.
        return window ? static_cast<StoredPlace *>(
                            window->findChild<QObject *>(QLatin1String(kName), Qt::FindDirectChildrenOnly))
                      : nullptr;
    }

    void restart(const QRect &keep, const QRect &asked)
    {
        m_keep = keep;
        m_opened = asked;
        m_shown = false;
    }

    // The place to store: the stored one while the window stands where it opened.
    QRect toStore() const
    {
        return m_opened.isValid() && m_window->geometry() == m_opened ? m_keep : whereItStands(m_window);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Show && !event->spontaneous()) {
            // Shown again after the user had moved it: from now on it stores where it is.
            if (m_shown && m_window->geometry() != m_opened)
                m_opened = QRect();
            m_shown = true;
            m_awaitingScreen = m_opened.isValid();
            if (QWindow *handle = m_window->windowHandle())
                handle->installEventFilter(this);
        } else if (watched->isWindowType() && event->type() == QEvent::Expose && m_awaitingScreen
                   && static_cast<QWindow *>(watched)->isExposed()) {
            // On screen: the window manager has framed and placed it, and the program's
            // own fitting of the frame has run before this.
            m_awaitingScreen = false;
            m_opened = m_window->geometry();
        }
        return false;
    }

private:
    static constexpr char kName[] = "_oculora_storedPlace";

    QWidget *m_window;
    QRect m_keep;
    // Where the window stood once on screen; invalid once the user has moved it.
    QRect m_opened;
    bool m_shown = false;
    bool m_awaitingScreen = false;
};

} // namespace

void GetPrefWindow(const QString &name, QWidget *window)
{
    // Without a stored place the window keeps its own.
    if (!window || GetPrefString(name, QString()).isNull())
        return;
    const QRect current = window->geometry();
    QRect stored = GetPrefBounds(name, current);
    if (stored.width() <= 0 || stored.height() <= 0)
        stored.setSize(current.size()); // a damaged entry: keep the window's own size
    const QRect placed = Utilidades::placeOnScreen(stored, window->minimumSize());
    if (placed != current)
        window->setGeometry(placed);
    // Its own place, even where it stood there already: a dialog is not centred anew.
    window->setAttribute(Qt::WA_Moved);
    // A place brought within reach is stored again as it was while the window stays
    // there, for a later desktop that has room.
    if (StoredPlace *place = StoredPlace::of(window))
        place->restart(stored, placed);
    else
        new StoredPlace(window, stored, placed);
}

void SetPrefWindow(const QString &name, const QWidget *window)
{
    if (!window)
        return;
    const StoredPlace *place = StoredPlace::of(window);
    SetPrefBounds(name, place ? place->toStore() : whereItStands(window));
}

} // namespace REALEasyPrefs
