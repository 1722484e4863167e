/*
 * Marks the launcher's start-up notice as done for a window over X11. It sets the window's
 * _NET_STARTUP_ID property to the notice, and asks the window manager to activate the window at
 * the launcher's time when the notice carries one. It then sends the notice's "remove" message to
 * the root window as a run of client messages. It does nothing without a window, a notice, or an
 * X11 connection.
 */
#include "startupnotice.h"

#include <algorithm>
#include <cstring>

#include <QGuiApplication>
#include <QRegularExpression>
#include <QWidget>

#include <xcb/xcb.h>

#include "desktop/desktoplevel.h"

namespace StartupNotice {

namespace {

xcb_client_message_event_t message(xcb_window_t window, xcb_atom_t type)
{
    // Zero-initialised, so the bytes of a last piece past the text are zero.
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 8;
    event.window = window;
    event.type = type;
    return event;
}

// The launcher's time of the start, which the notice carries as "_TIME<n>".
uint32_t timeOf(const QByteArray &id)
{
    const QRegularExpressionMatch time =
        QRegularExpression(QStringLiteral("_TIME([0-9]+)$")).match(QString::fromLatin1(id));
    // A notice without a trailing "_TIME" and digits gives 0, which skips activation: "x_TIME1234"
    // gives 1234.
    return time.hasMatch() ? uint32_t(time.captured(1).toULongLong()) : 0;
}

} // namespace

void handTo(QWidget *window, const QByteArray &id)
{
    // A missing application or a platform other than X11 gives null here, and nothing is sent.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!window || id.isEmpty() || !x11 || !x11->connection())
        return;
    xcb_connection_t *connection = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto own = xcb_window_t(window->winId());

    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, own, DesktopLevel::internAtom(connection, "_NET_STARTUP_ID"),
                        DesktopLevel::internAtom(connection, "UTF8_STRING"), 8, uint32_t(id.size()), id.constData());
    if (const uint32_t time = timeOf(id)) {
        // Activation at the launcher's time, as the program asked for from the start.
        xcb_client_message_event_t activate = message(own, DesktopLevel::internAtom(connection, "_NET_ACTIVE_WINDOW"));
        activate.format = 32;
        activate.data.data32[0] = 1; // from an application
        activate.data.data32[1] = time;
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&activate));
    }

    // "remove: ID=…", with its terminating zero, in pieces of 20 bytes: the first one
    // begins the message.
    QByteArray quoted = id;
    // Backslashes are escaped before quotes, so the backslash added in front of a quote is not
    // doubled: a"b becomes a\"b.
    quoted.replace('\\', "\\\\").replace('"', "\\\"");
    const QByteArray text = "remove: ID=\"" + quoted + "\"" + '\0';
    const xcb_atom_t begin = DesktopLevel::internAtom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = DesktopLevel::internAtom(connection, "_NET_STARTUP_INFO");
    // A 45-byte text goes as pieces at 0, 20 and 40, and the last copies 5 bytes.
    for (qsizetype at = 0; at < text.size(); at += 20) {
        xcb_client_message_event_t piece = message(own, at == 0 ? begin : more);
        std::memcpy(piece.data.data8, text.constData() + at, size_t(std::min<qsizetype>(20, text.size() - at)));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char *>(&piece));
    }
    // Sends the queued requests to the X server before returning.
    xcb_flush(connection);
}

} // namespace StartupNotice
