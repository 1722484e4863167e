/*
 * Checks that TextCharacters cuts text only between user-perceived characters. left keeps at most
 * a limit counted in code points, withoutLast drops one whole final character, and leftBytes keeps
 * at most a number of UTF-8 bytes. A character that would straddle a limit is dropped whole,
 * together with any code points that belong to it.
 */
#include <gtest/gtest.h>

#include <QString>

#include "shared/textcharacters.h"
#include "testcases.h"

namespace {

const QString kSmile = QStringLiteral("\U0001F600");
const QString kFlag = QStringLiteral("\U0001F1EB\U0001F1F7");
const QString kFamily = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // five code points
const QString kAccented = QStringLiteral("e\u0301");

struct CutCase
{
    const char *name;
    QString text;
    qsizetype limit;
    QString left;        // its first limit code points, between characters
    QString withoutLast; // less its last character
};

void PrintTo(const CutCase &row, std::ostream *out) { *out << row.name; }

// Thirty a's plus the two code points of the flag, or of the accented e, make 32, which is over
// 31, so the whole character goes. The smile is one code point and fits exactly.
const CutCase kCuts[] = {
    {"AsciiWithin", "Harbour", 31, "Harbour", "Harbou"},
    {"AsciiCut", QString(40, u'a'), 31, QString(31, u'a'), QString(39, u'a')},
    {"EmojiAtTheLimitCountsOne", QString(30, u'a') + kSmile, 31, QString(30, u'a') + kSmile, QString(30, u'a')},
    {"EmojiAcrossTheLimitGoesWhole", QString(31, u'a') + kSmile, 31, QString(31, u'a'), QString(31, u'a')},
    {"CjkCountsOneEach", QString(40, QChar(0x6771)), 31, QString(31, QChar(0x6771)), QString(39, QChar(0x6771))},
    {"FlagAcrossTheLimitGoesWhole", QString(30, u'a') + kFlag, 31, QString(30, u'a'), QString(30, u'a')},
    {"AccentNeverLeftBehind", QString(30, u'a') + kAccented, 31, QString(30, u'a'), QString(30, u'a')},
    {"FamilyNeverSplit", QString(28, u'a') + kFamily, 31, QString(28, u'a'), QString(28, u'a')},
    {"Empty", QString(), 31, QString(), QString()},
};

class TextCharactersCuts : public ::testing::TestWithParam<CutCase>
{
};

TEST_P(TextCharactersCuts, NeverKeepHalfOfACharacter)
{
    const CutCase &c = GetParam();
    EXPECT_EQ(TextCharacters::left(c.text, c.limit), c.left);
    // The kept text's code-point count stays within the limit in every row, the empty one
    // included.
    EXPECT_LE(TextCharacters::count(TextCharacters::left(c.text, c.limit)), c.limit);
    EXPECT_EQ(TextCharacters::withoutLast(c.text), c.withoutLast);
}

INSTANTIATE_TEST_SUITE_P(Texts, TextCharactersCuts, ::testing::ValuesIn(kCuts), SharedTests::CaseName());

TEST(TextCharacters, ABytesCutEndsBetweenCharacters)
{
    const struct
    {
        const char *name;
        QString text;
        qsizetype bytes;
        QString expected;
    } rows[] = {
        {"fits", QStringLiteral("Z\u00fcrich"), 7, QStringLiteral("Z\u00fcrich")},
        {"two-byte letter across", QStringLiteral("Z\u00fcrich"), 2, QStringLiteral("Z")},
        {"emoji across", QString(250, u'a') + kSmile, 253, QString(250, u'a')},
        {"accent across", QString(250, u'a') + kAccented, 252, QString(250, u'a')},
    };
    // In UTF-8 the u-umlaut takes two bytes, so the word is 7 bytes and a 2-byte cut keeps only Z.
    // The smile takes four bytes (254 > 253) and the accent two (253 > 252), so the e goes with
    // its accent.
    for (const auto &row : rows)
        EXPECT_EQ(TextCharacters::leftBytes(row.text, row.bytes), row.expected) << row.name;
}

} // namespace
