#pragma once

#include <algorithm>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "fixtures/scriptedserver.h"
#include "fixtures/testpictures.h"
#include "fixtures/xserver.h"
#include "program.h"
#include "xdisplay.h"

// The program on an X screen of its own with a real window manager (openbox), which
// frames its windows, places them, hands the focus on and tells the frames' sizes as a
// desktop does; the test types and looks as a user would.
inline constexpr quint32 kH = 0x68; // XK_h
inline constexpr quint32 kI = 0x69; // XK_i
inline constexpr quint32 kQ = 0x71; // XK_q
inline constexpr quint32 kControl = 0xffe3; // XK_Control_L
inline constexpr quint32 kShift = 0xffe1; // XK_Shift_L
inline constexpr quint32 kTab = 0xff09; // XK_Tab
inline constexpr quint32 kDown = 0xff54; // XK_Down
inline constexpr quint32 kReturn = 0xff0d; // XK_Return
inline constexpr quint32 kSpace = 0x20; // XK_space

class UnderAWindowManager : public ::testing::Test
{
protected:
    // An X screen of that size with openbox managing it, icewm with its task bar and
    // system tray (there once the tray is), or metacity.
    void startDesktop(const QString &size,
                      Fixtures::XServer::WindowManager manager = Fixtures::XServer::WindowManager::Openbox)
    {
        if (!Fixtures::XServer::available() || !Fixtures::XServer::windowManagerAvailable(manager))
            GTEST_SKIP() << "Xvfb or the window manager is not installed";
        ASSERT_TRUE(m_server.start({size + QStringLiteral("x24")}));
        ASSERT_TRUE(m_server.startWindowManager(manager));
        m_x = std::make_unique<XDisplay>(m_server.display());
        ASSERT_TRUE(m_x->connected());
        if (!m_x->canType())
            GTEST_SKIP() << "the X server has no XTEST";
        ASSERT_TRUE(Fixtures::waitUntil([&] { return m_x->windowManagerRuns(); }, 30000))
            << "the window manager does not manage the screen";
        if (manager == Fixtures::XServer::WindowManager::Icewm) {
            ASSERT_TRUE(Fixtures::waitUntil([&] { return m_x->hasSystemTray(); }, 30000)) << "icewm shows no tray";
        }
    }
    void start(Program &program) { program.start(QStringLiteral("xcb"), m_server.display()); }

    // A file of the program's home, written before it starts.
    static void write(const Program &program, const QString &name, const QByteArray &contents)
    {
        const QString path = program.home(name);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    static void writeSettings(const Program &program, const QByteArray &preferences)
    {
        write(program, QStringLiteral(".config/Oculora/Oculora Prefs."), preferences);
    }
    // A torn-off window "Quay" showing a webcam of the test's own, right of the browser.
    void writeTornOff(const Program &program)
    {
        if (!m_camera.isListening()) {
            m_camera.setDefaultReply(Fixtures::Reply::ok(jpegOf(Qt::blue, {275, 180}), "Content-Type: image/jpeg\r\n"));
            ASSERT_TRUE(m_camera.listenLocal());
        }
        write(program, QStringLiteral(".config/Oculora/TearOff WebCams/Quay"),
              "Quay\n" + m_camera.url(QStringLiteral("/cam.jpg")).toUtf8()
                  + "\n0\nUserID\n\n980,100,275,214\n1\nFloating:false\n0\n0,0\n\n\n\n\n100\n1\n0\n0\n");
    }

    // Started with the torn-off window, both on screen once the launch is over.
    void startWithATornOff(Program &program)
    {
        writeTornOff(program);
        start(program);
        ASSERT_TRUE(Fixtures::waitUntil([&] { return browserFramed() && tornOff().id != 0 && program.launched(); },
                                        60000))
            << program.output().constData() << "on screen: " << onScreen().constData();
    }
    // The windows on screen, for messages: each title with its place, the frame's first.
    QByteArray onScreen() const
    {
        QByteArray shown;
        for (const XDisplay::Window &window : m_x->windows()) {
            shown += '"' + window.title + "\" " + QByteArray::number(window.frame.x()) + ','
                     + QByteArray::number(window.frame.y()) + ' ' + QByteArray::number(window.geometry.x()) + ','
                     + QByteArray::number(window.geometry.y()) + (window.popup ? " popup; " : "; ");
        }
        return shown;
    }
    // Waits until the keyboard is with a window of the program on screen that takes keys
    // (by default the browser or the torn-off window), so that a key typed next reaches
    // the program: the window manager hands the focus on a moment after a window leaves
    // or comes, and a key typed before that goes to no window. The X server tells the
    // program of the focus before any key that follows it, so the program knows where
    // the key goes as it gets it.
    void waitForTheKeyboard(const QList<QByteArray> &titles = {"Oculora Browser", "Quay"})
    {
        ASSERT_TRUE(Fixtures::waitUntil(
            [&] {
                const xcb_window_t focus = m_x->focus();
                return focus != 0
                       && std::any_of(titles.cbegin(), titles.cend(),
                                      [&](const QByteArray &title) { return m_x->window(title).id == focus; });
            },
            30000))
            << "the keyboard is with " << m_x->focus() << "; on screen: " << onScreen().constData();
    }
    // Quit, typed: the program ends with the browser recorded as shown.
    void quitWithTheBrowserShown(Program &program)
    {
        ASSERT_NO_FATAL_FAILURE(waitForTheKeyboard());
        m_x->key(kQ, kControl);
        EXPECT_TRUE(program.endedCleanly()) << qPrintable(program.howItEnded()) << "; "
                                            << program.output().constData();
        QFile prefs(program.settings(QStringLiteral("Oculora Prefs.")));
        ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
        EXPECT_TRUE(prefs.readAll().contains("OculWin\ntrue"));
    }

    // The note that says why the browser stays is up; answered, it goes.
    void answerTheNote()
    {
        ASSERT_TRUE(Fixtures::waitUntil([&] { return m_x->window("Hide Oculora Browser").id != 0; }, 30000))
            << "no note says why the browser stays";
        ASSERT_NO_FATAL_FAILURE(waitForTheKeyboard({"Hide Oculora Browser"}));
        m_x->key(kReturn);
        ASSERT_TRUE(Fixtures::waitUntil([&] { return m_x->window("Hide Oculora Browser").id == 0; }, 30000));
    }

    XDisplay::Window browser() const { return m_x->window("Oculora Browser"); }
    XDisplay::Window tornOff() const { return m_x->window("Quay"); }
    int count(const QByteArray &title) const
    {
        int found = 0;
        for (const XDisplay::Window &window : m_x->windows())
            found += !window.popup && window.title.startsWith(title);
        return found;
    }
    // The window manager has framed the browser: it is on screen as the user sees it.
    bool browserFramed() const
    {
        const XDisplay::Window window = browser();
        return window.id != 0 && window.frame != window.geometry;
    }

    Fixtures::XServer m_server;
    std::unique_ptr<XDisplay> m_x;
    Fixtures::ScriptedServer m_camera;
};

