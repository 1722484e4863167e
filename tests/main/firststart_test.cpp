#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>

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

// A first start asks whether movies can be recorded without FFmpeg's libraries ever
// coming into the program. Where the install kept its check program's yes, as the build
// does, the start takes it and asks nothing; where it did not, the check program, beside
// the plug-in, asks FFmpeg, and the yes is remembered in the user's cache.
TEST(FirstStart, MovieSupportIsAskedWithoutMappingFFmpeg)
{
    if (QProcess::execute(QStringLiteral(OCULORA_MOVIECHECK), {}) != 0)
        GTEST_SKIP() << "this FFmpeg cannot write the program's movies: the start shows its dialog";
    const struct
    {
        const char *name;
        std::optional<Installed::Plugins> installed; // none: the build's program
        bool rememberedForTheUser;
    } cases[] = {
        {"the build's program", std::nullopt, false},
        {"an installed copy", Installed::Plugins::TheBuilds, false},
        {"an install that kept no answer", Installed::Plugins::WithoutAKeptAnswer, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Installed> installed;
        Program program;
        if (c.installed) {
            installed = std::make_unique<Installed>(*c.installed);
            program.setProgram(installed->program());
        }
        program.start(QStringLiteral("offscreen"));
        ASSERT_TRUE(Fixtures::waitUntil([&] { return program.launched(); }, 30000)) << program.output().constData();
        const QByteArray maps = mapped(program.pid());
        ASSERT_FALSE(maps.isEmpty());
        EXPECT_FALSE(maps.contains("libavcodec")) << "FFmpeg was loaded at the start";
        EXPECT_FALSE(maps.contains("libavformat")) << "FFmpeg was loaded at the start";
        EXPECT_EQ(QFile::exists(program.home() + QStringLiteral("/.cache/Oculora/movie support")),
                  c.rememberedForTheUser);
        program.signal(SIGTERM);
        EXPECT_TRUE(program.endedCleanly()) << program.output().constData();
    }
}

} // namespace
