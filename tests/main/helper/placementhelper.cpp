// Run by the placement test on the xcb platform against an X server whose screen is
// 1280x1024 in Qt's units (so larger in pixels on a scaled one), with no window manager
// or with one; its own checks decide its exit code.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFrame>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <xcb/xcb.h>

#include "app/aboutdlog.h"
#include "app/alerta.h"
#include "app/app.h"
#include "app/menubar.h"
#include "app/modalrun.h"
#include "app/prefsdlog.h"
#include "app/prefwindow.h"
#include "app/screenplacement.h"
#include "app/scripteddialogs.h"
#include "browser/explorerwin.h"
#include "browser/newcamdlog.h"
#include "browser/newfolddlog.h"
#include "shared/realeasyprefs.h"
#include "tearoff/tearoffwin.h"
#include "tearoff_tools/editstates.h"
#include "tearoff_tools/editteardlog.h"
#include "tearoff_tools/movsettingsdlog.h"
#include "tools/checkcamswin.h"
#include "tools/searchwin.h"
#include "webservice/icqdlog.h"
#include "webservice/votecam.h"

#include "main/programparts.h"
#include "runtime/dialogseam.h"
#include "xdisplay.h"

namespace {

// The program's launch as far as windows go: the application object over the real
// parts, and every window placed as it shows.
class PlacementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // The whole screen, in Qt's units: a task bar (icewm's) takes a strip of it from
        // the windows.
        ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1280, 1024))
            << "at a scale of " << QGuiApplication::primaryScreen()->devicePixelRatio();
        REALEasyPrefs::ResetForTests();
        REALEasyPrefs::InitPrefFile(QStringLiteral("Oculora Prefs."), QStringLiteral("Oculora"));
        m_app.registerApplication();
        m_app._ApplicationAddMenuHandlers();
        m_app.oculFolder = m_folder.path();
        m_app.userFolder = m_folder.path();
        m_app.wcFolder = m_folder.path();
        Utilidades::installWindowPlacement();
    }
    void TearDown() override
    {
        for (const QPointer<QWidget> &window : std::as_const(m_opened))
            delete window.data();
        delete ExplorerWin::instance();
        REALEasyPrefs::ResetForTests();
    }

    // A torn-off window where the user left it.
    TearOffWin *tornOffAt(const QRect &bounds)
    {
        auto *window = new TearOffWin;
        m_opened.append(window);
        window->setGeometry(bounds);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return window;
    }
    void opened(QWidget *window) { m_opened.append(window); }

    QTemporaryDir m_folder;
    ProgramParts m_parts;
    App m_app{m_parts};
    QList<QPointer<QWidget>> m_opened;
};

// The screen's free area in the X server's pixels, an odd pixel wider each way at a scale
// between whole numbers, where Qt rounds a window's place and size each to a pixel
// and its edge may land one pixel beyond where Qt counts it.
QRect freeAreaInPixels(const QWidget *window)
{
    const qreal scale = window->devicePixelRatio();
    const int rounding = scale == std::floor(scale) ? 0 : 1;
    const QRect available = window->screen()->availableGeometry();
    return QRect(available.topLeft() * scale, available.size() * scale)
        .adjusted(-rounding, -rounding, rounding, rounding);
}

// The frame of the window as the X server has it, inside the screen's free area, both
// in the X server's pixels. Qt's own copy of the frame, taken as the window manager was
// still framing the window, may be wrong on a scaled screen, though the window is not.
void expectWhollyOnScreen(QWidget *window, const char *name)
{
    ASSERT_NE(window, nullptr) << name;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << name;
    const XDisplay x(QString::fromLocal8Bit(qgetenv("DISPLAY")));
    ASSERT_TRUE(x.connected());
    const auto id = xcb_window_t(window->winId());
    const auto frame = [&x, id] {
        for (const XDisplay::Window &shown : x.windows()) {
            if (shown.id == id)
                return shown.frame;
        }
        return QRect();
    };
    const QRect area = freeAreaInPixels(window);
    // A window manager frames the window once it is on screen, and it is placed again then.
    EXPECT_TRUE(QTest::qWaitFor([&] { return area.contains(frame()); }, 10000))
        << name << ": " << frame().x() << "," << frame().y() << " " << frame().width() << "x" << frame().height();
}

TEST_F(PlacementTest, EveryWindowAndDialogOpensWhollyOnItsScreen)
{
    // Torn-off windows left at the screen's right edge, where their dialogs hang from.
    const QRect nearRight(1080, 100, 320, 240);
    const struct
    {
        const char *name;
        std::function<QWidget *()> open;
    } rows[] = {
        {"TornOffWindowPartlyOffTheCorner", [&] { return static_cast<QWidget *>(tornOffAt({1150, 900, 320, 240})); }},
        {"EditSheetOfAWindowAtTheRightEdge",
         [&] {
             auto *sheet = new EditTearDlog(tornOffAt(nearRight));
             opened(sheet);
             sheet->show();
             return sheet;
         }},
        {"MovieSettingsOfAWindowAtTheRightEdge",
         [&] {
             auto *dialog = new movSettingsDlog(tornOffAt(nearRight));
             opened(dialog);
             dialog->show();
             return dialog;
         }},
        {"AlertOfAWindowAtTheRightEdge",
         [&] {
             auto *alert = new Alerta(tornOffAt(nearRight));
             opened(alert);
             alert->show();
             return alert;
         }},
        {"CheckWebCams",
         [&] {
             // Where a window manager might put a new window of its height.
             CheckCamsWin::instance()->move(300, 614);
             CheckCamsWin::instance()->Show();
             opened(CheckCamsWin::instance());
             return static_cast<QWidget *>(CheckCamsWin::instance());
         }},
        {"SearchWindow",
         [&] {
             SearchWin *search = SearchWin::NewSearch();
             opened(search);
             return static_cast<QWidget *>(search);
         }},
        {"StatesEditorStoredOffTheCorner",
         [&] {
             REALEasyPrefs::SetPrefBounds(QStringLiteral("StatesWin"), QRect(1100, 900, 394, 400));
             editStates::instance()->Show();
             opened(editStates::instance());
             return static_cast<QWidget *>(editStates::instance());
         }},
        {"IcqDialogStoredOffTheCorner",
         [&] {
             REALEasyPrefs::SetPrefBounds(QStringLiteral("SendICQDlog"), QRect(1200, 1000, 351, 253));
             icqDlog *dialog = icqDlog::instance();
             opened(dialog);
             dialog->show();
             return static_cast<QWidget *>(dialog);
         }},
        {"BrowserStoredOffTheCorner",
         [&] {
             REALEasyPrefs::SetPrefBounds(QStringLiteral("WebCamWin"), QRect(900, 700, 951, 703));
             m_app.ShowBrowser();
             return static_cast<QWidget *>(ExplorerWin::instance());
         }},
        {"AboutBox",
         [&] {
             AboutDlog *about = AboutDlog::present();
             opened(about);
             return static_cast<QWidget *>(about);
         }},
        {"Preferences",
         [&] {
             PrefsDlog *prefs = PrefsDlog::instance();
             opened(prefs);
             prefs->show();
             return static_cast<QWidget *>(prefs);
         }},
    };
    for (const auto &row : rows)
        expectWhollyOnScreen(row.open(), row.name);
}

// The size hints' flags a window manager reads to tell whether a window chose its own
// place (USPosition, PPosition) or leaves it to the manager.
constexpr uint32_t kUserPosition = 1;
constexpr uint32_t kProgramPosition = 4;

uint32_t sizeHintFlags(xcb_connection_t *connection, xcb_window_t window)
{
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, window, XCB_ATOM_WM_NORMAL_HINTS,
                                                XCB_ATOM_WM_SIZE_HINTS, 0, 18),
                               nullptr),
        &free);
    if (!reply || xcb_get_property_value_length(reply.get()) < int(sizeof(uint32_t)))
        return 0;
    return *static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
}

// Windows ▸ Hide Oculora Browser and back (Ctrl+I twice) leave the browser where the
// user had moved it, and tell the window manager so, which would otherwise place it
// anew (at the top-left corner, with many).
TEST_F(PlacementTest, TheBrowserHiddenAndShownComesBackWhereItWas)
{
    // Something else on screen, so that the browser may hide.
    tornOffAt({900, 600, 320, 240});
    m_app.ShowBrowser();
    ExplorerWin *browser = ExplorerWin::instance();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(browser));

    // Moved by the user: the window manager moves the X window, the program only hears of it.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_connection_t *connection = x11->connection();
    const auto xWindow = xcb_window_t(browser->winId());
    const uint32_t place[] = {200, 150};
    xcb_configure_window(connection, xWindow, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    xcb_flush(connection);
    ASSERT_TRUE(QTest::qWaitFor([browser] { return browser->frameGeometry().topLeft() == QPoint(200, 150); }, 10000));
    const QRect before = browser->frameGeometry();

    for (int press = 0; press < 2; ++press) {
        Menu()->updateMenus();
        Menu()->choose(Menu()->item(QStringLiteral("ShowWebCams")));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(browser->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(browser));
    EXPECT_EQ(browser->frameGeometry(), before);
    EXPECT_NE(sizeHintFlags(connection, xWindow) & (kUserPosition | kProgramPosition), 0u);
}

// Whether a window manager runs on the display: it names its check window on the root.
bool windowManagerRuns(xcb_connection_t *connection)
{
    const QByteArray name("_NET_SUPPORTING_WM_CHECK");
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, name.size(), name.constData()), nullptr),
        &free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1),
                               nullptr),
        &free);
    return reply && xcb_get_property_value_length(reply.get()) >= int(sizeof(xcb_window_t));
}

// The dialogs and windows that come back where they were left, each opened anew as the
// program opens it (the modal ones modal, which a window manager may treat otherwise).
struct StoredPlaceCase
{
    const char *name;
    const char *key;
    std::function<QWidget *(QWidget *owner, const QString &library)> open;
};

// Opened and closed again and again, a window the user did not move keeps its stored
// place and opens where it was; moved away by the user, it stores where it was left and
// opens there next. Where it stands is the X server's word: a window manager
// may tell the program otherwise (icewm, of a modal dialog it has just framed). On a
// scaled screen the X server counts pixels and the program Qt's units; a place between
// two units comes back at the nearer one, which is as near as Qt places a window.
TEST_F(PlacementTest, WindowsOpenWhereTheyWereLeft)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    const bool managed = windowManagerRuns(x11->connection());
    XDisplay x(QString::fromLocal8Bit(qgetenv("DISPLAY")));
    ASSERT_TRUE(x.connected());
    const auto onScreen = [&x](const QWidget *window) {
        for (const XDisplay::Window &shown : x.windows()) {
            if (shown.id == xcb_window_t(window->winId()))
                return shown;
        }
        return XDisplay::Window();
    };
    const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    // The X server's pixels in Qt's units, on the one screen, rounded as Qt rounds them.
    const auto inUnits = [scale](QPoint pixels) { return pixels / scale; };
    // Within what one unit of Qt's spans: exactly, at a scale of 1.
    const auto withinAUnit = [scale](QPoint pixels, QPoint expected) {
        return std::abs(pixels.x() - expected.x()) < scale && std::abs(pixels.y() - expected.y()) < scale;
    };
    QWidget owner;
    owner.setGeometry(100, 120, 500, 400);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));

    const auto modal = [](QDialog *dialog) {
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
        return static_cast<QWidget *>(dialog);
    };
    const StoredPlaceCase rows[] = {
        {"NewFolder", "NewFolderDlog",
         [&](QWidget *parent, const QString &library) { return modal(new NewFoldDlog(library, parent)); }},
        {"AddWebCam", "NewCamDlog",
         [&](QWidget *parent, const QString &library) {
             return modal(new NewCamDlog(NewCamDlog::Context{library, 0, nullptr}, parent));
         }},
        {"IcqMessage", "SendICQDlog", [&](QWidget *, const QString &) { return modal(icqDlog::instance()); }},
        {"StatesEditor", "StatesWin",
         [](QWidget *, const QString &) {
             editStates::instance()->Show();
             return static_cast<QWidget *>(editStates::instance());
         }},
        {"CheckCams", "CheckWin",
         [](QWidget *, const QString &) {
             CheckCamsWin::instance()->Show();
             return static_cast<QWidget *>(CheckCamsWin::instance());
         }},
        {"NewSearch", "SearchWin",
         [](QWidget *, const QString &) { return static_cast<QWidget *>(SearchWin::NewSearch()); }},
        {"Preferences", "PrefsDlog",
         [&](QWidget *parent, const QString &) { return modal(PrefsDlog::instance(parent)); }},
    };
    const QPoint away(97, 61);
    for (const StoredPlaceCase &row : rows) {
        SCOPED_TRACE(row.name);
        const QString key = QLatin1String(row.key);
        REALEasyPrefs::DeletePref(key);
        QRect stored;
        QPoint shownAt;
        for (int opening = 0; opening < 5; ++opening) {
            SCOPED_TRACE(opening);
            QPointer<QWidget> window = row.open(&owner, m_folder.path());
            ASSERT_TRUE(window);
            // On screen, framed where a window manager frames it.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return window->windowHandle() && window->windowHandle()->isExposed()
                        && (!managed || onScreen(window).frame != onScreen(window).geometry);
                },
                20000));
            const XDisplay::Window opened = onScreen(window);
            if (opening > 0)
                EXPECT_TRUE(withinAUnit(opened.geometry.topLeft(), shownAt))
                    << "it opens at " << opened.geometry.x() << "," << opened.geometry.y() << ", elsewhere than "
                    << shownAt.x() << "," << shownAt.y() << " where it was left";
            shownAt = opened.geometry.topLeft();
            if (opening == 3 && managed) {
                // The user moves it away, through the window manager; the program hears
                // where it went.
                x.moveByWindowManager(opened.id, opened.geometry.topLeft() + away);
                // Gone the whole way, as the X server and the program have it.
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] {
                        const QPoint now = onScreen(window).geometry.topLeft();
                        return (now - shownAt).manhattanLength() > away.manhattanLength() / 2
                            && window->geometry().topLeft() == inUnits(now);
                    },
                    20000))
                    << "moved to " << onScreen(window).geometry.x() << "," << onScreen(window).geometry.y();
                shownAt = onScreen(window).geometry.topLeft();
            }
            const QRect left = window->geometry();
            window->close();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !window || !window->isVisible(); }, 20000));
            delete window.data();
            const QRect now = REALEasyPrefs::GetPrefBounds(key, {});
            if (opening == 3 && managed)
                EXPECT_EQ(now, left) << "the place it was left is not stored";
            else if (opening > 0)
                EXPECT_EQ(now, stored) << "the stored place moved";
            stored = now;
        }
    }
}

// Where a window of the program stands on the X server, frame and content, in its pixels;
// an empty one until it is mapped.
XDisplay::Window onTheServer(const XDisplay &x, const QWidget *window)
{
    for (const XDisplay::Window &shown : x.windows()) {
        if (shown.id == xcb_window_t(window->winId()))
            return shown;
    }
    return XDisplay::Window();
}

// A dialog with no place of its own opens centred over the window it belongs to, as a
// Linux dialog does, not where the window system would put a new window (the screen's
// top-left corner); one with a stored place opens there. The window it belongs to
// stands at 400,300, away from every corner. So do the tool windows chosen from a window,
// the first time, and the vote, a sheet of the browser; a second search window opened
// over the first does not cover it.
TEST_F(PlacementTest, ADialogWithNoPlaceOfItsOwnOpensOverItsWindow)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    const bool managed = windowManagerRuns(x11->connection());
    XDisplay x(QString::fromLocal8Bit(qgetenv("DISPLAY")));
    ASSERT_TRUE(x.connected());
    const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    QWidget owner;
    owner.setWindowTitle(QStringLiteral("Owner"));
    owner.setGeometry(400, 300, 500, 400);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    const auto framed = [&](const QWidget *window) {
        const XDisplay::Window shown = onTheServer(x, window);
        return shown.id != 0 && (!managed || shown.frame != shown.geometry);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return framed(&owner); }, 20000));

    const auto modal = [](QDialog *dialog) {
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
        return static_cast<QWidget *>(dialog);
    };
    // Chosen from the menus with the window in front, as the user chooses it there.
    const auto chooseIn = [](QWidget *window, const char *item) {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window)) << item;
        Menu()->updateMenus();
        Menu()->choose(Menu()->item(QLatin1String(item)));
    };
    // Its middle over the middle of the window, frames and all, as near as an odd pixel
    // and a title bar allow.
    const auto centredOver = [scale](const QRect &frame, const QRect &over) {
        const QPoint off = frame.center() - over.center();
        return std::abs(off.x()) <= 2 * scale && std::abs(off.y()) <= over.height() / 8;
    };
    const auto notCentred = [](const QRect &frame, const QRect &over) {
        return ::testing::Message() << "its frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                    << frame.height() << " is not centred over " << over.x() << "," << over.y()
                                    << " " << over.width() << "x" << over.height();
    };
    const QPoint storedAt(40, 600);
    const struct
    {
        const char *name;
        std::function<QWidget *()> open;
        // Where its content opens, in Qt's units; centred over the owner when none.
        std::optional<QPoint> at;
    } rows[] = {
        {"Preferences",
         [&] {
             REALEasyPrefs::DeletePref(QStringLiteral("PrefsDlog"));
             return modal(PrefsDlog::instance(&owner));
         },
         std::nullopt},
        {"Alert", [&] { return modal(new Alerta(&owner)); }, std::nullopt},
        {"NewFolderTheFirstTime",
         [&] {
             REALEasyPrefs::DeletePref(QStringLiteral("NewFolderDlog"));
             return modal(new NewFoldDlog(m_folder.path(), &owner));
         },
         std::nullopt},
        {"NewFolderWithAStoredPlace",
         [&] {
             REALEasyPrefs::SetPrefBounds(QStringLiteral("NewFolderDlog"), QRect(storedAt, QSize(350, 285)));
             return modal(new NewFoldDlog(m_folder.path(), &owner));
         },
         storedAt},
        {"CheckCamsTheFirstTime",
         [&] {
             REALEasyPrefs::DeletePref(QStringLiteral("CheckWin"));
             chooseIn(&owner, "EditCheckCams");
             return static_cast<QWidget *>(CheckCamsWin::instance());
         },
         std::nullopt},
        {"NewSearchTheFirstTime",
         [&] {
             REALEasyPrefs::DeletePref(QStringLiteral("SearchWin"));
             chooseIn(&owner, "EditSearchWebcam");
             return static_cast<QWidget *>(SearchWin::windows().value(0));
         },
         std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QPointer<QWidget> dialog = row.open();
        ASSERT_TRUE(dialog);
        opened(dialog);
        ASSERT_TRUE(QTest::qWaitFor([&] { return framed(dialog); }, 20000));
        // Placed again once framed, if at all: looked at once it stands where it should,
        // or when the wait for that runs out.
        (void)QTest::qWaitFor(
            [&] {
                const XDisplay::Window now = onTheServer(x, dialog);
                return row.at ? (now.geometry.topLeft() - *row.at * scale).manhattanLength() < 2 * scale
                              : centredOver(now.frame, onTheServer(x, &owner).frame);
            },
            5000);
        const XDisplay::Window shown = onTheServer(x, dialog);
        if (row.at) {
            const QPoint expected = *row.at * scale;
            EXPECT_LT((shown.geometry.topLeft() - expected).manhattanLength(), 2 * scale)
                << "it opens at " << shown.geometry.x() << "," << shown.geometry.y() << " for " << expected.x() << ","
                << expected.y();
        } else {
            const QRect over = onTheServer(x, &owner).frame;
            EXPECT_TRUE(centredOver(shown.frame, over)) << notCentred(shown.frame, over);
        }
        // Gone as its buttons take it away (an alert has no other way); a search window is
        // waited for until it is deleted, so that the next finds no other of its kind.
        if (auto *asked = qobject_cast<QDialog *>(dialog.data()))
            asked->done(QDialog::Rejected);
        else
            dialog->close();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !dialog
                       || (!dialog->isVisible() && !SearchWin::windows().contains(qobject_cast<SearchWin *>(dialog.data())));
            },
            20000));
    }

    // A second search window, chosen while the first is up, opens a step down and right
    // of it, whole on the screen, whether the first opened over the window or at the one
    // place stored for both.
    const struct
    {
        const char *name;
        std::optional<QPoint> stored;
    } searches[] = {{"SecondNewSearch", std::nullopt}, {"SecondNewSearchWithAStoredPlace", QPoint(150, 210)}};
    for (const auto &row : searches) {
        SCOPED_TRACE(row.name);
        if (row.stored)
            REALEasyPrefs::SetPrefBounds(QStringLiteral("SearchWin"), QRect(*row.stored, QSize(397, 313)));
        else
            REALEasyPrefs::DeletePref(QStringLiteral("SearchWin"));
        // The second is chosen once the first is on screen, framed by the window manager.
        chooseIn(&owner, "EditSearchWebcam");
        ASSERT_EQ(SearchWin::windows().size(), 1);
        opened(SearchWin::windows().at(0));
        ASSERT_TRUE(QTest::qWaitFor([&] { return framed(SearchWin::windows().at(0)); }, 20000));
        chooseIn(&owner, "EditSearchWebcam");
        const QList<SearchWin *> windows = SearchWin::windows();
        ASSERT_EQ(windows.size(), 2);
        opened(windows.at(1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return framed(windows.at(1)); }, 20000));
        (void)QTest::qWaitFor(
            [&] {
                const QPoint step = onTheServer(x, windows.at(1)).frame.topLeft() - onTheServer(x, windows.at(0)).frame.topLeft();
                return step.x() > 0 && step.y() > 0;
            },
            5000);
        const QRect first = onTheServer(x, windows.at(0)).frame;
        const QRect second = onTheServer(x, windows.at(1)).frame;
        if (row.stored)
            EXPECT_LT((onTheServer(x, windows.at(0)).geometry.topLeft() - *row.stored * scale).manhattanLength(),
                      2 * scale);
        const QPoint step = second.topLeft() - first.topLeft();
        EXPECT_TRUE(step.x() > 0 && step.y() > 0 && step.x() < first.width() / 4 && step.y() < first.height() / 4)
            << "the second opens at " << second.x() << "," << second.y() << " by the first at " << first.x() << ","
            << first.y();
        const QRect screen = windows.at(1)->screen()->availableGeometry();
        EXPECT_TRUE(QRect(screen.topLeft() * scale, screen.size() * scale).contains(second))
            << second.x() << "," << second.y() << " " << second.width() << "x" << second.height();
        for (SearchWin *window : windows)
            window->close();
        ASSERT_TRUE(QTest::qWaitFor([] { return SearchWin::windows().isEmpty(); }, 20000));
    }

    // Submit Vote, a sheet of the browser, opened as the program opens it: modal in a loop
    // of its own, looked at and answered from a timer.
    REALEasyPrefs::SetPrefBounds(QStringLiteral("WebCamWin"), QRect(300, 250, 951, 703));
    m_app.ShowBrowser();
    ExplorerWin *browser = ExplorerWin::instance();
    ASSERT_TRUE(QTest::qWaitFor([&] { return framed(browser); }, 20000));
    QRect voteFrame;
    QDeadlineTimer enough(20000);
    const int ended = ModalRun::run(
        [this] {
            m_parts.showVoteCam();
            QCoreApplication::exit(0);
        },
        [&] {
            const QWidget *vote = qobject_cast<VoteCam *>(QApplication::activeModalWidget());
            return vote && framed(vote)
                && (centredOver(onTheServer(x, vote).frame, onTheServer(x, browser).frame) || enough.hasExpired());
        },
        [&] {
            auto *vote = qobject_cast<VoteCam *>(QApplication::activeModalWidget());
            voteFrame = onTheServer(x, vote).frame;
            vote->done(QDialog::Rejected);
        });
    ASSERT_EQ(ended, 0);
    const QRect over = onTheServer(x, browser).frame;
    EXPECT_TRUE(centredOver(voteFrame, over)) << "Submit Vote: " << notCentred(voteFrame, over);
}

// Where the program has a window is where the X server shows it, framed where a window
// manager frames it (unless it draws its own): the program has seen the window on the screen, and placed it again
// once framed, if at all. Within what one unit of Qt's spans (exactly, at a scale of 1).
bool seenOnTheServer(const XDisplay &x, const QWidget *window, bool managed)
{
    const XDisplay::Window shown = onTheServer(x, window);
    const bool framed = !managed || window->windowFlags().testFlag(Qt::FramelessWindowHint) || shown.frame != shown.geometry;
    if (shown.id == 0 || !framed || !window->windowHandle()
        || !window->windowHandle()->isExposed())
        return false;
    const qreal scale = window->devicePixelRatio();
    const QPoint off = shown.geometry.topLeft() - window->geometry().topLeft() * scale;
    return std::abs(off.x()) < scale && std::abs(off.y()) < scale;
}

// A place and size, for messages.
std::string named(const QRect &rect)
{
    return QString::asprintf("%d,%d %dx%d", rect.x(), rect.y(), rect.width(), rect.height()).toStdString();
}

// The program's windows as the X server shows them, under a window manager or none.
class OnTheServerTest : public PlacementTest
{
protected:
    void SetUp() override
    {
        PlacementTest::SetUp();
        ASSERT_TRUE(m_x.connected());
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        ASSERT_NE(x11, nullptr);
        m_managed = windowManagerRuns(x11->connection());
    }

    // Where the program has the window is where the X server shows it (seenOnTheServer).
    bool seen(const QWidget *window) const { return seenOnTheServer(m_x, window, m_managed); }
    // The browser, shown with its content there, once the program has seen it on the screen.
    ExplorerWin *browserAt(QPoint at)
    {
        REALEasyPrefs::SetPrefBounds(QStringLiteral("WebCamWin"), QRect(at, QSize(951, 703)));
        m_app.ShowBrowser();
        ExplorerWin *browser = ExplorerWin::instance();
        return QTest::qWaitFor([&] { return seen(browser); }, 20000) ? browser : nullptr;
    }

    XDisplay m_x{QString::fromLocal8Bit(qgetenv("DISPLAY"))};
    bool m_managed = false;
    const qreal m_scale = QGuiApplication::primaryScreen()->devicePixelRatio();
};

// New Search chosen again and again, each time once the last search window is on the
// screen as the program has it: none stands less than a title bar's height from another,
// and each is whole on the screen. So in a window by the screen's corner, and in the
// browser moved partly off the screen (where the window manager lets the user), where
// every search window centred over its window would be brought back onto the same
// corner; and where a window manager frames the browser or a dialog a pixel or two
// otherwise than a search window (metacity's title bars; openbox's after a dialog), and
// the window centred by the last frame seen opens a pixel or two from the one before.
TEST_F(OnTheServerTest, ANewSearchNeverCoversAnotherOne)
{
    const QPoint at(300, 250);
    ExplorerWin *browser = browserAt(at);
    ASSERT_NE(browser, nullptr);
    // A small torn-off window in the screen's bottom-right corner: a search window centred
    // over it would hang off the screen by more than a title bar's height.
    const QRect area = browser->screen()->availableGeometry();
    const QRect inTheCorner(area.right() - 199, area.bottom() - 149, 200, 150);

    // In this order: the browser is the last window framed before the first row.
    const struct
    {
        const char *name;
        // Readies the window the searches are chosen in and answers it, once it stands on
        // the screen as the program has it; none when it does not.
        std::function<QWidget *()> chosenIn;
    } rows[] = {
        {"OverTheBrowser", [&] { return static_cast<QWidget *>(browser); }},
        {"AfterADialogWasFramed",
         [&]() -> QWidget * {
             PrefsDlog *prefs = PrefsDlog::instance(browser);
             prefs->setWindowModality(Qt::ApplicationModal);
             prefs->show();
             if (!QTest::qWaitFor([&] { return seen(prefs); }, 20000))
                 return nullptr;
             prefs->done(QDialog::Rejected);
             return QTest::qWaitFor([&] { return !prefs->isVisible(); }, 20000) ? browser : nullptr;
         }},
        {"InAWindowInTheScreensCorner",
         [&]() -> QWidget * {
             TearOffWin *tornOff = tornOffAt(inTheCorner);
             return QTest::qWaitFor([&] { return seen(tornOff); }, 20000) ? tornOff : nullptr;
         }},
        {"InTheBrowserMovedPartlyOffTheScreen",
         [&]() -> QWidget * {
             // Only a window manager moves a window for the user.
             if (!m_managed)
                 return nullptr;
             // Moved by the user towards the bottom-right corner; a window manager that
             // keeps windows on the screen stops it at the edge.
             m_x.moveByWindowManager(xcb_window_t(browser->winId()), QPoint(700, 500) * m_scale);
             return QTest::qWaitFor(
                        [&] {
                            return browser->geometry().topLeft() != at && seen(browser);
                        },
                        20000)
                 ? browser
                 : nullptr;
         }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // No place stored: each search window closed stores its own.
        REALEasyPrefs::DeletePref(QStringLiteral("SearchWin"));
        QWidget *chosenIn = row.chosenIn();
        if (!chosenIn && !m_managed)
            continue;
        ASSERT_NE(chosenIn, nullptr) << "not on the screen as the program has it";
        for (int search = 0; search < 3; ++search) {
            chosenIn->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(chosenIn));
            Menu()->updateMenus();
            Menu()->choose(Menu()->item(QStringLiteral("EditSearchWebcam")));
            ASSERT_EQ(SearchWin::windows().size(), search + 1);
            SearchWin *window = SearchWin::windows().at(search);
            opened(window);
            ASSERT_TRUE(QTest::qWaitFor([&] { return seen(window); }, 20000));
        }
        const QList<SearchWin *> windows = SearchWin::windows();
        QList<QRect> frames;
        for (const SearchWin *window : windows)
            frames.append(onTheServer(m_x, window).frame);
        const QRect screen = freeAreaInPixels(windows.constFirst());
        for (qsizetype one = 0; one < frames.size(); ++one) {
            EXPECT_TRUE(screen.contains(frames.at(one))) << "search " << one << " stands at " << named(frames.at(one));
            for (qsizetype other = 0; other < one; ++other) {
                const QPoint off = frames.at(one).topLeft() - frames.at(other).topLeft();
                EXPECT_GE(std::max(std::abs(off.x()), std::abs(off.y())), 20 * m_scale)
                    << "search " << one << " at " << named(frames.at(one)) << " covers search " << other << " at "
                    << named(frames.at(other));
            }
        }
        for (SearchWin *window : windows)
            window->close();
        ASSERT_TRUE(QTest::qWaitFor([] { return SearchWin::windows().isEmpty(); }, 20000));
    }
}

// A tool window that lays itself out as it shows, larger than it was made.
class GrowsAsItShows final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void showEvent(QShowEvent *event) override
    {
        resize(size() + QSize(60, 40));
        QWidget::showEvent(event);
    }
};

// Two such windows chosen in a small window in the screen's bottom-right corner, the second
// once the first is on the screen as the program has it: centred again at the size each
// showed at, neither covers the other, and both are whole on the screen.
TEST_F(OnTheServerTest, AWindowSizedAsItShowsNeverCoversAnotherOfItsKind)
{
    QFrame owner;
    const QRect area = owner.screen()->availableGeometry();
    owner.setGeometry(area.right() - 199, area.bottom() - 149, 200, 150);
    owner.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen(&owner); }, 20000));
    QList<QRect> frames;
    for (int opening = 0; opening < 2; ++opening) {
        auto *window = new GrowsAsItShows(&owner, Qt::Window);
        opened(window);
        window->resize(340, 260);
        Utilidades::opensOverItsWindow(window);
        window->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen(window); }, 20000));
        ASSERT_EQ(window->size(), QSize(400, 300));
        frames.append(onTheServer(m_x, window).frame);
        EXPECT_TRUE(freeAreaInPixels(window).contains(frames.last())) << named(frames.last());
    }
    const QPoint off = frames.at(1).topLeft() - frames.at(0).topLeft();
    EXPECT_GE(std::max(std::abs(off.x()), std::abs(off.y())), 20 * m_scale)
        << "the second at " << named(frames.at(1)) << " covers the first at " << named(frames.at(0));
}

// The browser's dialogs and tool windows with no place of their own, each opened by its
// command as the user chooses it in the browser (the modal ones in their own loop), open
// centred over the browser at every scale a desktop uses.
TEST_F(OnTheServerTest, TheBrowsersWindowsOpenCentredOverIt)
{
    ExplorerWin *browser = browserAt({200, 150});
    ASSERT_NE(browser, nullptr);
    const struct
    {
        const char *name;
        const char *key;
        const char *item;
        // The tool window the command opens; none for a modal dialog.
        std::function<QWidget *()> window;
    } rows[] = {
        {"Preferences", "PrefsDlog", "EditPreferences", {}},
        {"NewFolder", "NewFolderDlog", "WebCamNewFolder", {}},
        {"NewWebCam", "NewCamDlog", "WebCamNewWebCam", {}},
        {"CheckCams", "CheckWin", "EditCheckCams", [] { return static_cast<QWidget *>(CheckCamsWin::instance()); }},
        {"NewSearch", "SearchWin", "EditSearchWebcam",
         [] { return static_cast<QWidget *>(SearchWin::windows().value(0)); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        REALEasyPrefs::DeletePref(QLatin1String(row.key));
        browser->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(browser));
        const auto choose = [&row] {
            Menu()->updateMenus();
            Menu()->choose(Menu()->item(QLatin1String(row.item)));
        };
        QRect frame;
        if (!row.window) {
            const int ended = ModalRun::run(
                [&] {
                    choose();
                    QCoreApplication::exit(0);
                },
                [&] {
                    const QWidget *dialog = QApplication::activeModalWidget();
                    return dialog && seen(dialog);
                },
                [&] {
                    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                    frame = onTheServer(m_x, dialog).frame;
                    dialog->done(QDialog::Rejected);
                });
            ASSERT_EQ(ended, 0);
        } else {
            choose();
            QWidget *window = row.window();
            ASSERT_TRUE(window);
            opened(window);
            ASSERT_TRUE(QTest::qWaitFor([&] { return seen(window); }, 20000));
            frame = onTheServer(m_x, window).frame;
            window->close();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 20000));
        }
        // Its middle over the browser's, as near as an odd pixel and the title bars allow.
        const QRect over = onTheServer(m_x, browser).frame;
        const QPoint off = frame.center() - over.center();
        EXPECT_TRUE(std::abs(off.x()) <= 2 * m_scale && std::abs(off.y()) <= 12 * m_scale)
            << "its frame " << named(frame) << " stands off the middle of the browser's " << named(over);
    }
}

// Every window that stores its place opens there: a place stored (at the last quit, or as
// the window last closed) is the place the window opens at, on the X server.
TEST_F(PlacementTest, EveryWindowThatStoresItsPlaceOpensThere)
{
    XDisplay x(QString::fromLocal8Bit(qgetenv("DISPLAY")));
    ASSERT_TRUE(x.connected());
    const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    m_app.ShowBrowser();
    ExplorerWin *browser = ExplorerWin::instance();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(browser));
    const struct
    {
        const char *name;
        const char *key;
        std::function<QWidget *()> open;
    } rows[] = {
        {"CheckCams", "CheckWin",
         [] {
             CheckCamsWin::instance()->Show();
             return static_cast<QWidget *>(CheckCamsWin::instance());
         }},
        {"NewSearch", "SearchWin", [] { return static_cast<QWidget *>(SearchWin::NewSearch()); }},
        {"Preferences", "PrefsDlog",
         [browser] {
             PrefsDlog *prefs = PrefsDlog::instance(browser);
             prefs->setWindowModality(Qt::ApplicationModal);
             prefs->show();
             return static_cast<QWidget *>(prefs);
         }},
    };
    const QPoint at(150, 210);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Larger than any of them at least needs; each keeps the size it may have.
        REALEasyPrefs::SetPrefBounds(QLatin1String(row.key), QRect(at, QSize(420, 340)));
        QPointer<QWidget> window = row.open();
        ASSERT_TRUE(window);
        opened(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return onTheServer(x, window).id != 0; }, 20000));
        (void)QTest::qWaitFor(
            [&] { return (onTheServer(x, window).geometry.topLeft() - at * scale).manhattanLength() < 2 * scale; }, 5000);
        const QPoint shown = onTheServer(x, window).geometry.topLeft();
        EXPECT_EQ(window->geometry().topLeft(), at);
        EXPECT_LT((shown - at * scale).manhattanLength(), 2 * scale)
            << "it opens at " << shown.x() << "," << shown.y();
        window->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window || !window->isVisible(); }, 20000));
    }
}

// Two X screens, each a desktop of its own with its own coordinates, of other sizes.
// What the X server tells of a window, in the pixels of its screen, is counted on the
// screens of that desktop alone: the other screen's area, which may hold the same point
// at another scale, has nothing to do with it.
TEST(TwoXScreens, APlaceIsCountedOnTheScreensOfItsOwnDesktop)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    ASSERT_FALSE(screens.at(0)->virtualSiblings().contains(screens.at(1)));
    for (const QScreen *screen : screens) {
        SCOPED_TRACE(screen->geometry().width());
        const QList<Utilidades::ScreenScale> desktop = Utilidades::desktopScales(screen);
        ASSERT_EQ(desktop.size(), 1);
        EXPECT_EQ(desktop.constFirst().geometry, screen->geometry());
    }
    EXPECT_EQ(screens.at(0)->geometry().size(), QSize(1280, 1024));
    EXPECT_EQ(screens.at(1)->geometry().size(), QSize(2560, 2048));
    // Beyond the first screen's edge, where the second screen's area would reach.
    EXPECT_EQ(Utilidades::fromScreenPixels(QPoint(1400, 300), screens.at(0)), QPoint(1400, 300));
}

// The user moves a dialog while the program, busy, has not yet seen it on screen: the
// move is the user's, and stored, whatever the program hears first.
TEST_F(PlacementTest, ADialogMovedAsItOpensStoresWhereItWasLeft)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    if (!windowManagerRuns(x11->connection()))
        GTEST_SKIP() << "only a window manager moves a window for the user";
    XDisplay x(QString::fromLocal8Bit(qgetenv("DISPLAY")));
    ASSERT_TRUE(x.connected());
    const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    const QString key = QStringLiteral("NewFolderDlog");
    REALEasyPrefs::SetPrefBounds(key, QRect(200, 150, 350, 285));

    auto *dialog = new NewFoldDlog(m_folder.path(), nullptr);
    opened(dialog);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    const auto id = xcb_window_t(dialog->winId());
    xcb_flush(x11->connection());
    // Waited for on the X server alone, the program hearing nothing meanwhile.
    const auto onScreen = [&x, id] {
        for (const XDisplay::Window &shown : x.windows()) {
            if (shown.id == id)
                return shown;
        }
        return XDisplay::Window();
    };
    const auto waitOnTheServer = [](const std::function<bool()> &condition) {
        for (int tries = 0; tries < 4000 && !condition(); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return condition();
    };
    ASSERT_TRUE(waitOnTheServer([&] { return onScreen().id != 0 && onScreen().frame != onScreen().geometry; }));
    const QPoint movedTo = onScreen().geometry.topLeft() + QPoint(97, 61);
    x.moveByWindowManager(id, movedTo);
    ASSERT_TRUE(waitOnTheServer([&] { return onScreen().geometry.topLeft() == movedTo; }))
        << onScreen().geometry.x() << "," << onScreen().geometry.y();

    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->geometry().topLeft() == movedTo / scale; }, 20000));
    dialog->close();
    EXPECT_EQ(REALEasyPrefs::GetPrefBounds(key, {}).topLeft(), movedTo / scale);
}

// A dialog that a command opens belongs to the window the command was chosen in, a
// torn-off window as much as the browser: the window manager keeps it over that window
// and gives the keyboard back to it as it closes. A vote is for the browser's webcam and
// belongs to the browser.
TEST_F(PlacementTest, TheDialogsOfCommandsBelongToTheWindowTheyWereChosenIn)
{
    // Every modal the commands open, each with the window it is transient for.
    class Belonging final : public Runtime::DialogScript
    {
    public:
        QList<QPair<QString, QWindow *>> seen;
        int answerModal(QDialog &dialog) override
        {
            seen.append({dialog.objectName(), ScriptedDialogs::transientParent(dialog)});
            dialog.reject();
            return dialog.result();
        }
    } belonging;
    const Runtime::ScopedDialogScript scope(&belonging);
    m_app.ShowBrowser();
    ExplorerWin *browser = ExplorerWin::instance();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(browser));
    TearOffWin *tornOff = tornOffAt({700, 300, 320, 240});
    const struct
    {
        const char *dialog;
        std::function<void()> open;
        QWidget *belongsTo;
    } rows[] = {
        {"PrefsDlog", [this] { m_parts.showPreferences(); }, tornOff},
        {"SubmitCam", [this] { m_parts.showSubmitCam(); }, tornOff},
        {"DeskCamsSettings", [this] { m_parts.showDeskCamsSettings(); }, tornOff},
        {"icqDlog", [this] { m_parts.sendICQMessage(QStringLiteral("42")); }, tornOff},
        {"SetDeskCamDlg", [tornOff] { tornOff->SetDesktopWebcam(); }, tornOff},
        {"VoteCam", [this] { m_parts.showVoteCam(); }, browser},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.dialog);
        tornOff->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(tornOff));
        belonging.seen.clear();
        row.open();
        ASSERT_EQ(belonging.seen.size(), 1);
        EXPECT_EQ(belonging.seen.constFirst().first, QLatin1String(row.dialog));
        EXPECT_EQ(belonging.seen.constFirst().second, row.belongsTo->windowHandle());
    }

    // Chosen from the torn-off window's menus, and another window of the program has the
    // keyboard by the time the command runs: the dialog is still the torn-off window's,
    // not the one that happens to be in front.
    const struct
    {
        const char *dialog;
        const char *item;
    } chosen[] = {
        {"PrefsDlog", "EditPreferences"},
        {"SubmitCam", "SpecialSubmitaCam"},
        {"DeskCamsSettings", "DesktopCams"},
    };
    for (const auto &row : chosen) {
        SCOPED_TRACE(row.item);
        tornOff->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(tornOff));
        belonging.seen.clear();
        MenuItem *item = Menu()->item(QLatin1String(row.item));
        ASSERT_NE(item, nullptr);
        item->setEnabled(true);
        item->trigger();
        QApplication::setActiveWindow(browser);
        QCoreApplication::processEvents();
        ASSERT_EQ(belonging.seen.size(), 1);
        EXPECT_EQ(belonging.seen.constFirst().first, QLatin1String(row.dialog));
        EXPECT_EQ(belonging.seen.constFirst().second, tornOff->windowHandle());
    }
}

// The watcher of the ways back ends with the parts whose checks it runs: nothing of it
// is left under the application, which outlives the parts, to run a check queued as a
// window left the screen, or the next one.
TEST_F(PlacementTest, TheWatcherOfTheWaysBackEndsWithTheParts)
{
    const auto watchers = [] {
        int found = 0;
        for (QObject *child : qApp->children())
            found += qstrcmp(child->metaObject()->className(), "QObject") == 0;
        return found;
    };
    const int before = watchers();
    {
        ProgramParts parts;
        parts.watchWaysBack();
        QWidget window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.hide();
    }
    EXPECT_EQ(watchers(), before);
    QWidget later;
    later.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&later));
    later.hide();
    QCoreApplication::processEvents();
}

} // namespace
