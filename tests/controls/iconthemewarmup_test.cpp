#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>

#include "controls/iconthemewarmup.h"
#include "testhelpers.h"

namespace {

// Icons looked up on the warm-up's thread are the theme's own once ready() returns, and
// the theme answers on the GUI thread as before, for those names and others.
TEST(IconThemeWarmUp, LooksUpOnItsThreadAndLeavesTheThemeAsItWas)
{
    const QColor green(10, 120, 30);
    const TemporaryIconTheme theme({{QStringLiteral("user-trash"), green}});
    ASSERT_TRUE(theme.isValid());

    IconThemeWarmUp::start({QStringLiteral("user-trash"), QStringLiteral("folder-new")});
    IconThemeWarmUp::ready();
    IconThemeWarmUp::ready(); // at once the second time
    const QIcon found = QIcon::fromTheme(QStringLiteral("user-trash"));
    ASSERT_FALSE(found.isNull());
    EXPECT_EQ(found.pixmap(16, 16).toImage().pixelColor(8, 8), green);
    EXPECT_TRUE(QIcon::fromTheme(QStringLiteral("folder-new")).isNull());
    EXPECT_TRUE(QIcon::fromTheme(QStringLiteral("edit-copy")).isNull());
}

} // namespace
