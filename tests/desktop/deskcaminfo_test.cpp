/*
 * Checks how DeskCamInfo reads and writes a webcam's settings file, which holds address, rate and
 * mode on three lines. Reads accept LF, CR and CR LF endings, missing lines and a rate that is not
 * a number, and they refuse a missing file, an oversized file or a folder. Writes use LF endings,
 * MacRoman text and owner-only permissions, and an address MacRoman cannot hold still reads back
 * exactly.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "desktop/deskcaminfo.h"

namespace {

QString writeTemp(const QTemporaryDir &dir, const QByteArray &bytes)
{
    // Every row reuses mon0.inf and truncates it, so each read sees only that row's bytes; the
    // QFile closes as it goes out of scope, before the read.
    const QString path = dir.filePath(QStringLiteral("mon0.inf"));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return path;
}

} // namespace

TEST(DeskCamInfo, ReadsEveryLineEndAndShortFiles)
{
    const struct {
        const char *name;
        QByteArray bytes;
        const char *url;
        int rate;
        const char *mode;
    } rows[] = {
        {"LF", "http://a/cam.jpg\n4\ncntr\n", "http://a/cam.jpg", 4, "cntr"},
        {"CR", "http://a/cam.jpg\r4\rcntr\r", "http://a/cam.jpg", 4, "cntr"},
        {"CR LF", "http://a/cam.jpg\r\n4\r\ncntr\r\n", "http://a/cam.jpg", 4, "cntr"},
        {"no final line end", "http://a/cam.jpg\n8\nfill", "http://a/cam.jpg", 8, "fill"},
        {"empty mode line", "http://a/cam.jpg\n2\n\n", "http://a/cam.jpg", 2, ""},
        {"address only", "http://a/cam.jpg", "http://a/cam.jpg", 0, ""},
        {"empty file", "", "", 0, ""},
        {"rate not a number", "http://a/\nfast\ntile\n", "http://a/", 0, "tile"},
        {"MacRoman address", "http://a/c\x8e.jpg\n1\nauto\n", "http://a/c\u00e9.jpg", 1, "auto"},
    };
    QTemporaryDir dir;
    for (const auto &row : rows) {
        // Short files are still read: the address-only and empty-file rows expect missing lines to
        // come back as an empty string or a rate of 0.
        const std::optional<DeskCamInfo> info = DeskCamInfo::read(writeTemp(dir, row.bytes));
        ASSERT_TRUE(info) << row.name;
        EXPECT_EQ(info->url, QString::fromUtf8(row.url)) << row.name;
        EXPECT_EQ(info->rate, row.rate) << row.name;
        EXPECT_EQ(info->mode, QLatin1String(row.mode)) << row.name;
    }
}

TEST(DeskCamInfo, MissingOrOversizedFilesAreNotRead)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(DeskCamInfo::read(dir.filePath(QStringLiteral("none.inf")), &error));
    EXPECT_FALSE(error.isEmpty());
    // One byte over kMaxFileSize is enough to be refused.
    const QString big = writeTemp(dir, QByteArray(DeskCamInfo::kMaxFileSize + 1, 'a'));
    EXPECT_FALSE(DeskCamInfo::read(big));
    EXPECT_FALSE(DeskCamInfo::read(dir.path())); // a folder
}

TEST(DeskCamInfo, WritesThreeLfLinesInMacRomanForTheOwnerOnly)
{
    QTemporaryDir dir;
    const QString path = DeskCamInfo::infoPath(dir.path(), 3);
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("mon3.inf"));
    EXPECT_EQ(QFileInfo(DeskCamInfo::picturePath(dir.path(), 3)).fileName(), QStringLiteral("mon3.jpg"));
    DeskCamInfo info;
    info.url = QStringLiteral("http://user:pw@a/c\u00e9.jpg");
    info.rate = 8;
    // An empty mode is written as an empty third line.
    info.mode = QString();
    ASSERT_TRUE(info.write(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("http://user:pw@a/c\x8e.jpg\n8\n\n"));
    // The group and other read and write bits must all be clear, leaving access to the owner
    // alone.
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
}

// An address MacRoman has no code for (a torn-off webcam's, as the user typed it)
// comes back exactly; the file is then UTF-8 behind its mark.
TEST(DeskCamInfo, AnAddressOutsideMacRomanComesBackExactly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mon0.inf"));
    DeskCamInfo info;
    info.url = QString::fromUtf8("http://127.0.0.1/日本/cam.jpg");
    info.rate = 3;
    info.mode = QStringLiteral("tile");
    ASSERT_TRUE(info.write(path));
    const std::optional<DeskCamInfo> back = DeskCamInfo::read(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->url, info.url);
    EXPECT_EQ(back->rate, 3);
    EXPECT_EQ(back->mode, u"tile");
}

TEST(DeskCamInfo, NoFolderGivesNoPath)
{
    // An empty folder gives an empty path rather than a bare file name.
    EXPECT_TRUE(DeskCamInfo::infoPath(QString(), 0).isEmpty());
    EXPECT_TRUE(DeskCamInfo::picturePath(QString(), 0).isEmpty());
}
