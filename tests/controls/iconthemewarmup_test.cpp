#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>

#include "controls/iconthemewarmup.h"

namespace {

// Icons looked up on the warm-up's thread are the theme's own once ready() returns, and
// the theme answers on the GUI thread as before, for those names and others.
TEST(IconThemeWarmUp, LooksUpOnItsThreadAndLeavesTheThemeAsItWas)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QDir themes(home.path());
    ASSERT_TRUE(themes.mkpath(QStringLiteral("warm/16x16/places")));
    QFile index(themes.filePath(QStringLiteral("warm/index.theme")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=warm\nDirectories=16x16/places\n\n[16x16/places]\nSize=16\nType=Fixed\n");
    index.close();
    QImage trash(16, 16, QImage::Format_ARGB32);
    trash.fill(qRgba(10, 120, 30, 255));
    ASSERT_TRUE(trash.save(themes.filePath(QStringLiteral("warm/16x16/places/user-trash.png"))));

    const QStringList savedPaths = QIcon::themeSearchPaths();
    const QString savedTheme = QIcon::themeName();
    QIcon::setThemeSearchPaths({home.path()});
    QIcon::setThemeName(QStringLiteral("warm"));

    IconThemeWarmUp::start({QStringLiteral("user-trash"), QStringLiteral("folder-new")});
    IconThemeWarmUp::ready();
    IconThemeWarmUp::ready(); // at once the second time
    const QIcon found = QIcon::fromTheme(QStringLiteral("user-trash"));
    ASSERT_FALSE(found.isNull());
    EXPECT_EQ(found.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32), trash);
    EXPECT_TRUE(QIcon::fromTheme(QStringLiteral("folder-new")).isNull());
    EXPECT_TRUE(QIcon::fromTheme(QStringLiteral("edit-copy")).isNull());

    QIcon::setThemeSearchPaths(savedPaths);
    QIcon::setThemeName(savedTheme);
}

} // namespace
