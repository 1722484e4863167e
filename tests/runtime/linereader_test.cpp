/*
 * Checks how Runtime::splitLines and Runtime::LineReader split bytes into lines. LF, CR and CRLF
 * each end one line, and a final line end adds no empty line. An LF followed by a CR counts as two
 * ends.
 */
#include <gtest/gtest.h>

#include "runtime/linereader.h"

namespace {

struct LinesCase {
    const char *name;
    QByteArray data;
    QList<QByteArray> lines;
};

// GoogleTest calls this to print a parameter, so a failing row is named by its label instead of a
// dump of its bytes and lists.
void PrintTo(const LinesCase &row, std::ostream *out) { *out << row.name; }

class LineEnds : public ::testing::TestWithParam<LinesCase> {};

TEST_P(LineEnds, SplitsAtEveryKindOfLineEnd)
{
    EXPECT_EQ(Runtime::splitLines(GetParam().data), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineEnds,
    ::testing::Values(
        LinesCase{"lf", "a\nb\n", {"a", "b"}},
        LinesCase{"cr", "a\rb\r", {"a", "b"}},
        LinesCase{"crlf", "a\r\nb\r\n", {"a", "b"}},
        LinesCase{"mixed", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        LinesCase{"noFinalEnd", "a\nb", {"a", "b"}},
        LinesCase{"blankLines", "a\n\n\nb", {"a", "", "", "b"}},
        LinesCase{"lfcrIsTwoEnds", "a\n\rb", {"a", "", "b"}},
        LinesCase{"crcrlf", "a\r\r\nb", {"a", "", "b"}},
        LinesCase{"onlyEnd", "\n", {""}},
        LinesCase{"empty", "", {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LineReader, ReadsEmptyLinesPastTheEnd)
{
    Runtime::LineReader reader(QByteArray("one\r\n"));
    EXPECT_FALSE(reader.atEnd());
    EXPECT_EQ(reader.readLine(), "one");
    EXPECT_TRUE(reader.atEnd());
    // Once the only line has been read, atEnd is true, and each further readLine returns an empty
    // array rather than failing.
    EXPECT_EQ(reader.readLine(), "");
    EXPECT_EQ(reader.readLine(), "");
}

} // namespace
