#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QMouseEvent>

#include "controls/curllinkbutton.h"
#include "controls/macfont.h"
#include "fixtures/capturedmessages.h"
#include "testhelpers.h"

namespace {

void sendMouse(QWidget *w, QEvent::Type type, QPoint pos)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

class LinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::Highlight, QColor(40, 80, 200));
        link.setPalette(palette);
        link.setAutoFillBackground(true);
        link.setUrlOpener([this](const QUrl &url) {
            opened.push_back(url);
            return true;
        });
        link.open();
    }

    QFontMetrics metrics() const { return QFontMetrics(MacFont::font(link.URLFont, link.URLSize)); }
    // The first column with dark ink, -1 when there is none.
    int firstInkColumn(const QImage &image) const
    {
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qGray(image.pixel(x, y)) < 100)
                    return x;
        return -1;
    }

    CURLLinkButton link;
    std::vector<QUrl> opened;
};

TEST_F(LinkTest, OpenSetsDefaults)
{
    EXPECT_EQ(link.URLFont, QStringLiteral("Geneva"));
    EXPECT_EQ(link.URLSize, 9);
    EXPECT_FALSE(link.center);
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(LinkTest, FirstTitleBecomesTheAddress)
{
    link.SetTitle(QStringLiteral("https://first.example"));
    link.SetTitle(QStringLiteral("https://second.example"));
    EXPECT_EQ(link.Title, QStringLiteral("https://second.example"));
    EXPECT_EQ(link.URL, QStringLiteral("https://first.example"));
}

TEST_F(LinkTest, SetURLChangesOnlyTheAddress)
{
    link.SetTitle(QStringLiteral("support@oculora.example"));
    const QSize size = link.size();
    link.SetURL(QStringLiteral("mailto:support@oculora.example"));
    EXPECT_EQ(link.URL, QStringLiteral("mailto:support@oculora.example"));
    EXPECT_EQ(link.Title, QStringLiteral("support@oculora.example"));
    EXPECT_EQ(link.size(), size);
}

TEST_F(LinkTest, SizedToItsText)
{
    link.SetTitle(QStringLiteral("https://www.oculora.example"));
    EXPECT_EQ(link.width(), metrics().horizontalAdvance(link.Title) + 4);
    EXPECT_EQ(link.height(), metrics().height() + 2);
    link.SetURLSize(18);
    EXPECT_EQ(link.height(), metrics().height() + 2);
}

TEST_F(LinkTest, CentredTextInAFittedControlStartsWhereUncentredDoes)
{
    link.SetTitle(QStringLiteral("HHHH"));
    link.SetURLSize(20);
    const int uncentred = firstInkColumn(link.grab().toImage());
    link.SetCentered(true);
    const QImage image = link.grab().toImage();
    saveSnapshot(QStringLiteral("link_normal"), image);
    EXPECT_EQ(firstInkColumn(image), uncentred);
    EXPECT_GE(uncentred, 2);
    EXPECT_LE(uncentred, 4);
    link.resize(link.width() + 40, link.height());
    EXPECT_EQ(firstInkColumn(link.grab().toImage()), uncentred + 20);
}

TEST_F(LinkTest, PressedLookIsHighlightWithWhiteText)
{
    link.SetTitle(QStringLiteral("HHHH"));
    link.SetURLSize(20);
    sendMouse(&link, QEvent::MouseButtonPress, {5, 5});
    const QImage pressed = link.grab().toImage();
    saveSnapshot(QStringLiteral("link_pressed"), pressed);
    EXPECT_EQ(pressed.pixelColor(0, 0), QColor(40, 80, 200));
    EXPECT_GT(countPixels(pressed, [](const QColor &c) { return c == Qt::white; }), 10);
    EXPECT_EQ(countPixels(pressed, [](const QColor &c) { return qGray(c.rgb()) < 40; }), 0) << "no black text";
    sendMouse(&link, QEvent::MouseMove, {-5, 5});
    const QImage outside = link.grab().toImage();
    EXPECT_EQ(outside.pixelColor(0, 0), QColor(255, 255, 255));
    EXPECT_GT(countPixels(outside, [](const QColor &c) { return c == Qt::black; }), 10);
}

struct TrackCase
{
    friend void PrintTo(const TrackCase &c, std::ostream *os) { *os << c.name; }
    const char *name;
    std::vector<QPoint> drags;
    QPoint releaseAt;
    bool opens;
};

class LinkTracking : public LinkTest, public ::testing::WithParamInterface<TrackCase>
{
};

TEST_P(LinkTracking, OpensOnlyWhenReleasedWhilePressedInside)
{
    const TrackCase &c = GetParam();
    link.SetTitle(QStringLiteral("https://www.oculora.example/"));
    link.resize(100, 20); // fixed, so the edges in the table hold
    sendMouse(&link, QEvent::MouseButtonPress, {10, 10});
    for (const QPoint p : c.drags)
        sendMouse(&link, QEvent::MouseMove, p);
    sendMouse(&link, QEvent::MouseButtonRelease, c.releaseAt);
    ASSERT_EQ(opened.size(), c.opens ? 1u : 0u);
    if (c.opens) {
        EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://www.oculora.example/")));
    }
    EXPECT_FALSE(link.wasDown);
    EXPECT_FALSE(link.mouseInside);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LinkTracking,
    ::testing::Values(TrackCase{"Click", {}, {10, 10}, true},
                      TrackCase{"DragOutAndRelease", {{120, 10}}, {120, 10}, false},
                      TrackCase{"DragOutAndBackIn", {{120, 10}, {50, 10}}, {50, 10}, true},
                      TrackCase{"RightBorderDoesNotLeave", {{100, 10}}, {100, 10}, true},
                      TrackCase{"JustPastRightBorderLeaves", {{101, 10}}, {101, 10}, false},
                      TrackCase{"TopBorderDoesNotLeave", {{10, 0}}, {10, 0}, true},
                      TrackCase{"AboveLeaves", {{10, -1}}, {10, -1}, false},
                      TrackCase{"BorderDoesNotReenter", {{120, 10}, {100, 10}, {0, 5}}, {0, 5}, false},
                      TrackCase{"InsideReenters", {{120, 10}, {99, 19}}, {99, 19}, true}),
    [](const ::testing::TestParamInfo<TrackCase> &info) { return std::string(info.param.name); });

struct AddressCase
{
    friend void PrintTo(const AddressCase &c, std::ostream *os) { *os << c.name; }
    const char *name;
    const char *address;
    const char *opened; // nullptr: refused
};

class LinkAddress : public LinkTest, public ::testing::WithParamInterface<AddressCase>
{
};

TEST_P(LinkAddress, OpensOnlyWebAndMailAddresses)
{
    const AddressCase &c = GetParam();
    link.SetTitle(QStringLiteral("Link"));
    link.SetURL(QString::fromUtf8(c.address));
    sendMouse(&link, QEvent::MouseButtonPress, {3, 3});
    sendMouse(&link, QEvent::MouseButtonRelease, {3, 3});
    if (!c.opened) {
        EXPECT_TRUE(opened.empty());
        return;
    }
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), QString::fromUtf8(c.opened));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LinkAddress,
    ::testing::Values(AddressCase{"Http", "http://www.oculora.example/", "http://www.oculora.example/"},
                      AddressCase{"HttpsAnyCase", "HTTPS://www.oculora.example/x", "https://www.oculora.example/x"},
                      AddressCase{"Mailto", "mailto:support@oculora.example", "mailto:support@oculora.example"},
                      AddressCase{"BareWebAddress", "www.oculora.example", "http://www.oculora.example"},
                      AddressCase{"File", "file:///etc/passwd", nullptr},
                      AddressCase{"AbsolutePath", "/etc/passwd", nullptr},
                      AddressCase{"Ftp", "ftp://ftp.oculora.example/", nullptr},
                      AddressCase{"Script", "javascript:alert(1)", nullptr},
                      AddressCase{"OtherHandler", "x-oculora:run", nullptr},
                      AddressCase{"HttpWithoutHost", "http:///path", nullptr},
                      AddressCase{"EmptyMailto", "mailto:", nullptr},
                      AddressCase{"BareMailAddress", "support@oculora.example", nullptr},
                      AddressCase{"Empty", "", nullptr}),
    [](const ::testing::TestParamInfo<AddressCase> &info) { return std::string(info.param.name); });

// Records what reaches the desktop's own handlers of web and mail addresses.
class DesktopHandler : public QObject
{
    Q_OBJECT
public:
    DesktopHandler()
    {
        for (const char *scheme : {"http", "https", "mailto"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "handle");
    }
    ~DesktopHandler() override
    {
        for (const char *scheme : {"http", "https", "mailto"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> handled;
public Q_SLOTS:
    void handle(const QUrl &url) { handled.append(url); }
};

// A link opens through the program's opener alone: without one it opens nothing, and
// what it logs of a link it does not open never holds a login.
TEST(LinkFallback, OpensNothingPastTheOpenerAndLogsNoLogin)
{
    CURLLinkButton::setDefaultUrlOpener({});
    DesktopHandler desktop;
    for (const char *address : {"http://alice:s3cret@www.oculora.example/", "ftp://alice:s3cret@ftp.oculora.example/",
                                "alice:s3cret@www.oculora.example/live.jpg"}) {
        SCOPED_TRACE(address);
        CURLLinkButton link;
        link.open();
        link.SetTitle(QStringLiteral("Link"));
        link.SetURL(QString::fromUtf8(address));
        Fixtures::CapturedMessages messages;
        sendMouse(&link, QEvent::MouseButtonPress, {3, 3});
        sendMouse(&link, QEvent::MouseButtonRelease, {3, 3});
        EXPECT_TRUE(desktop.handled.isEmpty());
        ASSERT_EQ(messages.lines().size(), 1);
        EXPECT_TRUE(messages.lines().first().contains(u"oculora.example")) << qPrintable(messages.lines().first());
        EXPECT_FALSE(messages.lines().first().contains(u"s3cret")) << qPrintable(messages.lines().first());
    }
}

} // namespace

#include "curllinkbutton_test.moc"
