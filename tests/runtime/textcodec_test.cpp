/*
 * Table checks for Runtime's text codec. Decode and encode must round trip in MacRoman,
 * Windows-1252 and UTF-8. Each unmappable character encodes as one '?', and undefined bytes decode
 * as U+FFFD. outside and outsideMacRoman must report the characters a set lacks. toMacRomanOrUtf8
 * writes UTF-8 behind an EF BB BF mark when it must, and takeEncodingMark reads that mark back to
 * choose the decoding.
 */
#include <gtest/gtest.h>

#include "runtime/textcodec.h"

using Runtime::Encoding;

namespace {

struct CodecCase {
    const char *name;
    Encoding encoding;
    QByteArray bytes;
    QString text;
};

void PrintTo(const CodecCase &row, std::ostream *out) { *out << row.name; }

class CodecRoundTrip : public ::testing::TestWithParam<CodecCase> {};

TEST_P(CodecRoundTrip, DecodesAndEncodes)
{
    const CodecCase &c = GetParam();
    EXPECT_EQ(Runtime::decode(c.bytes, c.encoding), c.text);
    EXPECT_EQ(Runtime::encode(c.text, c.encoding), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CodecRoundTrip,
    ::testing::Values(
        CodecCase{"ascii", Encoding::MacRoman, "http://cam/x.jpg", QStringLiteral("http://cam/x.jpg")},
        CodecCase{"macAccents", Encoding::MacRoman, "Caf\x8e \x88 Z\x9frich", QString::fromUtf8("Café à Zürich")},
        CodecCase{"macSymbols", Encoding::MacRoman, "\xa5\xa9\xd0", QString::fromUtf8("•©–")},
        CodecCase{"winAccents", Encoding::Windows1252, "Caf\xe9 \x80 \x96", QString::fromUtf8("Café € –")},
        CodecCase{"utf8", Encoding::Utf8, "\xc3\xa9", QString::fromUtf8("é")},
        CodecCase{"empty", Encoding::MacRoman, "", QString()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TextCodec, UnmappableCharactersBecomeQuestionMarks)
{
    // € has the MacRoman code 0xDB. In the next check the emoji, two UTF-16 units, still becomes a
    // single '?', so "a日b😀c" gives "a?b?c".
    EXPECT_EQ(Runtime::encode(QString::fromUtf8("a€b"), Encoding::MacRoman), QByteArray("a\xdb" "b"));
    EXPECT_EQ(Runtime::encode(QString::fromUtf8("a日b😀c"), Encoding::MacRoman), QByteArray("a?b?c"));
    EXPECT_EQ(Runtime::encode(QString::fromUtf8("Ω"), Encoding::Windows1252), QByteArray("?"));
}

TEST(TextCodec, UndefinedBytesBecomeReplacementCharacters)
{
    // 0x81 has no character in Windows-1252.
    EXPECT_EQ(Runtime::decode("a\x81z", Encoding::Windows1252), QString::fromUtf8("a\uFFFDz"));
}

TEST(TextCodec, EveryMacRomanByteRoundTrips)
{
    QByteArray all;
    // The loop starts at 1, so every byte from 0x01 to 0xFF is checked in one array, and byte 0 is
    // not part of it.
    for (int i = 1; i < 256; ++i)
        all += char(i);
    EXPECT_EQ(Runtime::encode(Runtime::decode(all, Encoding::MacRoman), Encoding::MacRoman), all);
}

// What MacRoman has no code for, told character by character (an emoji is one), and
// the program's own files written in MacRoman unless that would lose something.
TEST(TextCodec, MacRomanOrUtf8)
{
    const struct
    {
        const char *name;
        QString text;
        // These are the characters the text holds that MacRoman lacks, each listed once in
        // first-seen order. For example, "ааб" gives "аб".
        QString outside;
        bool marked;
    } rows[] = {
        {"ascii", QStringLiteral("plain"), QString(), false},
        {"MacRoman accents", QString::fromUtf8("Zürich œuvre ™"), QString(), false},
        {"cyrillic", QString::fromUtf8("пароль"), QString::fromUtf8("пароль"), true},
        {"repeated", QString::fromUtf8("ааб"), QString::fromUtf8("аб"), true},
        {"emoji and CJK", QString::fromUtf8("a😀日😀"), QString::fromUtf8("😀日"), true},
        {"MacRoman that reads like the mark", Runtime::fromMacRoman("\xEF\xBB\xBFx"), QString(), true},
        {"empty", QString(), QString(), false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Runtime::outsideMacRoman(row.text), row.outside);
        // macRomanHolds must agree with outsideMacRoman: it is true exactly when nothing falls
        // outside MacRoman.
        EXPECT_EQ(Runtime::macRomanHolds(row.text), row.outside.isEmpty());
        QByteArray bytes = Runtime::toMacRomanOrUtf8(row.text);
        // The mark row holds text MacRoman can encode, yet it expects a mark. Its plain MacRoman
        // bytes would begin EF BB BF and look like the mark.
        EXPECT_EQ(bytes.startsWith("\xEF\xBB\xBF"), row.marked);
        // The mark is removed from bytes in place, and the returned encoding must then decode the
        // rest back to the original text, whether or not a mark was written.
        const Runtime::Encoding encoding = Runtime::takeEncodingMark(&bytes);
        EXPECT_EQ(Runtime::decode(bytes, encoding), row.text);
    }
}

// Each set asked about, not another: π is MacRoman's alone, Š Windows-1252's alone.
TEST(TextCodec, OutsideTellsForTheSetAskedAbout)
{
    const struct
    {
        const char *name;
        QString text;
        Encoding encoding;
        QString outside;
    } rows[] = {
        {"pi in MacRoman", QString::fromUtf8("2πr"), Encoding::MacRoman, QString()},
        {"pi in Windows-1252", QString::fromUtf8("2πr"), Encoding::Windows1252, QString::fromUtf8("π")},
        {"S caron in MacRoman", QString::fromUtf8("Škoda"), Encoding::MacRoman, QString::fromUtf8("Š")},
        {"S caron in Windows-1252", QString::fromUtf8("Škoda"), Encoding::Windows1252, QString()},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The answer depends on the set named. "2πr" has nothing outside MacRoman but "π" outside
        // Windows-1252, and "Škoda" is the reverse.
        EXPECT_EQ(Runtime::outside(row.text, row.encoding), row.outside);
    }
}

} // namespace
