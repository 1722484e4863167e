#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fixtures/scriptedserver.h"
#include "fixtures/testpictures.h"
#include "program.h"
#include "runtime/atomicfile.h"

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

// Where descriptors were short, a run downloads into marked files with names; a run killed
// then leaves them, and the next start takes them away, whether it is short of descriptors
// or not. A file of the user's with a name like theirs stays.
TEST(TemporaryFiles, TheDownloadsOfAKilledRunGoAtTheNextStart)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const QString stem = temporary.filePath(QStringLiteral("oculora-download"));
    QStringList leftovers;
    for (int i = 0; i < 6; ++i) {
        QString name;
        const int fd = Runtime::createTemporaryBeside(stem, 0600, &name);
        ASSERT_GE(fd, 0);
        ::write(fd, "\xff\xd8\xff", 3);
        ::close(fd);
        leftovers << name;
    }
    QFile users(stem);
    ASSERT_TRUE(users.open(QIODevice::WriteOnly));
    users.write("the user's own");
    users.close();

    Program program;
    program.setEnvironment(QStringLiteral("TMPDIR"), temporary.path());
    program.start(QStringLiteral("offscreen"));
    ASSERT_TRUE(Fixtures::waitUntil([&] { return program.launched() || !program.running(); }, 60000))
        << program.output().constData();
    EXPECT_TRUE(Fixtures::waitUntil(
        [&] { return std::none_of(leftovers.cbegin(), leftovers.cend(), [](const QString &f) { return QFile::exists(f); }); },
        30000));
    EXPECT_TRUE(QFile::exists(stem));
    program.signal(SIGTERM);
    EXPECT_TRUE(program.endedCleanly());
}

} // namespace
