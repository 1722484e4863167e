#include <gtest/gtest.h>

#include <QFileInfo>

#include "app/programfolders.h"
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
