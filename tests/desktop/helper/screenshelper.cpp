// Run by the two-screen test on the xcb platform against an X server with two
// screens; its own checks decide its exit code.
#include <gtest/gtest.h>

#include <memory>

#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWindow>

#include <xcb/xcb.h>

#include "app/app.h"
#include "app/fakeappparts.h"
#include "app/scripteddialogs.h"
#include "browser/testpictures.h"
#include "desktop/deskcamrules.h"
#include "desktop/deskcams.h"
#include "desktop/deskwindow.h"
#include "desktop/setdeskcamdlg.h"
#include "fixtures/scriptedserver.h"
#include "shared/realeasyprefs.h"

namespace {

// Interns the atom with only_if_exists set to 0, so the server creates it if it is new; with no
// reply it gives XCB_ATOM_NONE, and the reply is released with free.
xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(xcb_intern_atom_reply(connection, cookie, nullptr),
                                                                    &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Reads _NET_WM_WINDOW_TYPE as 32-bit atoms, asking for up to 32 of them; with no reply the list
// is empty.
QList<xcb_atom_t> windowTypes(xcb_connection_t *connection, xcb_window_t window)
{
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, atom(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 0, 32);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &free);
    QList<xcb_atom_t> types;
    if (!reply)
        return types;
    const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    // The value length is in bytes, so 8 bytes give two atoms.
    for (int i = 0; i < xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t)); ++i)
        types.append(values[i]);
    return types;
}

xcb_window_t rootOf(xcb_connection_t *connection, xcb_window_t window)
{
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> reply(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &free);
    return reply ? reply->root : 0;
}

// Steps the setup's screen iterator forward by number: for 1 that is one step, to the second X
// screen. It gives 0 when there are fewer screens.
xcb_window_t rootOfScreen(xcb_connection_t *connection, int number)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < number && it.rem; ++i)
        xcb_screen_next(&it);
    return it.rem ? it.data->root : 0;
}

} // namespace

TEST(ScreensHelper, WebcamOnTheSecondMonitor)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QList<QScreen *> monitors = DeskCams::monitors();
    // The two X screens must show up in Qt as two separate monitors.
    ASSERT_EQ(monitors.size(), 2);

    // Prefs are reset here and again at the end, so no prefs from this test reach another.
    REALEasyPrefs::ResetForTests();
    REALEasyPrefs::InitPrefFile(QStringLiteral("Oculora Prefs."), QStringLiteral("Oculora"));
    FakeAppParts parts;
    App app{parts};
    app.registerApplication();
    QTemporaryDir folder;
    // The monitor webcams keep their monN.inf and monN.jpg files in this temporary folder, which
    // the restore below reads.
    app.monitorsFolder = folder.path();
    Fixtures::ScriptedServer server;
    // Every request gets a red 200×100 JPEG; that size is the one passed to the placement check
    // below.
    server.setDefaultReply(Fixtures::Reply::ok(jpegOf(Qt::red, {200, 100})));
    ASSERT_TRUE(server.listenLocal());

    ScriptedDialogs dialogs;
    // The scripted dialog checks that of the five monitor buttons only the first two are enabled,
    // one per screen. It then picks the second monitor, clicks autoPos and posBut1, and closes
    // with PushButton1.
    dialogs.then(ScriptedDialogs::fillAndPress(
        [](QDialog &d) {
            for (int i = 0; i < 5; ++i) {
                auto *monitor = d.findChild<QToolButton *>(QStringLiteral("monBut%1").arg(i));
                ASSERT_NE(monitor, nullptr);
                // The failure message numbers the buttons from 1.
                EXPECT_EQ(monitor->isEnabled(), i < 2) << "button " << i + 1;
            }
            d.findChild<QToolButton *>(QStringLiteral("monBut1"))->click();
            d.findChild<QCheckBox *>(QStringLiteral("autoPos"))->click();
            d.findChild<QToolButton *>(QStringLiteral("posBut1"))->click();
        },
        QStringLiteral("PushButton1")));
    QImage shown(10, 10, QImage::Format_RGB32);
    shown.fill(Qt::red);
    SetDeskCamDlg::SetupDlg(shown, server.url("/cam.jpg"), 8);
    // After the dialog there must be exactly one desk webcam.
    ASSERT_EQ(app.DeskCams.size(), 1);
    deskWindow *window = app.DeskCams.first();
    // Monitor numbers count from zero, so 1 is the second screen.
    EXPECT_EQ(window->monitor, 1);
    ASSERT_TRUE(Fixtures::waitUntil([window] { return window->isVisible(); }, 10000));
    ASSERT_NE(window->windowHandle(), nullptr);
    EXPECT_EQ(window->windowHandle()->screen(), monitors.at(1));
    // The window must match the "cntr" placement on the second monitor for the 200×100 picture.
    EXPECT_EQ(window->geometry(),
              DeskCamRules::placement(QStringLiteral("cntr"), monitors.at(1)->geometry(), {200, 100}, {}));

    // These checks go down to the X server itself. The window's root must be the second X screen's
    // root, and its type must include the desktop type.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_connection_t *connection = x11->connection();
    const auto xWindow = xcb_window_t(window->winId());
    EXPECT_EQ(rootOf(connection, xWindow), rootOfScreen(connection, 1));
    EXPECT_TRUE(windowTypes(connection, xWindow).contains(atom(connection, "_NET_WM_WINDOW_TYPE_DESKTOP")));

    delete window;

    // A webcam restored on the first monitor, from its files alone.
    QFile settings(folder.filePath(QStringLiteral("mon0.inf")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    // The settings and picture are written by hand, so the restore starts from these files alone.
    settings.write("\n8\nfill\n");
    settings.close();
    QFile kept(folder.filePath(QStringLiteral("mon0.jpg")));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write(jpegOf(Qt::blue, {100, 80}));
    kept.close();
    // Any mon1.inf is removed, which leaves monitor 0's files as the ones RestoreMonitors finds.
    QFile::remove(folder.filePath(QStringLiteral("mon1.inf")));
    DeskCams::RestoreMonitors();
    ASSERT_EQ(app.DeskCams.size(), 1);
    window = app.DeskCams.first();
    // Shown once the kept picture is read, off the GUI thread.
    ASSERT_TRUE(Fixtures::waitUntil([window] { return window->isVisible(); }, 30000));
    EXPECT_EQ(window->windowHandle()->screen(), monitors.at(0));
    // The window must cover the whole of the first monitor.
    EXPECT_EQ(window->geometry(), monitors.at(0)->geometry());
    // The same X-level checks as above, now against the first X screen.
    EXPECT_EQ(rootOf(connection, xcb_window_t(window->winId())), rootOfScreen(connection, 0));
    EXPECT_TRUE(windowTypes(connection, xcb_window_t(window->winId()))
                    .contains(atom(connection, "_NET_WM_WINDOW_TYPE_DESKTOP")));
    delete window;
    REALEasyPrefs::ResetForTests();
}
