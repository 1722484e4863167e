#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

#include "runtime/atomicfile.h"

namespace {

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(AtomicFile, WritesLinesWithLfAndKeepsValuesOnOneLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out");
    ASSERT_TRUE(Runtime::writeTextLines(path, {"first", "two\r\nparts", QString::fromUtf8("caf\u00e9")},
                                        Runtime::Encoding::MacRoman));
    EXPECT_EQ(contents(path), QByteArray("first\ntwo  parts\ncaf\x8e\n"));
}

TEST(AtomicFile, PrivateFilesAreOwnerOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("secret");
    ASSERT_TRUE(Runtime::writeFileAtomically(path, "user:pass", Runtime::FileAccess::Private));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Rewriting keeps what the user set up: a link still names the file it named, and a
// file keeps the mode it was given, unless it must be owner-only.
TEST(AtomicFile, LinksAreFollowedAndModesKept)
{
    QTemporaryDir dir;
    const QString real = dir.filePath("real");
    const QString link = dir.filePath("link");
    ASSERT_TRUE(Runtime::writeFileAtomically(real, "old"));
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0640), 0);

    const auto mode = [&real] {
        struct stat st {};
        return ::stat(QFile::encodeName(real).constData(), &st) == 0 ? st.st_mode & 0777 : 0u;
    };
    ASSERT_TRUE(Runtime::writeFileAtomically(link, "new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contents(real), "new");
    EXPECT_EQ(mode(), 0640u);
    ASSERT_TRUE(Runtime::writeFileAtomically(link, "secret", Runtime::FileAccess::Private));
    EXPECT_EQ(contents(real), "secret");
    EXPECT_EQ(mode(), 0600u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
}

TEST(AtomicFile, FailedWriteKeepsTheOldFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores folder permissions";
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs");
    ASSERT_TRUE(Runtime::writeFileAtomically(path, "old"));
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0500), 0);
    QString error;
    EXPECT_FALSE(Runtime::writeFileAtomically(path, "new", Runtime::FileAccess::Default, &error));
    EXPECT_FALSE(error.isEmpty());
    ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
    EXPECT_EQ(contents(path), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// A disk that fills up mid-write, which also fails for root: the file-size limit.
TEST(AtomicFile, WriteCutShortKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs");
    ASSERT_TRUE(Runtime::writeFileAtomically(path, "old"));

    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = Runtime::writeFileAtomically(path, QByteArray(4096, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(contents(path), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(AtomicFile, ReadWholeFileRefusesOversizedFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("big");
    ASSERT_TRUE(Runtime::writeFileAtomically(path, QByteArray(100, 'x')));
    QByteArray data;
    EXPECT_TRUE(Runtime::readWholeFile(path, &data, 100));
    EXPECT_EQ(data.size(), 100);
    EXPECT_FALSE(Runtime::readWholeFile(path, &data, 99));
    EXPECT_FALSE(Runtime::readWholeFile(dir.filePath("absent"), &data, 99));
}

} // namespace
