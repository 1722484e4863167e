#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "app/lazylibraries.h"
#include "app/moviesupport.h"

namespace {

bool ffmpegLoaded()
{
    void *handle = ::dlopen(LazyLibraries::kAvCodec, RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

void remember(const QByteArray &record)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(MovieSupport::rememberedFile()).path()));
    QFile file(MovieSupport::rememberedFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(record);
}

QByteArray remembered()
{
    QFile file(MovieSupport::rememberedFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Start-up asks through the remembered answer, so that FFmpeg's hundred libraries are
// opened by the first recording, not by every start.
TEST(MovieSupport, ARememberedYesForTheseLibrariesOpensNothing)
{
    // Whether FFmpeg is loaded is a fact of the whole process, and an earlier test of this
    // one may have loaded it: then the question goes to a fresh process of this binary.
    if (ffmpegLoaded() && qEnvironmentVariableIsEmpty("OCULORA_FRESH_PROCESS")) {
        QProcess fresh;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("OCULORA_FRESH_PROCESS"), QStringLiteral("1"));
        fresh.setProcessEnvironment(environment);
        fresh.setProcessChannelMode(QProcess::MergedChannels);
        fresh.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=MovieSupport.ARememberedYesForTheseLibrariesOpensNothing")});
        ASSERT_TRUE(fresh.waitForFinished(60000));
        EXPECT_EQ(fresh.exitCode(), 0) << fresh.readAll().toStdString();
        return;
    }
    ASSERT_FALSE(MovieSupport::librariesIdentity().isEmpty());
    remember(MovieSupport::librariesIdentity());
    EXPECT_TRUE(MovieSupport::canWriteMoviesRemembered());
    EXPECT_FALSE(ffmpegLoaded());
}

// No record, or one made with other libraries: FFmpeg itself is asked and a yes is
// recorded for the libraries there are now.
TEST(MovieSupport, WithoutARecordForTheseLibrariesFFmpegIsAskedAndAYesRecorded)
{
    for (const QByteArray &record : {QByteArray(), QByteArray("/usr/lib/libavcodec.so.1 1 1\n")}) {
        if (!record.isEmpty())
            remember(record);
        EXPECT_EQ(MovieSupport::canWriteMoviesRemembered(), MovieSupport::canWriteMovies());
        EXPECT_TRUE(ffmpegLoaded());
        if (MovieSupport::canWriteMovies()) {
            EXPECT_EQ(remembered(), MovieSupport::librariesIdentity());
        }
        QFile::remove(MovieSupport::rememberedFile());
    }
}

} // namespace
