#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "fixtures/scriptedserver.h"
#include "fixtures/testpictures.h"
#include "fixtures/xserver.h"
#include "program.h"
#include "xdisplay.h"

// The menus of the real program opened from the keyboard as on this desktop, Alt and a
// title's letter, from the browser and from a torn-off window; and Alt still drags the
// torn-off windows together.
namespace {

constexpr quint32 kAlt = 0xffe9;       // XK_Alt_L
constexpr quint32 kEscape = 0xff1b;    // XK_Escape
constexpr quint32 kBackSpace = 0xff08; // XK_BackSpace
// The titles' letters, left to right: File, Edit, NewCams, TopCams, Go, Windows, Links.
constexpr char kLetters[] = "fentgwl";

class MenuLetters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!Fixtures::XServer::available())
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(server.start({QStringLiteral("1280x1024x24")}));
        x = std::make_unique<XDisplay>(server.display());
        ASSERT_TRUE(x->connected());
        if (!x->canType())
            GTEST_SKIP() << "the X server has no XTEST";
        camera.setDefaultReply(Fixtures::Reply::ok(jpegOf(Qt::blue, {275, 180}), "Content-Type: image/jpeg\r\n"));
        ASSERT_TRUE(camera.listenLocal());
        const QByteArray address = camera.url(QStringLiteral("/cam.jpg")).toUtf8();
        // Two torn-off windows right of the browser, one above the other.
        ASSERT_TRUE(QDir().mkpath(program.settings(QStringLiteral("TearOff WebCams"))));
        const std::pair<const char *, const char *> windows[] = {{"Quay", "980,100,275,214"},
                                                                 {"Pier", "980,500,275,214"}};
        for (const auto &[name, bounds] : windows) {
            QFile tear(program.settings(QStringLiteral("TearOff WebCams/") + QLatin1String(name)));
            ASSERT_TRUE(tear.open(QIODevice::WriteOnly));
            tear.write(QByteArray(name) + "\n" + address + "\n0\nUserID\n\n" + bounds
                       + "\n1\nFloating:false\n0\n0,0\n\n\n\n\n100\n1\n0\n0\n");
        }
        program.start(QStringLiteral("xcb"), server.display());
        ASSERT_TRUE(Fixtures::waitUntil(
            [&] { return browser().id != 0 && tornOff().id != 0 && x->window("Pier").id != 0 && program.launched(); },
            60000))
            << program.output().constData();
    }

    XDisplay::Window browser() const { return x->window("Oculora Browser"); }
    XDisplay::Window tornOff() const { return x->window("Quay"); }

    // Clicks the point of the window until the window has the keyboard.
    bool activate(const std::function<XDisplay::Window()> &window, QPoint fromTopLeft)
    {
        for (int attempt = 0; attempt < 10; ++attempt) {
            x->click(window().geometry.topLeft() + fromTopLeft);
            if (Fixtures::waitUntil([&] { return x->focus() == window().id; }, 3000))
                return true;
        }
        return false;
    }

    // Alt and each title's letter in turn, each menu closed with Escape before the next:
    // where each menu came up.
    QList<QRect> menusByLetter()
    {
        QList<QRect> shown;
        for (const char letter : QByteArray(kLetters)) {
            x->key(quint32(letter), kAlt);
            if (!Fixtures::waitUntil([&] { return x->popups().size() == 1; }, 10000))
                return shown;
            shown << x->popups().constFirst().geometry;
            x->key(kEscape);
            if (!Fixtures::waitUntil([&] { return x->popups().isEmpty(); }, 10000))
                return shown;
        }
        return shown;
    }

    // The dark pixels of the browser's address field, from a little right of its left edge
    // (where an empty field's caret stands) over the width of a few letters; -1 while a
    // menu is up over the window. left: the field's left edge, in the window.
    int darkInField(QPoint inField, int left) const
    {
        const QRect window = browser().geometry;
        const QImage row = x->grab(QRect(window.left() + left, window.top() + inField.y() - 6, 48, 13));
        if (row.isNull() || !x->popups().isEmpty())
            return -1;
        int dark = 0;
        for (int px = 6; px < row.width(); ++px) {
            for (int py = 0; py < row.height(); ++py)
                dark += qGray(row.pixel(px, py)) < 128 ? 1 : 0;
        }
        return dark;
    }
    // The left edge of the empty field, found from a point inside it; 0 or less when not found.
    int fieldLeft(QPoint inField) const
    {
        const QRect window = browser().geometry;
        const QImage row = x->grab(QRect(window.left(), window.top() + inField.y(), inField.x() + 1, 1));
        if (row.isNull())
            return -1;
        int left = inField.x();
        while (left > 0 && row.pixel(left - 1, 0) == row.pixel(inField.x(), 0))
            --left;
        return left;
    }

    Fixtures::XServer server;
    std::unique_ptr<XDisplay> x;
    Fixtures::ScriptedServer camera;
    Program program;
};

TEST_F(MenuLetters, AltAndATitlesLetterOpensThatMenuInTheBrowserAndInATornOffWindow)
{
    // The browser, from its address field: each menu under its own title, left to right.
    ASSERT_TRUE(activate([this] { return browser(); }, QPoint(400, 36))) << program.output().constData();
    const QRect window = browser().geometry;
    const QList<QRect> underTitles = menusByLetter();
    ASSERT_EQ(underTitles.size(), qsizetype(std::strlen(kLetters))) << program.output().constData();
    for (qsizetype m = 0; m < underTitles.size(); ++m) {
        const QRect &menu = underTitles.at(m);
        EXPECT_GT(menu.top(), window.top()) << kLetters[m];
        EXPECT_LT(menu.top(), window.top() + 48) << kLetters[m];
        if (m > 0) {
            EXPECT_GT(menu.left(), underTitles.at(m - 1).left()) << kLetters[m];
        }
    }

    // A torn-off window, from its title strip: each menu at its top left corner, and the
    // window keeps the keyboard.
    ASSERT_TRUE(activate([this] { return tornOff(); }, QPoint(100, 8))) << program.output().constData();
    const QList<QRect> atCorner = menusByLetter();
    ASSERT_EQ(atCorner.size(), qsizetype(std::strlen(kLetters))) << program.output().constData();
    for (qsizetype m = 0; m < atCorner.size(); ++m)
        EXPECT_EQ(atCorner.at(m).topLeft(), tornOff().geometry.topLeft()) << kLetters[m];
    EXPECT_EQ(x->focus(), tornOff().id);
}

// A lone Alt, or a menu opened with Alt and its letter and closed with Escape, leaves the
// keys with the browser's address field: the letters typed next show in it, menu titles'
// letters too, and no menu comes up.
TEST_F(MenuLetters, TheLettersTypedAfterALoneAltOrAClosedMenuShowInTheAddressField)
{
    const QPoint inField(400, 36);
    const struct
    {
        const char *name;
        std::function<bool()> keys; // false: the menu did not come or go
    } rows[] = {
        {"LoneAlt",
         [this] {
             x->key(kAlt);
             return true;
         }},
        {"AltEThenEscape",
         [this] {
             x->key('e', kAlt);
             const bool came = Fixtures::waitUntil([&] { return x->popups().size() == 1; }, 10000);
             x->key(kEscape);
             return came && Fixtures::waitUntil([&] { return x->popups().isEmpty(); }, 10000);
         }},
    };
    // Found while the field is empty, as the browser starts.
    ASSERT_TRUE(activate([this] { return browser(); }, inField)) << program.output().constData();
    int left = 0;
    ASSERT_TRUE(Fixtures::waitUntil([&] { return (left = fieldLeft(inField)) > 0; }, 10000));
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(activate([this] { return browser(); }, inField)) << program.output().constData();
        // The field emptied of the last row's letters.
        for (int k = 0; k < 8; ++k)
            x->key(kBackSpace);
        ASSERT_TRUE(Fixtures::waitUntil([&] { return darkInField(inField, left) == 0; }, 10000));
        ASSERT_TRUE(row.keys());
        for (const char letter : QByteArray("gew"))
            x->key(quint32(letter));
        EXPECT_TRUE(Fixtures::waitUntil([&] { return darkInField(inField, left) > 10; }, 10000))
            << x->popups().size() << " menus up";
        for (int k = 0; k < 2 && !x->popups().isEmpty(); ++k)
            x->key(kEscape);
    }
}

TEST_F(MenuLetters, AltHeldWhileDraggingATornOffWindowMovesTheOthersWithIt)
{
    const QRect quay = tornOff().geometry;
    const QRect pier = x->window("Pier").geometry;
    const QPoint by(-300, 40);
    x->drag(quay.topLeft() + QPoint(100, 8), quay.topLeft() + QPoint(100, 8) + by, kAlt);
    const bool moved = Fixtures::waitUntil(
        [&] {
            return tornOff().geometry.topLeft() == quay.topLeft() + by
                && x->window("Pier").geometry.topLeft() == pier.topLeft() + by;
        },
        20000);
    x->letGo(kAlt);
    EXPECT_TRUE(moved) << "Quay at " << tornOff().geometry.x() << "," << tornOff().geometry.y() << "; Pier at "
        << x->window("Pier").geometry.x() << "," << x->window("Pier").geometry.y();
    EXPECT_TRUE(x->popups().isEmpty());
}

} // namespace
