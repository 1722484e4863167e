/*
 * Implements the test's own X client over xcb: the constructor opens one connection, takes the
 * root of the first screen listed in the setup, and records XTEST's major opcode. The query
 * methods read the window tree, properties, images and focus. The input methods send XTEST
 * FakeInput requests. windows() walks the root's viewable children and, for window manager frames,
 * swaps in the client window found inside; window() and popups() filter that list. Input and
 * window manager requests end with a GetInputFocus round trip, so the server has handled them
 * before the caller goes on. startupMessages() only sees what arrives after watchStartupMessages()
 * has selected PropertyChange on the root, and it keeps unfinished text between calls in
 * m_startupText.
 */
#include "xdisplay.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include <sys/uio.h>
#include <xcb/xcbext.h>

namespace {

// Owns an xcb reply. xcb allocates replies with malloc and the caller must free them, so the
// deleter is std::free and runs on every early return as well.
template<typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// A failed request gives a null reply and so an empty Reply, which every caller tests before it
// reads a field.
template<typename T>
Reply<T> reply(T *value)
{
    return Reply<T>(value, std::free);
}

// The one XTEST request the test sends, laid out as the protocol has it.
struct FakeInputRequest
{
    // The first four bytes stay zero here: xcb_send_request, called without the raw flag, writes
    // the major opcode, the minor opcode and the length itself (36 bytes, so 9 units of four).
    quint8 majorOpcode;
    quint8 minorOpcode;
    quint16 length;
    quint8 type;
    quint8 detail;
    quint8 pad0[2];
    quint32 time;
    xcb_window_t root;
    quint8 pad1[8];
    qint16 rootX;
    qint16 rootY;
    quint8 pad2[7];
    quint8 deviceid;
};
// The fields must add up to the protocol's 36 bytes with no compiler padding: 4 of header, 1+1+2,
// 4 of time, 4 of root, 8 of pad, 2+2, 7 of pad and 1. Each field also falls on its natural
// alignment (time at 8, root at 12, rootX at 24), so any added padding fails the build here.
static_assert(sizeof(FakeInputRequest) == 36);

// Sent as the request's opcode in the protocol description below.
constexpr quint8 kFakeInput = 2;
// xcb fills in an id inside this object the first time it is used. The constructor and
// sendFakeInput look XTEST up through the same object, and the request is sent through it too.
xcb_extension_t g_xtest = {"XTEST", 0};

} // namespace

// xcb_connect returns a connection object even when it fails, marked with an error, which is why
// connected() tests the error as well as the pointer.
XDisplay::XDisplay(const QString &display)
    : m_connection(xcb_connect(display.toLocal8Bit().constData(), nullptr))
{
    if (!connected())
        return;
    // The screen number is not asked for (nullptr above), so the root is always that of the first
    // screen in the setup.
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    // Blocks until the server answers QueryExtension; null when that request fails.
    const xcb_query_extension_reply_t *xtest = xcb_get_extension_data(m_connection, &g_xtest);
    // m_xtest stays 0 without XTEST, and canType() and each input method test that.
    if (xtest && xtest->present)
        m_xtest = xtest->major_opcode;
}

XDisplay::~XDisplay()
{
    // Frees the connection with every reply and event still queued on it.
    xcb_disconnect(m_connection);
}

bool XDisplay::connected() const
{
    return m_connection && !xcb_connection_has_error(m_connection);
}

QList<QPair<QSize, bool>> XDisplay::icons(xcb_window_t window) const
{
    QList<QPair<QSize, bool>> found;
    // Interns with only-if-exists set, so no atom is created; 12 is the length of the name. When
    // no client has ever interned it, the answer is NONE and the list is empty.
    auto atom =
        reply(xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 1, 12, "_NET_WM_ICON"), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return found;
    // Asks for up to 1 << 20 32-bit units, so any ordinary set of icons arrives whole.
    auto icon = reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 1 << 20), nullptr));
    if (!icon || icon->format != 32)
        return found;
    // width, height, then width x height ARGB pixels, for each icon.
    const auto *values = static_cast<const quint32 *>(xcb_get_property_value(icon.get()));
    // The value length is in bytes, so dividing by 4 gives the number of 32-bit values. For
    // example, one 2x2 icon is 2 + 4 = 6 values, or 24 bytes.
    const qsizetype count = xcb_get_property_value_length(icon.get()) / 4;
    // Each pass reads one icon. With the values {2, 2, p0..p3, 1, 1, q0}, the first pass reads a
    // 2x2 icon and moves at to 6, the second reads a 1x1 icon and moves at to 9, which equals
    // count, and the loop ends.
    for (qsizetype at = 0; at + 2 <= count;) {
        const QSize size(int(values[at]), int(values[at + 1]));
        const qsizetype pixels = qsizetype(size.width()) * size.height();
        // A last icon that claims more pixels than remain ends the walk, so no read goes past the
        // property's end.
        if (at + 2 + pixels > count)
            break;
        bool shows = false;
        // A pixel shows when its alpha, the top byte of ARGB, is nonzero; the scan stops at the
        // first such pixel.
        for (qsizetype i = 0; i < pixels && !shows; ++i)
            shows = (values[at + 2 + i] >> 24) != 0;
        found << qMakePair(size, shows);
        at += 2 + pixels;
    }
    return found;
}

QImage XDisplay::grab(const QRect &area) const
{
    if (!connected() || area.isEmpty())
        return {};
    // The plane mask ~0u asks for all planes. The area's position and size go to the protocol as
    // 16-bit values.
    auto image = reply(xcb_get_image_reply(
        m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, qint16(area.x()), qint16(area.y()),
                      quint16(area.width()), quint16(area.height()), ~0u),
        nullptr));
    // Four bytes a pixel, as a screen of 24 bits keeps them: blue, green, red, unused.
    if (!image || image->depth != 24
        || xcb_get_image_data_length(image.get()) < area.width() * area.height() * 4)
        return {};
    // The QImage only points into the reply's buffer, so copy() must come before the reply is
    // freed at return. For example, a 10x2 area has a stride of 40 and needs at least 80 bytes,
    // which the length check above ensures.
    return QImage(xcb_get_image_data(image.get()), area.width(), area.height(), area.width() * 4,
                  QImage::Format_RGB32)
        .copy();
}

QByteArray XDisplay::titleOf(xcb_window_t window) const
{
    // WM_NAME of any type, up to 256 units (1024 bytes), returned as raw bytes; a window without
    // it gives an empty array.
    auto name = reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
        nullptr));
    if (!name)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(name.get())),
                      xcb_get_property_value_length(name.get()));
}

xcb_window_t XDisplay::clientIn(xcb_window_t frame, QByteArray *title, int depth) const
{
    // Every direct child is tried for a title before any is descended into. On success *title
    // holds the found child's title. Windows down to four levels below the frame are reached,
    // because the call at depth 4 returns before looking.
    auto tree = reply(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, frame), nullptr));
    if (!tree || depth > 3)
        return 0;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        *title = titleOf(children[i]);
        if (!title->isEmpty())
            return children[i];
    }
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (const xcb_window_t client = clientIn(children[i], title, depth + 1))
            return client;
    }
    return 0;
}

xcb_window_t XDisplay::markedClientIn(xcb_window_t window, int depth) const
{
    // Depth-first: each child is tested for WM_STATE before its own subtree is searched, so the
    // first marked window in stacking order wins.
    auto tree = reply(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
    if (!tree || depth > 3)
        return 0;
    const xcb_atom_t state = atom("WM_STATE");
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        auto marked = reply(xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, children[i], state, XCB_ATOM_ANY, 0, 1), nullptr));
        if (marked && marked->type != XCB_ATOM_NONE)
            return children[i];
        if (const xcb_window_t client = markedClientIn(children[i], depth + 1))
            return client;
    }
    return 0;
}

QList<QPair<xcb_window_t, bool>> XDisplay::mappedChildren(xcb_window_t window) const
{
    QList<QPair<xcb_window_t, bool>> found;
    // QueryTree lists the children in stacking order, bottom first. Only VIEWABLE children are
    // kept, meaning mapped with all their ancestors mapped.
    auto tree = reply(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
    if (!tree)
        return found;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        auto attributes = reply(xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr));
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            found.append({children[i], bool(attributes->override_redirect)});
    }
    return found;
}

QList<XDisplay::Window> XDisplay::windows() const
{
    QList<Window> found;
    if (!connected())
        return found;
    for (const auto &[child, overrideRedirect] : mappedChildren(m_root)) {
        // Geometry is relative to the parent, here the root, so frame and geometry come out in
        // screen coordinates.
        auto geometry = reply(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, child), nullptr));
        Window window;
        window.id = child;
        if (geometry) {
            const int border = geometry->border_width;
            // The border lies on both sides. For example, a 100x50 window at (10, 20) with a
            // border of 2 gives the frame (10, 20, 104, 54) and the geometry (12, 22, 100, 50).
            window.frame = QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
            window.geometry = QRect(geometry->x + border, geometry->y + border, geometry->width, geometry->height);
        }
        window.title = titleOf(child);
        window.popup = overrideRedirect;
        // A window manager's frame: the program's window is inside it, the one the window
        // manager marked (WM_STATE). Some (icewm) name the parts of their frames too, and
        // make the frames themselves override-redirect.
        const xcb_window_t marked = markedClientIn(child);
        if (marked) {
            window.title = titleOf(marked);
            window.popup = false;
        }
        // The search goes inside only for a marked client, or for an untitled window that is not
        // override-redirect. Titled windows and popups keep their own id, title and geometry.
        if (marked || (window.title.isEmpty() && !window.popup)) {
            // When no window is marked, clientIn also writes the found client's title into
            // window.title.
            if (const xcb_window_t client = marked ? marked : clientIn(child, &window.title)) {
                window.id = client;
                auto inside = reply(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, client), nullptr));
                // The client's geometry position is relative to its frame, so its origin is
                // translated to the root. The frame rectangle stays that of the top-level window.
                auto at = reply(xcb_translate_coordinates_reply(
                    m_connection, xcb_translate_coordinates(m_connection, client, m_root, 0, 0), nullptr));
                if (inside && at)
                    window.geometry = QRect(at->dst_x, at->dst_y, inside->width, inside->height);
            }
        }
        found << window;
    }
    return found;
}

XDisplay::Window XDisplay::window(const QByteArray &title) const
{
    // The first match in bottom-first order wins. An empty title matches any window that is not a
    // popup, and no match returns a Window whose id is 0.
    for (const Window &window : windows()) {
        if (!window.popup && window.title.startsWith(title))
            return window;
    }
    return {};
}

QList<XDisplay::Window> XDisplay::popups() const
{
    QList<Window> found;
    // Qt keeps small windows of its own mapped out of sight; a menu has a size.
    for (const Window &window : windows()) {
        // Both sides must be larger than 8, so an 8x8 or a 1x1 window is left out.
        if (window.popup && window.geometry.width() > 8 && window.geometry.height() > 8)
            found << window;
    }
    return found;
}

bool XTest::sendFakeInput(xcb_connection_t *connection, quint8 type, quint8 detail, xcb_window_t root, QPoint at)
{
    // Looked up on the connection that was passed in, which need not be an XDisplay's own.
    const xcb_query_extension_reply_t *xtest = xcb_get_extension_data(connection, &g_xtest);
    if (!xtest || !xtest->present)
        return false;
    // Zero-initialised: the header, the time and all the pads stay zero.
    FakeInputRequest request = {};
    request.type = type;
    request.detail = detail;
    request.root = root;
    // The protocol fields are 16-bit, so the coordinates are truncated: qint16(70000) is 4464.
    request.rootX = qint16(at.x());
    request.rootY = qint16(at.y());
    // xcb takes the two parts before the request's own for itself.
    iovec parts[4] = {{}, {}, {&request, sizeof request}, {nullptr, 0}};
    // The count of 2 covers the request part and the empty part after it. isvoid 1 marks a request
    // without a reply, so nothing is waited for.
    const xcb_protocol_request_t protocol = {2, &g_xtest, kFakeInput, 1};
    // Flags 0: the request is only queued, not flushed. The round trip in fake() flushes it.
    xcb_send_request(connection, 0, parts + 2, &protocol);
    return true;
}

quint8 XTest::keycode(xcb_connection_t *connection, quint32 keysym)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    // The keyboard's whole range. For example, min 8 and max 255 give 248 keycodes, all fetched in
    // one request.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_keyboard_mapping_reply(connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, quint8(count)),
                                       nullptr),
        &std::free);
    if (!mapping)
        return 0;
    const xcb_keysym_t *symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
    // Every column (shift level) of every keycode is searched, and the lowest keycode holding the
    // keysym is returned.
    for (int code = 0; code < count; ++code) {
        for (int column = 0; column < mapping->keysyms_per_keycode; ++column) {
            // The table is row-major, keysyms_per_keycode wide. With 4 per keycode, code 2 and
            // column 1 read index 9.
            if (symbols[code * mapping->keysyms_per_keycode + column] == keysym)
                return quint8(setup->min_keycode + code);
        }
    }
    return 0;
}

void XDisplay::fake(quint8 type, quint8 detail, QPoint at)
{
    // Only motion carries the root and a position. Presses and releases go out with root none and
    // at left at (0, 0).
    XTest::sendFakeInput(m_connection, type, detail, type == XCB_MOTION_NOTIFY ? m_root : XCB_NONE, at);
    // A round trip: the server has taken the input before the next step.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void XDisplay::moveTo(QPoint at)
{
    // Without XTEST, nothing happens and nothing reports it.
    if (m_xtest)
        fake(XCB_MOTION_NOTIFY, 0, at);
}

void XDisplay::click(QPoint at, int button)
{
    if (!m_xtest)
        return;
    fake(XCB_MOTION_NOTIFY, 0, at);
    // The press and release carry no position, so they happen where the motion just left the
    // pointer.
    fake(XCB_BUTTON_PRESS, quint8(button));
    fake(XCB_BUTTON_RELEASE, quint8(button));
}

quint8 XDisplay::keycode(quint32 keysym) const
{
    return XTest::keycode(m_connection, keysym);
}

void XDisplay::key(quint32 keysym)
{
    // The keycode is looked up first, so a keysym that no key types sends nothing, even with
    // XTEST.
    const quint8 code = keycode(keysym);
    if (!m_xtest || !code)
        return;
    fake(XCB_KEY_PRESS, code);
    fake(XCB_KEY_RELEASE, code);
}

void XDisplay::key(quint32 keysym, quint32 modifier)
{
    const quint8 held = keycode(modifier);
    if (!m_xtest || !held)
        return;
    // The modifier's press and release bracket the key's whole press and release. When the keysym
    // has no key, the modifier is still pressed and released.
    fake(XCB_KEY_PRESS, held);
    key(keysym);
    fake(XCB_KEY_RELEASE, held);
}

void XDisplay::drag(QPoint from, QPoint to, quint32 modifier)
{
    const quint8 held = keycode(modifier);
    if (!m_xtest || !held)
        return;
    fake(XCB_KEY_PRESS, held);
    // The pointer moves to from before the press, so the press lands there. Button 1 and the
    // modifier stay down when this returns.
    fake(XCB_MOTION_NOTIFY, 0, from);
    fake(XCB_BUTTON_PRESS, 1);
    constexpr int kSteps = 8;
    // Linear steps whose last one lands exactly on to. For example, from (0, 0) to (80, 40) passes
    // (10, 5), then (20, 10), and so on.
    for (int step = 1; step <= kSteps; ++step)
        fake(XCB_MOTION_NOTIFY, 0, from + (to - from) * step / kSteps);
}

void XDisplay::letGo(quint32 modifier)
{
    const quint8 held = keycode(modifier);
    if (!m_xtest || !held)
        return;
    // Releases in the reverse order of drag: the button first, then the modifier.
    fake(XCB_BUTTON_RELEASE, 1);
    fake(XCB_KEY_RELEASE, held);
}

xcb_atom_t XDisplay::atom(const char *name) const
{
    // only-if-exists is 0, so the server creates a missing atom; NONE comes back only when the
    // reply fails. Each call is a round trip.
    auto found = reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, quint16(std::strlen(name)), name), nullptr));
    return found ? found->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QByteArray XDisplay::textProperty(xcb_window_t window, const char *name) const
{
    // Up to 1024 units (4096 bytes). Only format 8 is accepted, so a 16- or 32-bit property reads
    // as empty.
    auto value = reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr));
    if (!value || value->format != 8)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(value.get())),
                      xcb_get_property_value_length(value.get()));
}

void XDisplay::tellWindowManager(xcb_window_t window, const char *message, quint32 first, quint32 second)
{
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(message);
    event.data.data32[0] = first;
    event.data.data32[1] = second;
    // Sent to the root with both substructure masks, so a window manager, which selects
    // SubstructureRedirect on the root, receives it. propagate is 0.
    xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void XDisplay::moveByWindowManager(xcb_window_t window, QPoint to)
{
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("_NET_MOVERESIZE_WINDOW");
    // The window's own gravity, x and y given, asked by a pager (the user's hand).
    event.data.data32[0] = (1u << 8) | (1u << 9) | (2u << 12);
    // Negative coordinates go out in two's complement: -5 becomes 0xFFFFFFFB.
    event.data.data32[1] = quint32(to.x());
    event.data.data32[2] = quint32(to.y());
    xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void XDisplay::minimize(xcb_window_t window)
{
    tellWindowManager(window, "WM_CHANGE_STATE", 3 /* IconicState */, 0);
}

xcb_window_t XDisplay::windowProperty(xcb_window_t window, xcb_atom_t property) const
{
    // Only type WINDOW is asked for, one 32-bit unit. A property of another type gives a value
    // length of 0, and so 0.
    auto value = reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!value || value->format != 32 || xcb_get_property_value_length(value.get()) < int(sizeof(xcb_window_t)))
        return 0;
    return *static_cast<const xcb_window_t *>(xcb_get_property_value(value.get()));
}

xcb_window_t XDisplay::activeWindow() const
{
    return windowProperty(m_root, atom("_NET_ACTIVE_WINDOW"));
}

xcb_window_t XDisplay::transientFor(xcb_window_t window) const
{
    return windowProperty(window, XCB_ATOM_WM_TRANSIENT_FOR);
}

xcb_window_t XDisplay::focus() const
{
    const auto focused = reply(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    // None (0) and PointerRoot (1) are not above XCB_INPUT_FOCUS_POINTER_ROOT, so they give 0, as
    // the root does.
    return focused && focused->focus != m_root && focused->focus > XCB_INPUT_FOCUS_POINTER_ROOT ? focused->focus : 0;
}

void XDisplay::closeAsWindowManager(xcb_window_t window)
{
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // An empty event mask delivers the event to the client that created the window, so the window
    // itself gets it with no window manager in between.
    xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void XDisplay::activate(xcb_window_t window)
{
    tellWindowManager(window, "_NET_ACTIVE_WINDOW", 2 /* from a pager */, XCB_CURRENT_TIME);
}

void XDisplay::closeByWindowManager(xcb_window_t window)
{
    tellWindowManager(window, "_NET_CLOSE_WINDOW", XCB_CURRENT_TIME, 2 /* from a pager */);
}

void XDisplay::watchStartupMessages()
{
    const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Sets this connection's event mask on the root to PropertyChange alone, replacing whatever it
    // had selected before. The round trip puts the selection in force before this returns.
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

QList<QByteArray> XDisplay::startupMessages()
{
    const xcb_atom_t begin = atom("_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom("_NET_STARTUP_INFO");
    // Drains every queued event without blocking. Events other than client messages are freed and
    // dropped.
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        // Masking with 0x7f clears the bit that marks an event delivered by SendEvent, which is
        // how these messages arrive.
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
            // BEGIN starts a new message and discards any unfinished text.
            if (message->type == begin)
                m_startupText.clear();
            if (message->type == begin || message->type == more) {
                // Each event carries 20 bytes, and text builds up across events until a zero byte.
                // For example, 30 bytes of text arrive as 20 bytes in one event, then 10 bytes and
                // the zero in the next. Bytes after the zero in the same event are ignored.
                for (quint8 byte : message->data.data8) {
                    if (byte == 0) {
                        m_startupMessages << m_startupText;
                        m_startupText.clear();
                        break;
                    }
                    m_startupText.append(char(byte));
                }
            }
        }
        std::free(event);
    }
    // The list grows from call to call and is never cleared, so each call returns every message so
    // far.
    return m_startupMessages;
}

bool XDisplay::windowManagerRuns() const
{
    // Its check window names itself: one left by a window manager that has ended is gone.
    const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
    const xcb_window_t window = windowProperty(m_root, check);
    // A window manager that has ended leaves a property that points at a window which no longer
    // exists, or whose own property no longer names itself, so the check fails.
    return window != 0 && windowProperty(window, check) == window;
}

bool XDisplay::hasSystemTray() const
{
    // Asks who owns the tray selection of screen 0 only.
    auto owner = reply(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, atom("_NET_SYSTEM_TRAY_S0")), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

QList<QRect> XDisplay::trayIcons() const
{
    QList<QRect> found;
    const xcb_atom_t embedded = atom("_XEMBED_INFO");
    const xcb_atom_t managed = atom("WM_STATE");
    // Every window that shows (mapped, its parents too), each only as far as the windows
    // around it let it show: an icon embedded in a tray has _XEMBED_INFO. So has every
    // window of Qt's, also one that a window manager frames (and gives WM_STATE): that one
    // is no icon.
    const std::function<void(xcb_window_t, QRect, int)> walk = [&](xcb_window_t window, QRect visible, int depth) {
        if (depth > 8)
            return;
        for (const auto &[child, overrideRedirect] : mappedChildren(window)) {
            auto geometry =
                reply(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, child), nullptr));
            auto at = reply(xcb_translate_coordinates_reply(
                m_connection, xcb_translate_coordinates(m_connection, child, m_root, 0, 0), nullptr));
            if (!geometry || !at)
                continue;
            // For example, a 20x20 child at (90, 0) inside a visible area of (0, 0, 100, 100)
            // gives (90, 0, 10, 20).
            const QRect area = QRect(at->dst_x, at->dst_y, geometry->width, geometry->height).intersected(visible);
            auto info = reply(xcb_get_property_reply(
                m_connection, xcb_get_property(m_connection, 0, child, embedded, XCB_ATOM_ANY, 0, 2), nullptr));
            // Depth 0 is the root's own children, so a top-level window with _XEMBED_INFO is never
            // listed; the walk goes on inside it instead.
            if (depth > 0 && info && info->type != XCB_ATOM_NONE) {
                auto state = reply(xcb_get_property_reply(
                    m_connection, xcb_get_property(m_connection, 0, child, managed, XCB_ATOM_ANY, 0, 1), nullptr));
                // A clipped-away icon is not listed, and the continue below keeps the walk out of
                // it either way.
                if (!area.isEmpty() && (!state || state->type == XCB_ATOM_NONE))
                    found << area;
                continue;
            }
            walk(child, area, depth + 1);
        }
    };
    auto geometry = reply(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_root), nullptr));
    // The root's size is the starting clip; without it, nothing is walked and the list is empty.
    if (geometry)
        walk(m_root, QRect(0, 0, geometry->width, geometry->height), 0);
    return found;
}

bool XDisplay::ownSystemTray()
{
    m_tray = xcb_generate_id(m_connection);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    // A 1x1 window at (-10, -10) that is never mapped, made only to own the selection. m_tray
    // keeps its id.
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_tray, m_root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S0");
    xcb_set_selection_owner(m_connection, m_tray, selection, XCB_CURRENT_TIME);
    // As a tray tells the clients that wait for one.
    xcb_client_message_event_t manager {};
    manager.response_type = XCB_CLIENT_MESSAGE;
    manager.format = 32;
    manager.window = m_root;
    manager.type = atom("MANAGER");
    manager.data.data32[0] = XCB_CURRENT_TIME;
    manager.data.data32[1] = selection;
    manager.data.data32[2] = m_tray;
    // Broadcast on the root with StructureNotify, the mask that clients waiting for a tray select
    // there.
    xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char *>(&manager));
    // A flush, not a round trip. hasSystemTray's reply comes after the server has handled these
    // requests, since a connection's requests are handled in order, so the result shows whether
    // the ownership took.
    xcb_flush(m_connection);
    return hasSystemTray();
}
