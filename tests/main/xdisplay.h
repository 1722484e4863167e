#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>
#include <QRect>
#include <QSize>
#include <QString>

#include <xcb/xcb.h>

// Input through the XTEST extension on a connection of one's own, sent without waiting
// for the server: whatever follows on the same connection is taken after it.
namespace XTest {
// False where the server has no XTEST.
bool sendFakeInput(xcb_connection_t *connection, quint8 type, quint8 detail, xcb_window_t root = XCB_NONE,
                   QPoint at = {});
// The key that types the keysym; 0 when none does.
quint8 keycode(xcb_connection_t *connection, quint32 keysym);
} // namespace XTest

// The test's own look at an X display and its own hands on it: the windows mapped on
// the screen, and input through the XTEST extension, which the X server takes as the
// user's own (pointer grabs and all).
class XDisplay final
{
public:
    struct Window
    {
        xcb_window_t id = 0;
        QRect geometry;     // the window's own area, on the screen
        QRect frame;        // with the frame a window manager drew around it (the same without one)
        QByteArray title;
        bool popup = false; // override-redirect: a menu, not a window of the desktop
    };

    explicit XDisplay(const QString &display);
    ~XDisplay();
    XDisplay(const XDisplay &) = delete;
    XDisplay &operator=(const XDisplay &) = delete;

    bool connected() const;
    // Whether the server has XTEST, without which there are no hands.
    bool canType() const { return m_xtest != 0; }

    // The mapped top-level windows, bottom first.
    QList<Window> windows() const;
    // The mapped window whose title starts so; an empty one when there is none.
    Window window(const QByteArray &title) const;
    // The mapped pop-ups (menus).
    QList<Window> popups() const;
    // The sizes of the icons a window gives the window manager (_NET_WM_ICON), each with
    // whether any of its pixels shows.
    QList<QPair<QSize, bool>> icons(xcb_window_t window) const;
    // What the screen shows in the area (of a screen of 24 bits); null when it cannot be read.
    QImage grab(const QRect &area) const;

    // A property of a window, as 8-bit text (UTF8_STRING, STRING); empty when it has none.
    QByteArray textProperty(xcb_window_t window, const char *name) const;
    // Asks the window manager, as a pager or task bar does, to minimize the window or to
    // close it (its own close, as the frame's close button does).
    void minimize(xcb_window_t window);
    // Asks the window manager, as a pager does for the user, to move the window there.
    void moveByWindowManager(xcb_window_t window, QPoint to);
    void closeByWindowManager(xcb_window_t window);
    // Asks the window manager, as a pager or task bar does for the user, to make the
    // window the active one, with the keyboard.
    void activate(xcb_window_t window);
    // Asks the window itself to close, as a window manager does for its close button
    // (WM_DELETE_WINDOW); with no window manager there is none to ask.
    void closeAsWindowManager(xcb_window_t window);

    // From now on the launch feedback messages (_NET_STARTUP_INFO) sent to the screen are
    // kept; the whole messages so far, each ending where its zero byte was.
    void watchStartupMessages();
    QList<QByteArray> startupMessages();

    // The window that has the keyboard now (0 for none, or for the root window).
    xcb_window_t focus() const;
    // The window that the window manager shows as the active one (_NET_ACTIVE_WINDOW); 0
    // for none.
    xcb_window_t activeWindow() const;
    // The window that this one is a dialog of (WM_TRANSIENT_FOR); 0 for none.
    xcb_window_t transientFor(xcb_window_t window) const;

    // Where a system tray shows the icons docked in it (windows embedded with XEMBED),
    // one area of the screen each, as far as it shows; none while no icon shows.
    QList<QRect> trayIcons() const;
    bool hasSystemTray() const;
    // A window manager manages the screen: it has named its check window there.
    bool windowManagerRuns() const;
    // The test itself becomes the screen's system tray, one that docks nothing it is asked
    // to, as a broken or too busy tray would.
    bool ownSystemTray();

    // Moves the pointer to the point of the screen.
    void moveTo(QPoint at);
    // Moves the pointer to the point of the screen and clicks that button there.
    void click(QPoint at, int button = 1);
    // Presses and releases the key of that key symbol (X11 keysymdef.h).
    void key(quint32 keysym);
    // The same with the modifier key's symbol held down (XK_Control_L and so on).
    void key(quint32 keysym, quint32 modifier);
    // Holds the modifier key down, presses the first button at from and moves to to in
    // steps, both still held until letGo: a program that asks for the keys held when it
    // takes the press finds them so however late it takes it.
    void drag(QPoint from, QPoint to, quint32 modifier);
    void letGo(quint32 modifier);

private:
    // The client window inside a window manager's frame: the first below it with a title.
    xcb_window_t clientIn(xcb_window_t frame, QByteArray *title, int depth = 0) const;
    xcb_window_t markedClientIn(xcb_window_t window, int depth = 0) const;
    // The window's mapped children, bottom first, each with whether it is override-redirect.
    QList<QPair<xcb_window_t, bool>> mappedChildren(xcb_window_t window) const;
    QByteArray titleOf(xcb_window_t window) const;
    // A property of the window that names one window; 0 when it has none.
    xcb_window_t windowProperty(xcb_window_t window, xcb_atom_t property) const;
    void fake(quint8 type, quint8 detail, QPoint at = {});
    quint8 keycode(quint32 keysym) const;
    xcb_atom_t atom(const char *name) const;
    void tellWindowManager(xcb_window_t window, const char *message, quint32 first, quint32 second);

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_window_t m_tray = 0;
    quint8 m_xtest = 0;
    QByteArray m_startupText;
    QList<QByteArray> m_startupMessages;
};
