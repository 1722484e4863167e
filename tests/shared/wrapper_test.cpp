/*
 * Tests Wrapper, which breaks text into lines no wider than a width, each line ending in CR. It
 * breaks at the last blank or tab within the width and cuts a word where no break exists.
 * Paragraphs separated by CR are wrapped one at a time, LF counts as an ordinary character, and
 * any width below 1 acts as 1.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "testcases.h"
#include "shared/wrapper.h"

namespace {

struct WrapCase
{
    const char *name;
    QString text;
    int width;
    QString wrapped;
};

void PrintTo(const WrapCase &row, std::ostream *out) { *out << row.name; }

// In "abcd efghij" at width 5, the first five characters end in a blank, so the line breaks there.
// The leftover "efghij" has no blank, so it is cut into "efghi" and "j". Text no longer than the
// width comes back unchanged, with no CR added.
const WrapCase kWraps[] = {
    {"BreaksAtTheLastBlank", "aaa bbb ccc ddd", 10, "aaa bbb\rccc ddd\r"},
    {"ExactWidthWithoutBlankEndsWithAnEmptyLine", "abcdefghij", 10, "abcdefghij\r\r"},
    {"BlankAfterAFullPieceStartsTheNextLine", "abcde fgh", 5, "abcde\r fgh\r"},
    {"BlankAtTheEndOfThePiece", "abcd efghij", 5, "abcd\refghi\rj\r"},
    {"OnlyBlankFirstGivesAnEmptyLine", " abcdefgh", 5, "\rabcde\rfgh\r"},
    {"TabIsABreak", "aaa\tbbbccc", 8, "aaa\rbbbccc\r"},
    {"OtherBlanksStay", "aa  bb cc", 4, "aa \rbb\rcc\r"},
    {"HardBreaks", "abcdefghijk", 4, "abcd\refgh\rijk\r"},
    {"ParagraphsKeepTheirBreaks", "first\r\rsecond", 10, "first\r\rsecond\r"},
    {"FinalCrGivesAnEmptyParagraph", "one two three\r", 8, "one two\rthree\r\r"},
    {"LfIsAnOrdinaryCharacter", "ab\ncd ef", 6, "ab\ncd\ref\r"},
    {"ShorterThanWidthUnchanged", "a\rb", 10, "a\rb"},
    {"EmptyText", "", 5, ""},
    {"WidthOne", "a b", 1, "a\r\rb\r\r"},
    {"WidthZeroIsOne", "a b", 0, "a\r\rb\r\r"},
    {"NegativeWidthIsOne", "ab", -3, "a\rb\r\r"},
};

class Wraps : public ::testing::TestWithParam<WrapCase>
{
};

TEST_P(Wraps, WrapText)
{
    EXPECT_EQ(Wrapper::wrapText(GetParam().text, GetParam().width), GetParam().wrapped);
}

INSTANTIATE_TEST_SUITE_P(Wrapper, Wraps, ::testing::ValuesIn(kWraps), SharedTests::CaseName());

TEST(Wrapper, ParagraphShorterThanWidthGetsItsCr)
{
    // Unlike wrapText, wrapParagraph always ends with CR, even for short or empty text.
    EXPECT_EQ(Wrapper::wrapParagraph("abc", 10), "abc\r");
    EXPECT_EQ(Wrapper::wrapParagraph("", 10), "\r");
    EXPECT_EQ(Wrapper::wrapParagraph("ab", 0), "a\rb\r\r");
}

TEST(Wrapper, NoLineIsLongerThanTheWidth)
{
    QString text;
    // Runs of 0 to 12 x's separated by blanks or tabs, so every width meets both breaks at blanks
    // and cut words.
    for (int i = 0; i < 200; ++i)
        text += QString(i % 13, u'x') + (i % 3 ? u' ' : u'\t');
    for (int width = 1; width < 40; ++width) {
        // Splitting on CR checks every line, including the empty ones the wrap adds.
        const QStringList lines = Wrapper::wrapText(text, width).split(u'\r');
        for (const QString &line : lines)
            ASSERT_LE(line.size(), width) << "width " << width;
    }
}

} // namespace
