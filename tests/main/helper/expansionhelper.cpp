// Run by the expansion test on the xcb platform against an X server of one screen with
// no window manager; its own checks decide its exit code.
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include "app/app.h"
#include "controls/cpictscroller.h"
#include "runtime/keyboard.h"
#include "shared/picturecheck.h"
#include "shared/realeasyprefs.h"
#include "shared/tearoffmotion.h"
#include "tearoff/tearoffwin.h"
#include "tearoff/tearoffwinfloat.h"

#include "main/programparts.h"

namespace {

// Where the X server has the window, in root coordinates.
QRect serverGeometry(QWidget *window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11->connection();
    const auto id = xcb_window_t(window->winId());
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr), &free);
    if (!geometry)
        return {};
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&free)> origin(
        xcb_translate_coordinates_reply(connection,
                                        xcb_translate_coordinates(connection, id, geometry->root, 0, 0), nullptr),
        &free);
    if (!origin)
        return {};
    return {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}

// A 4000 by 3000 picture, held as a window of the usual size shows it.
Utilidades::PictureSource largePicture()
{
    Utilidades::PictureSource source;
    source.size = {4000, 3000};
    source.read = [size = source.size](const QSize &bound) {
        QImage image(bound.isEmpty() ? size : size.scaled(bound, Qt::KeepAspectRatio), QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return image;
    };
    return source;
}

class ExpansionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        REALEasyPrefs::ResetForTests();
        REALEasyPrefs::InitPrefFile(QStringLiteral("Oculora Prefs."), QStringLiteral("Oculora"));
        m_app.registerApplication();
        m_app.TearOffWebCams = m_folder.path();
        m_app.active = true;
    }
    void TearDown() override
    {
        Runtime::Keyboard::setModifiersForTests(std::nullopt);
        delete m_window.data();
        REALEasyPrefs::ResetForTests();
    }

    QTemporaryDir m_folder;
    ProgramParts m_parts;
    App m_app{m_parts};
    QPointer<TearOffWinBase> m_window;
};

// Command held as the pointer comes over a torn-off window whose picture is larger than
// the screen: the window grows within the screen's free area, and the pointer leaving
// it, really, through the X server, takes it back.
TEST_F(ExpansionTest, TheExpandedWindowStaysOnItsScreenAndThePointerCanLeaveIt)
{
    for (const bool floating : {false, true}) {
        SCOPED_TRACE(floating ? "floating" : "normal");
        QScreen *screen = QGuiApplication::primaryScreen();
        const QRect area = screen->availableGeometry();
        QCursor::setPos(screen, area.topLeft() + QPoint(2, 2));
        m_window = floating ? static_cast<TearOffWinBase *>(new TearOffWinFloat) : new TearOffWin;
        const QRect start(area.center().x() - 137, area.center().y() - 107, 275, 214);
        m_window->setGeometry(start);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window));
        const Utilidades::PictureSource source = largePicture();
        m_window->imagen->SetPicture(source.read(m_window->imagen->size()), source);

        Runtime::Keyboard::setModifiersForTests(Qt::ControlModifier);
        QCursor::setPos(screen, start.center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->isExpanded(); }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return serverGeometry(m_window) == m_window->geometry(); }, 10000));
        const QRect expanded = serverGeometry(m_window);
        EXPECT_TRUE(area.contains(expanded)) << expanded.x() << "," << expanded.y() << " " << expanded.width()
                                              << "x" << expanded.height();
        EXPECT_LE(expanded.width(), area.width() - TearOffMotion::kExpansionRoom);
        EXPECT_LE(expanded.height(), area.height() - TearOffMotion::kExpansionRoom);
        EXPECT_GT(expanded.height(), start.height());
        // Shown larger, the picture is read again for it, off the GUI thread.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return m_window->imagen->currPicture().height() >= m_window->imagen->height(); }, 10000));

        // Command still held: the pointer leaves for the free area it left.
        QCursor::setPos(screen, area.topLeft() + QPoint(2, 2));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window->isExpanded(); }, 10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return serverGeometry(m_window) == start; }, 10000));
        Runtime::Keyboard::setModifiersForTests(std::nullopt);
        delete m_window.data();
    }
}

} // namespace
