#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>

#include "webservice/smtpreplies.h"

namespace {

// Everything the reader gives for what arrived in these pieces: "code|text" a reply,
// and "garbage|…" when it gave up.
QList<QByteArray> readAll(const QList<QByteArray> &pieces)
{
    SmtpReplies replies;
    QList<QByteArray> out;
    for (const QByteArray &piece : pieces) {
        replies.add(piece);
        while (const std::optional<SmtpReplies::Reply> reply = replies.next())
            out << QByteArray(reply->code).append('|').append(reply->text);
        if (replies.overflowing()) {
            out << QByteArray("garbage|").append(replies.garbage());
            break;
        }
    }
    return out;
}

TEST(SmtpReplies, LinesJoinAcrossPiecesAndAMultiLineReplyCountsAtItsLast)
{
    struct Case {
        const char *name;
        QList<QByteArray> pieces;
        QList<QByteArray> expected;
    };
    const QList<Case> cases = {
        {"one reply", {"220 hi\r\n"}, {"220|220 hi\r"}},
        {"cut anywhere", {"2", "20 h", "i\r", "\n250 ok\n"}, {"220|220 hi\r", "250|250 ok\r"}},
        {"multi-line", {"250-one\r\n250-two\r\n", "250 three\r\n"}, {"250|250-one\r250-two\r250 three\r"}},
        {"no continuation without a code", {"abc-d\r\n"}, {"abc|abc-d\r"}},
        {"short lines", {"\n2\r\n"}, {"|\r", "2|2\r"}},
        {"no line end yet", {"220 waiting"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readAll(c.pieces), c.expected);
    }
}

TEST(SmtpReplies, AReplyPastTheCapIsGarbageHoweverItArrives)
{
    const QByteArray endless = QByteArray("250-x\r\n").repeated(1 << 20);
    // Megabytes of whole lines in one read, continued lines in small reads, and one
    // line without an end: each ends as garbage, read in time linear in its length.
    QList<QByteArray> smallReads;
    for (qsizetype at = 0; at < endless.size(); at += 4096)
        smallReads << endless.mid(at, 4096);
    for (const QList<QByteArray> &pieces :
         {QList<QByteArray>{endless}, smallReads, QList<QByteArray>{QByteArray(SmtpReplies::kMaxReplyBytes + 1, 'x')}}) {
        const QList<QByteArray> out = readAll(pieces);
        ASSERT_EQ(out.size(), 1);
        EXPECT_TRUE(out[0].startsWith("garbage|"));
        EXPECT_LE(out[0].size(), qsizetype(sizeof "garbage|") - 1 + 200);
    }
    // Up to the cap a long reply is still one.
    const QByteArray longest = QByteArray("250-x\r\n").repeated(2000).append("250 end\r\n");
    ASSERT_LT(longest.size(), SmtpReplies::kMaxReplyBytes);
    EXPECT_EQ(readAll({longest}).size(), 1);
    EXPECT_TRUE(readAll({longest})[0].startsWith("250|250-x\r"));
}

} // namespace
