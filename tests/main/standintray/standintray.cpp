// A small system tray of the test's own, as a panel that starts or ends while the
// program runs would be: it takes the screen's system-tray selection, tells the clients
// that wait for a tray, and embeds every icon it is asked to dock (XEMBED), side by side
// in a strip in the bottom-right corner of the screen. Told "let go" on its input, it
// gives back the icons it holds, as a tray that hides them does, and runs on. Ended, it
// leaves with its windows, and the X server gives the icons back to the root window.
// Started with "hide as it docks", it presses Control+I as it tells the first icon it is
// embedded: the key reaches the icon's program before the news that its icon is mapped,
// as a key the user presses the moment the icon shows. Exits 1 when it cannot be
// the tray.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include "xdisplay.h"

namespace {

constexpr int kIconSize = 22;
constexpr int kSlots = 6;
constexpr uint32_t kRequestDock = 0;       // SYSTEM_TRAY_REQUEST_DOCK
constexpr uint32_t kEmbeddedNotify = 0;    // XEMBED_EMBEDDED_NOTIFY
constexpr uint32_t kKeyI = 0x69;           // XK_i
constexpr uint32_t kKeyControl = 0xffe3;   // XK_Control_L

xcb_atom_t atom(xcb_connection_t *connection, const std::string &name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.c_str()), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

void send(xcb_connection_t *connection, xcb_window_t to, uint32_t mask, xcb_window_t window, xcb_atom_t type,
          uint32_t first, uint32_t second, uint32_t third, uint32_t fourth, uint32_t fifth)
{
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    message.data.data32[0] = first;
    message.data.data32[1] = second;
    message.data.data32[2] = third;
    message.data.data32[3] = fourth;
    message.data.data32[4] = fifth;
    xcb_send_event(connection, 0, to, mask, reinterpret_cast<const char *>(&message));
}

} // namespace

int main(int argc, char **argv)
{
    const bool hideAsItDocks = argc > 1 && std::strcmp(argv[1], "hide as it docks") == 0;
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "stand-in tray: no X display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_screen_t *screen = screens.data;

    // A strip above every window (no window manager places it), where a panel's tray is.
    const xcb_window_t tray = xcb_generate_id(connection);
    const int width = kSlots * (kIconSize + 2) + 2;
    const int height = kIconSize + 4;
    const uint32_t values[] = {screen->white_pixel, 1};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, tray, screen->root, int16_t(screen->width_in_pixels - width),
                      int16_t(screen->height_in_pixels - height), uint16_t(width), uint16_t(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection, tray);

    const xcb_atom_t selection = atom(connection, "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
    const xcb_atom_t opcode = atom(connection, "_NET_SYSTEM_TRAY_OPCODE");
    const xcb_atom_t xembed = atom(connection, "_XEMBED");
    xcb_set_selection_owner(connection, tray, selection, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = owner && owner->owner == tray;
    std::free(owner);
    if (!owned) {
        std::fprintf(stderr, "stand-in tray: another tray holds the selection\n");
        return 1;
    }
    // As a tray tells the clients that wait for one.
    send(connection, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, screen->root, atom(connection, "MANAGER"),
         XCB_CURRENT_TIME, selection, tray, 0, 0);
    xcb_flush(connection);

    const quint8 controlKey = hideAsItDocks ? XTest::keycode(connection, kKeyControl) : 0;
    const quint8 iKey = hideAsItDocks ? XTest::keycode(connection, kKeyI) : 0;
    if (hideAsItDocks && (!controlKey || !iKey)) {
        std::fprintf(stderr, "stand-in tray: no keys to press\n");
        return 1;
    }
    std::vector<xcb_window_t> icons;
    int docked = 0;
    std::string input;
    bool reading = true;
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_SELECTION_CLEAR) {
                std::free(event);
                xcb_disconnect(connection);
                return 0;
            }
            if (type == XCB_CLIENT_MESSAGE) {
                const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
                if (message->type == opcode && message->data.data32[1] == kRequestDock) {
                    const xcb_window_t icon = message->data.data32[2];
                    const int slot = docked++ % kSlots;
                    // Back on the root window, not gone, should the tray go before the icon.
                    xcb_change_save_set(connection, XCB_SET_MODE_INSERT, icon);
                    xcb_reparent_window(connection, icon, tray, int16_t(2 + slot * (kIconSize + 2)), 2);
                    const uint32_t size[] = {kIconSize, kIconSize};
                    xcb_configure_window(connection, icon, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
                    // The icon maps itself once told it is embedded (Qt's does): once it shows,
                    // nothing of its docking is still under way.
                    const bool pressHide = hideAsItDocks && icons.empty();
                    if (pressHide)
                        XTest::sendFakeInput(connection, XCB_KEY_PRESS, controlKey);
                    send(connection, icon, XCB_EVENT_MASK_NO_EVENT, icon, xembed, XCB_CURRENT_TIME, kEmbeddedNotify,
                         0, tray, 0);
                    if (pressHide) {
                        // On the same connection, in one go: the server takes the keys
                        // right after queuing the message, before the program can answer it.
                        XTest::sendFakeInput(connection, XCB_KEY_PRESS, iKey);
                        XTest::sendFakeInput(connection, XCB_KEY_RELEASE, iKey);
                        XTest::sendFakeInput(connection, XCB_KEY_RELEASE, controlKey);
                    }
                    icons.push_back(icon);
                }
            }
            std::free(event);
        }
        xcb_flush(connection);
        if (xcb_connection_has_error(connection))
            return 1;
        pollfd watched[] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {reading ? 0 : -1, POLLIN, 0}};
        if (poll(watched, 2, -1) < 0)
            continue;
        if (watched[1].revents != 0) {
            char bytes[64];
            const ssize_t got = read(0, bytes, sizeof bytes);
            if (got <= 0) {
                reading = false;
                continue;
            }
            input.append(bytes, size_t(got));
            for (size_t end; (end = input.find('\n')) != std::string::npos; input.erase(0, end + 1)) {
                if (input.compare(0, end, "let go") != 0)
                    continue;
                // As the XEMBED embedder withdraws a client: unmapped, back on the root window.
                for (const xcb_window_t icon : icons) {
                    xcb_unmap_window(connection, icon);
                    xcb_reparent_window(connection, icon, screen->root, 0, 0);
                    xcb_change_save_set(connection, XCB_SET_MODE_DELETE, icon);
                }
                icons.clear();
            }
        }
    }
}
