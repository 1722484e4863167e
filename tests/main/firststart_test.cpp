#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include <QFile>
#include <QProcess>

#include "fixtures/scriptedserver.h"
#include "installed.h"
#include "program.h"

namespace {

QByteArray mapped(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

// A first start, with no answer remembered in the cache, asks whether movies can be
// recorded without FFmpeg's libraries ever coming into the program: its check program,
// beside the plug-in, asks FFmpeg. The yes is remembered for the next start.
TEST(FirstStart, MovieSupportIsAskedWithoutMappingFFmpeg)
{
    if (QProcess::execute(QStringLiteral(OCULORA_MOVIECHECK), {}) != 0)
        GTEST_SKIP() << "this FFmpeg cannot write the program's movies: the start shows its dialog";
    for (const bool installedCopy : {false, true}) {
        SCOPED_TRACE(installedCopy ? "an installed copy" : "the build's program");
        std::unique_ptr<Installed> installed;
        Program program;
        if (installedCopy) {
            installed = std::make_unique<Installed>();
            program.setProgram(installed->program());
        }
        program.start(QStringLiteral("offscreen"));
        ASSERT_TRUE(Fixtures::waitUntil([&] { return program.launched(); }, 30000)) << program.output().constData();
        const QByteArray maps = mapped(program.pid());
        ASSERT_FALSE(maps.isEmpty());
        EXPECT_FALSE(maps.contains("libavcodec")) << "FFmpeg was loaded at the start";
        EXPECT_FALSE(maps.contains("libavformat")) << "FFmpeg was loaded at the start";
        EXPECT_TRUE(QFile::exists(program.home() + QStringLiteral("/.cache/Oculora/movie support")));
        program.signal(SIGTERM);
        EXPECT_TRUE(program.endedCleanly()) << program.output().constData();
    }
}

} // namespace
