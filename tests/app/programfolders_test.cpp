#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "app/moviesupport.h"
#include "app/pluginentrypoints.h"
#include "app/pluginloader.h"
#include "app/programfolders.h"
#include "fixtures/capturedmessages.h"
#include "common/coveredproc.h"

// The program finds its own folder, and through it the standard cams, its plug-in and its
// movie check, wherever it runs: where /proc cannot be read too, before the application
// object is made as after.
TEST(ProgramFolders, TheProgramsOwnFolderIsFoundWhereProcCannotBeRead)
{
    const QString expected = QFileInfo(QStringLiteral(APP_TESTS_FOLDER)).canonicalFilePath();
    EXPECT_EQ(ProgramFolders::programFolder().toStdString(), expected.toStdString());
    if (!CoveredProc::runsWithProcCovered())
        return;
    EXPECT_EQ(ProgramFolders::programFolder().toStdString(), expected.toStdString());
}

// Where the program's own folder cannot be found (no /proc, and a start through a
// descriptor, /dev/fd/N, a name only /proc resolves), nothing is looked for in the
// working folder: there is no plug-in and no movie check, and standard error says why,
// even with a movie check and a plug-in folder where the installed ones would be from
// there.
TEST(ProgramFolders, WithoutTheProgramsOwnFolderNoPluginOrMovieCheckIsRun)
{
    if (!CoveredProc::runsWithProcCovered(CoveredProc::Start::ThroughDescriptor))
        return;
    EXPECT_TRUE(ProgramFolders::programFolder().isEmpty()) << ProgramFolders::programFolder().toStdString();

    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString bin = work.filePath(QStringLiteral("bin"));
    const QString beside = QDir::cleanPath(QDir(bin).filePath(QStringLiteral(OCULORA_REL_PLUGIN_DIR)));
    ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(beside));
    const QString ran = work.filePath(QStringLiteral("ran"));
    QFile check(QDir(beside).filePath(QStringLiteral("oculora-moviecheck")));
    ASSERT_TRUE(check.open(QIODevice::WriteOnly));
    check.write(QByteArrayLiteral("#!/bin/sh\ntouch '") + QFile::encodeName(ran) + "'\nexit 0\n");
    check.close();
    ASSERT_TRUE(check.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(bin));
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });

    EXPECT_EQ(ProgramFolders::plugins().toStdString(), "");
    EXPECT_EQ(ProgramFolders::standardCams().toStdString(), "");
    EXPECT_EQ(MovieSupport::checkProgram().toStdString(), "");

    QFile::remove(MovieSupport::rememberedFile());
    Fixtures::CapturedMessages messages;
    MovieSupport::StartupCheck startup;
    startup.answer();
    EXPECT_FALSE(QFile::exists(ran)) << "the movie check was run from the working folder";
    EXPECT_TRUE(messages.holding(QStringLiteral("No file name specified")).isEmpty())
        << "a file with no name was opened";
    EXPECT_FALSE(messages.holding(QStringLiteral("own folder cannot be found; the movie check is not run")).isEmpty())
        << messages.lines().join(u'\n').toStdString();

    PluginLoader loader;
    QString error;
    EXPECT_FALSE(PluginEntryPoints::_InitPluginEntrypoints(loader, ProgramFolders::plugins(), &error));
    EXPECT_EQ(error.toStdString(), "the program's own folder cannot be found");
    PluginEntryPoints::unbind();
}
