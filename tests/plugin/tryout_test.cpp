#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct TryoutRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// The tryout as the README runs it, on a small photo, with no scanner to find.
TryoutRun runTryout(const QTemporaryDir &work, const QString &folder)
{
    const QString photo = work.filePath(QStringLiteral("photo.png"));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(qRgb(200, 120, 40));
    EXPECT_TRUE(picture.save(photo));
    QDir(work.path()).mkdir(QStringLiteral("sane"));
    QProcess tryout;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("SANE_CONFIG_DIR"), work.filePath(QStringLiteral("sane")));
    tryout.setProcessEnvironment(environment);
    tryout.start(QStringLiteral(WEFTKIT_TRYOUT), {QStringLiteral(WEFTKIT_LIBRARY_FILE), photo, folder});
    EXPECT_TRUE(tryout.waitForFinished(-1));
    return {tryout.exitStatus() == QProcess::NormalExit ? tryout.exitCode() : -1,
            QString::fromLocal8Bit(tryout.readAllStandardOutput()),
            QString::fromLocal8Bit(tryout.readAllStandardError())};
}

// A folder the files cannot go into fails the run, and no path is given as saved that
// was not.
TEST(WeftkitTryout, AMissingFolderSavesNothingAndFails)
{
    QTemporaryDir work;
    const QString missing = work.filePath(QStringLiteral("no such folder"));
    const TryoutRun run = runTryout(work, missing);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_FALSE(run.out.contains(missing)) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(missing)) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST(WeftkitTryout, AFileThatCannotBeSavedIsToldAndFailsTheRun)
{
    QTemporaryDir work;
    const QString folder = work.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A folder where the copy was to go: no user, root included, can write it.
    const QString taken = QDir(folder).filePath(QStringLiteral("copy.png"));
    ASSERT_TRUE(QDir().mkdir(taken));
    const TryoutRun run = runTryout(work, folder);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains(QStringLiteral("could not save ") + taken)) << run.err.toStdString();
    EXPECT_FALSE(run.out.contains(taken)) << run.out.toStdString();
    // The others are saved and said to be.
    const QString inverted = QDir(folder).filePath(QStringLiteral("inverted.png"));
    EXPECT_TRUE(run.out.contains(inverted)) << run.out.toStdString();
    EXPECT_TRUE(QFileInfo(inverted).isFile());
}

} // namespace
