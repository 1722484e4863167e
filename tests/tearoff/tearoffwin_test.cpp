#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QImage>
#include <QPixmap>

#include "app/app.h"
#include "app/fakeappparts.h"
#include "tearoff/tearoffwin.h"
#include "tearoff/tearoffwinfloat.h"

namespace {

class TearOffWinTest : public ::testing::Test
{
protected:
    void SetUp() override { m_app.registerApplication(); }

    FakeAppParts m_parts;
    App m_app{m_parts};
};

struct WindowKind {
    const char *name;
    std::function<std::unique_ptr<TearOffWin>()> make;
    bool staysOnTop;
};

const WindowKind kKinds[] = {
    {"Normal", [] { return std::make_unique<TearOffWin>(); }, false},
    {"Floating", [] { return std::make_unique<TearOffWinFloat>(); }, true},
};

class TornOffKinds : public TearOffWinTest, public ::testing::WithParamInterface<WindowKind>
{
};

// What the shell asks of either kind, reached through the interface it holds.
TEST_P(TornOffKinds, AnswersTheShellThroughTheInterface)
{
    const std::unique_ptr<TearOffWin> concrete = GetParam().make();
    TornOffWindow &window = *concrete;
    EXPECT_EQ(concrete->windowFlags().testFlag(Qt::WindowStaysOnTopHint), GetParam().staysOnTop);

    EXPECT_FALSE(window.isShown());
    window.ShowMe();
    EXPECT_TRUE(window.isShown());
    EXPECT_TRUE(concrete->isVisible());
    window.HideMe();
    EXPECT_FALSE(window.isShown());

    window.applyBackColor(true, QColor(1, 2, 3));
    EXPECT_TRUE(concrete->backColorEnabled());
    EXPECT_EQ(concrete->backColor(), QColor(1, 2, 3));
    window.applyBackColor(false, QColor(4, 5, 6));
    EXPECT_FALSE(concrete->backColorEnabled());
    EXPECT_EQ(concrete->backColor(), QColor(4, 5, 6));
}

INSTANTIATE_TEST_SUITE_P(Kinds, TornOffKinds, ::testing::ValuesIn(kKinds),
                         [](const auto &info) { return std::string(info.param.name); });

// A window viewing a webcam joins the application's list once, and leaves it when it goes.
TEST_F(TearOffWinTest, ViewingAWebcamRegistersTheWindowUntilItGoes)
{
    auto cam = std::make_shared<CWebCam>(QStringLiteral("http://127.0.0.1/cam.jpg"), 0, QStringLiteral("Pier"),
                                         QString(), QString(), QString());
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    auto window = std::make_unique<TearOffWin>();
    window->ViewWebCam(cam, QPixmap::fromImage(image));
    window->ViewWebCam(cam, QPixmap::fromImage(image));
    ASSERT_EQ(m_app.CamWins.size(), 2);
    EXPECT_EQ(m_app.CamWins.at(1), window.get());
    EXPECT_EQ(window->windowTitle(), u"Pier");
    EXPECT_EQ(window->picture().size(), QSize(40, 30));
    EXPECT_TRUE(m_app.CamWins.at(1)->isShown());

    window.reset();
    EXPECT_EQ(m_app.CamWins.size(), 1);
}

// A window that goes leaves whichever list holds it.
TEST_F(TearOffWinTest, ADestroyedWindowLeavesBothLists)
{
    auto normal = std::make_unique<TearOffWin>();
    auto floating = std::make_unique<TearOffWinFloat>();
    m_app.CamWins.append(normal.get());
    m_app.FCamWins.append(floating.get());
    normal.reset();
    floating.reset();
    EXPECT_EQ(m_app.CamWins.size(), 1);
    EXPECT_EQ(m_app.FCamWins.size(), 1);
}

} // namespace
