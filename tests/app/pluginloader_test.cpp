#include <gtest/gtest.h>

#include <QPainter>
#include <QTemporaryDir>

#include "app/pluginentrypoints.h"
#include "app/pluginloader.h"

namespace {

TEST(PluginLoader, LoadsWeftkitAndFindsItsRoutineByDeclaration)
{
    PluginLoader loader;
    QString error;
    ASSERT_TRUE(loader.load(QStringLiteral(WEFTKIT_LIBRARY), &error)) << error.toStdString();
    EXPECT_EQ(loader.modules(), QStringList{QStringLiteral("Weftkit")});
    EXPECT_NE(loader.lookup(QStringLiteral("WfSelectGraphics(g as graphics)")), nullptr);
    EXPECT_EQ(loader.lookup(QStringLiteral("WfSelectGraphics")), nullptr);
}

TEST(PluginLoader, SelectGraphicsReachesTheHostThroughThePlugin)
{
    PluginLoader loader;
    QString error;
    ASSERT_TRUE(PluginEntryPoints::_InitPluginEntrypoints(loader, QStringLiteral(WEFTKIT_FOLDER), &error))
        << error.toStdString();
    ASSERT_TRUE(PluginEntryPoints::isBound());
    QImage image(4, 4, QImage::Format_ARGB32);
    QPainter painter(&image);
    PluginEntryPoints::WfSelectGraphics(&painter);
    EXPECT_EQ(PluginEntryPoints::currentGraphics(), &painter);
    PluginEntryPoints::unbind();
}

TEST(PluginLoader, WithoutTheHostEntryTheRoutineDoesNothing)
{
    // A loader that offers no "SelectGraphics": the plug-in's routine must not crash.
    PluginLoader loader;
    ASSERT_TRUE(loader.load(QStringLiteral(WEFTKIT_LIBRARY)));
    auto routine = reinterpret_cast<void (*)(void *)>(loader.lookup(QStringLiteral("WfSelectGraphics(g as graphics)")));
    ASSERT_NE(routine, nullptr);
    int graphics = 0;
    routine(&graphics);
    SUCCEED();
}

TEST(PluginLoader, AMissingPluginIsReportedAndNothingIsBound)
{
    QTemporaryDir empty;
    PluginLoader loader;
    QString error;
    EXPECT_FALSE(PluginEntryPoints::_InitPluginEntrypoints(loader, empty.path(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("libweftkit.so"))) << error.toStdString();
    EXPECT_FALSE(PluginEntryPoints::isBound());
    EXPECT_FALSE(loader.isLoaded());
    QImage image(4, 4, QImage::Format_ARGB32);
    QPainter painter(&image);
    PluginEntryPoints::WfSelectGraphics(&painter); // does nothing, says nothing
    EXPECT_EQ(PluginEntryPoints::currentGraphics(), nullptr);
}

TEST(PluginLoader, RefusesRelativePathsAndLibrariesWithoutEntryPoint)
{
    PluginLoader loader;
    QString error;
    EXPECT_FALSE(loader.load(QStringLiteral("libweftkit.so"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("not absolute")));

    QTemporaryDir dir;
    const QString fake = dir.filePath(QStringLiteral("libweftkit.so"));
    QFile file(fake);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a library");
    file.close();
    EXPECT_FALSE(loader.load(fake, &error));
    EXPECT_FALSE(loader.isLoaded());
}

} // namespace
