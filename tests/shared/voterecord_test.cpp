/*
 * Tests of VoteRecord, a file of addresses that were voted for, and of
 * ServiceAddresses::mailHostFrom. Each record test works in a QTemporaryDir and passes that path
 * to record and hasVoted, so the user's real record is never touched. Only path() is checked
 * against XDG_CONFIG_HOME. In the record each address takes one line and lines are separated by
 * carriage returns. The record is capped at VoteRecord::kMaxBytes, and addresses are matched
 * without regard to case.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "shared/serviceaddresses.h"
#include "shared/voterecord.h"

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    // Returns the text <missing> when the file cannot be opened, so a missing file fails a
    // comparison instead of matching an empty record.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failed ASSERT in a void helper only leaves the helper, and the calling test carries on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

TEST(VoteRecord, LiesInTheConfigFolderItself)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // The record is a file named ivt directly in the config folder, not in a subfolder of it.
    EXPECT_EQ(VoteRecord::path(), QDir(config.path()).filePath(QStringLiteral("ivt")));
}

TEST(VoteRecord, GrowsByOneAddressPerVote)
{
    struct Case {
        const char *name;
        QByteArray before; // empty name: no file
        bool exists;
        QByteArray after;
    };
    // A new address follows a carriage return, so an empty file gains a leading CR. LF line ends
    // are rewritten as CR. A file over kMaxBytes is dropped and restarted with the new address
    // alone.
    const Case cases[] = {
        {"first vote", {}, false, "http://c/3.jpg"},
        {"third vote", "http://a/1.jpg\rhttp://b/2.jpg", true, "http://a/1.jpg\rhttp://b/2.jpg\rhttp://c/3.jpg"},
        {"an empty record", "", true, "\rhttp://c/3.jpg"},
        {"LF line ends", "http://a/1.jpg\nhttp://b/2.jpg\n", true, "http://a/1.jpg\rhttp://b/2.jpg\rhttp://c/3.jpg"},
        {"over the cap starts again", QByteArray(VoteRecord::kMaxBytes + 1, 'x'), true, "http://c/3.jpg"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ivt"));
        if (c.exists)
            put(path, c.before);
        QString error;
        ASSERT_TRUE(VoteRecord::record(QStringLiteral("http://c/3.jpg"), path, &error)) << qPrintable(error);
        EXPECT_EQ(contents(path), c.after);
    }
}

TEST(VoteRecord, KnowsAVoteWithoutRegardToCase)
{
    struct Case {
        const char *name;
        QByteArray record;
        bool exists;
        QString url;
        bool voted;
    };
    const QByteArray two = "http://a/1.jpg\rHTTP://B/Cam.JPG";
    // two, plus a CR, plus the filler makes exactly kMaxBytes, the largest record that is still
    // read.
    QByteArray atCap = two + '\r' + QByteArray(VoteRecord::kMaxBytes - two.size() - 1, 'x');
    const Case cases[] = {
        {"no record", {}, false, "http://a/1.jpg", false},
        {"listed", two, true, "http://a/1.jpg", true},
        {"other case", two, true, "http://b/cam.jpg", true},
        {"not listed", two, true, "http://c/3.jpg", false},
        {"a part is not a line", two, true, "http://a/1", false},
        {"exactly at the cap", atCap, true, "http://b/cam.jpg", true},
        {"one byte over is forgotten", atCap + 'x', true, "http://b/cam.jpg", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ivt"));
        if (c.exists)
            put(path, c.record);
        EXPECT_EQ(VoteRecord::hasVoted(c.url, path), c.voted);
        // A record over the cap is removed when read, while one within the cap is left in place.
        EXPECT_EQ(QFile::exists(path), c.exists && c.record.size() <= VoteRecord::kMaxBytes);
    }
}

// An address is recorded as it is, whatever it holds: a vote is known again, and no
// other address is taken for it. A record of earlier votes in MacRoman is read as such.
TEST(VoteRecord, KnowsEveryAddressAsItWasVotedFor)
{
    const QString earlier = QString::fromUtf8("http://a/Z\u00fcrich.jpg");
    const QByteArray macRoman = "http://a/Z\x9frich.jpg";
    struct Row
    {
        const char *name;
        QString url;
        QString other; // what a record that lost characters would take for it
    };
    const Row rows[] = {
        {"cyrillic", QString::fromUtf8("http://a/камера.jpg"), "http://a/??????.jpg"},
        {"CJK", QString::fromUtf8("http://a/日本.jpg"), "http://a/??.jpg"},
        {"emoji", QString::fromUtf8("http://a/🌊.jpg"), "http://a/?.jpg"},
        {"MacRoman", QString::fromUtf8("http://a/caf\u00e9.jpg"), "http://a/caf?.jpg"},
        {"percent and at", QStringLiteral("http://u@a/50%.jpg"), "http://u@a/50.jpg"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ivt"));
        put(path, macRoman);
        QString error;
        ASSERT_TRUE(VoteRecord::record(row.url, path, &error)) << qPrintable(error);
        EXPECT_TRUE(VoteRecord::hasVoted(row.url, path));
        // Upper-casing the whole address, host and path alike, still finds the vote.
        EXPECT_TRUE(VoteRecord::hasVoted(row.url.toUpper(), path));
        EXPECT_TRUE(VoteRecord::hasVoted(earlier, path));
        // An address whose characters were turned into question marks, or dropped, must not be
        // taken for the vote.
        EXPECT_FALSE(VoteRecord::hasVoted(row.other, path));
        // After a second write both the new address and the earlier MacRoman one must still be
        // found.
        ASSERT_TRUE(VoteRecord::record(QStringLiteral("http://b/2.jpg"), path, &error)) << qPrintable(error);
        EXPECT_TRUE(VoteRecord::hasVoted(row.url, path));
        EXPECT_TRUE(VoteRecord::hasVoted(earlier, path));
        // The record must not be readable by group or others.
        EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    }
}

TEST(VoteRecord, AnUnreadableRecordReadsAsEmptyAndAFailedWriteKeepsIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ivt"));
    // A directory at the path can be neither read nor written as a record.
    ASSERT_TRUE(QDir().mkdir(path)); // not a file
    EXPECT_FALSE(VoteRecord::hasVoted(QStringLiteral("http://a/1.jpg"), path));
    QString error;
    EXPECT_FALSE(VoteRecord::record(QStringLiteral("http://a/1.jpg"), path, &error));
    EXPECT_FALSE(error.isEmpty());
    // The failed write leaves the directory in place rather than replacing it.
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST(ServiceAddresses, ReadsTheMailServerSetting)
{
    struct Case {
        const char *text;
        bool valid;
        QString host;
        quint16 port;
    };
    // A host alone gets port 25, and a port must be a number from 1 to 65535. An IPv6 address is
    // written in brackets and comes back without them. A scheme, a user part, a blank or a line
    // break makes the text invalid.
    const Case cases[] = {
        {"127.0.0.1", true, "127.0.0.1", 25},
        {"127.0.0.1:2525", true, "127.0.0.1", 2525},
        {"mail.example.org:587", true, "mail.example.org", 587},
        {"[::1]:2525", true, "::1", 2525},
        {"", false, "", 0},
        {"host:", false, "", 0},
        {"host:0", false, "", 0},
        {"host:99999", false, "", 0},
        {"host:x", false, "", 0},
        {"smtp://host", false, "", 0},
        {"user@host", false, "", 0},
        {"ho st", false, "", 0},
        {"host\r\nRCPT", false, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<ServiceAddresses::MailHost> host = ServiceAddresses::mailHostFrom(QLatin1String(c.text));
        ASSERT_EQ(host.has_value(), c.valid);
        if (host) {
            EXPECT_EQ(host->host, c.host);
            EXPECT_EQ(host->port, c.port);
        }
    }
}

} // namespace
