#include <gtest/gtest.h>

#include <csignal>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fixtures/scriptedserver.h"
#include "fixtures/testpictures.h"
#include "program.h"

// The program downloads pictures into its temporary folder, which the user shares with
// every other program: the user's own folders there stay whatever their names, and a
// run killed in the middle of a download leaves nothing behind.
namespace {

TEST(TemporaryFiles, DownloadsKeepTheUsersFoldersAndAKillLeavesNothing)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    // Named as a run of the program once named its folder, with a process number that
    // runs no program.
    const QString usersFolder = temporary.filePath(QStringLiteral("oculora-2026-holiday-recordings"));
    ASSERT_TRUE(QDir().mkpath(usersFolder));
    QFile movie(usersFolder + QStringLiteral("/movie.mov"));
    ASSERT_TRUE(movie.open(QIODevice::WriteOnly));
    movie.write("moov");
    movie.close();

    // Three whole pictures, then one that stops halfway and never ends.
    Fixtures::ScriptedServer camera;
    ASSERT_TRUE(camera.listenLocal());
    const QByteArray picture = jpegOf(Qt::blue);
    int served = 0;
    camera.setResponder([&](const QByteArray &) {
        if (++served <= 3)
            return Fixtures::Reply::ok(picture);
        Fixtures::Reply halfway = Fixtures::Reply::raw("HTTP/1.0 200 OK\r\nContent-Length: "
                                                      + QByteArray::number(picture.size()) + "\r\n\r\n"
                                                      + picture.left(picture.size() / 2));
        halfway.closeAfter = false;
        return halfway;
    });

    Program program;
    program.setEnvironment(QStringLiteral("TMPDIR"), temporary.path());
    // A torn-off window that asks for the next picture as soon as it has one.
    const QString tears = program.settings(QStringLiteral("TearOff WebCams"));
    ASSERT_TRUE(QDir().mkpath(tears));
    QFile tear(tears + QStringLiteral("/Pier"));
    ASSERT_TRUE(tear.open(QIODevice::WriteOnly));
    tear.write("Pier\n" + camera.url(QStringLiteral("/cam.jpg")).toUtf8()
               + "\n8\n\n\n20,40,275,214\n1\nFloating:false\n0\n0,0\n\n\n\n\n100\n1\n0\n0\n");
    tear.close();
    program.start(QStringLiteral("offscreen"));
    ASSERT_TRUE(Fixtures::waitUntil([&] { return camera.requestCount() >= 4; }, 60000))
        << camera.requestCount() << " requests; " << program.output().constData();
    // The half picture has reached the program.
    ASSERT_TRUE(Fixtures::waitUntil([&] { return served >= 4 && program.running(); }, 5000));

    EXPECT_TRUE(QFile::exists(usersFolder + QStringLiteral("/movie.mov")));
    program.signal(SIGKILL);
    EXPECT_FALSE(program.endedCleanly());
    EXPECT_EQ(QDir(temporary.path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                  .join(u", ")
                  .toStdString(),
              "oculora-2026-holiday-recordings");
}

} // namespace
