/*
 * Tests the ServerLists helpers that turn downloaded server lists into lines, ranked entries, help
 * links, a new-cams notice and a release string. They also check that the notice is trimmed to
 * length. Most cases are inline tables checked in a loop, and the notice diff runs as a
 * parameterized suite.
 */
#include <gtest/gtest.h>

#include "runtime/linereader.h"
#include "webservice/serverlists.h"

namespace {

using namespace ServerLists;

// Every notice begins with this header, ending in a CR, and each name follows it.
QString header()
{
    return QStringLiteral("The following new cams are available under the NewCams menu:\r");
}

// A final LF does not add an empty line, but "a\n\n" keeps one empty line, and a CR never ends a
// line.
TEST(ServerLists, LinesSplitAtLfAndLoseEveryCr)
{
    EXPECT_EQ(lines("a\r\nb\n"), (QList<QByteArray>{"a", "b"}));
    EXPECT_EQ(lines("a\r\nb"), (QList<QByteArray>{"a", "b"}));
    EXPECT_EQ(lines("a\n\n"), (QList<QByteArray>{"a", ""}));
    EXPECT_EQ(lines("\n"), (QList<QByteArray>{""}));
    EXPECT_EQ(lines("a\rb\rc"), (QList<QByteArray>{"abc"}));
    EXPECT_EQ(lines(""), (QList<QByteArray>{}));
}

// What the cache keeps of a list reads back as the same lines, an empty list included.
TEST(ServerLists, APageOfLinesReadsBackAsTheSameLines)
{
    // Both {} and {""} are included, so page must write them differently for either to read back.
    const QList<QList<QByteArray>> rows = {{}, {""}, {"a"}, {"a", ""}, {"", "b"}, {"a", "b", "c"}};
    for (const QList<QByteArray> &row : rows) {
        EXPECT_EQ(lines(page(row)), row) << page(row).toStdString();
        // The runtime line reader must agree with lines on every page that page() produces.
        EXPECT_EQ(Runtime::splitLines(page(row)), row) << page(row).toStdString();
    }
}

TEST(ServerLists, RankedEntriesStopAtTheFirstEmptyLineAndAtTheCap)
{
    EXPECT_EQ(rankedEntries("One,1\r\nTwo,2\r\n\r\nAfter,3\r\n"), (QStringList{"One,1", "Two,2"}));
    // A lone CR is dropped rather than splitting, so "a\rb\r" becomes the single entry "ab".
    EXPECT_EQ(rankedEntries("a\rb\r"), QStringList{"ab"});
    EXPECT_EQ(rankedEntries(""), QStringList{});
    EXPECT_EQ(rankedEntries("\nhidden"), QStringList{});
    // Bytes outside ASCII are read in a single-byte encoding, not UTF-8.
    EXPECT_EQ(rankedEntries("Caf\x8e"), QStringList{QString::fromUtf8("Café")});

    QByteArray full;
    for (int i = 0; i < kMaxEntries; ++i)
        full += "cam" + QByteArray::number(i) + "\n";
    // A list of exactly kMaxEntries lines is accepted, and text after a blank line does not count
    // toward the cap.
    EXPECT_EQ(rankedEntries(full).value_or(QStringList()).size(), kMaxEntries);
    EXPECT_EQ(rankedEntries(full + "\nbeyond the list\n").value_or(QStringList()).size(), kMaxEntries);
    // One non-blank entry past the cap rejects the whole list instead of truncating it.
    EXPECT_FALSE(rankedEntries(full + "one too many\n").has_value());
}

TEST(ServerLists, HelpLinkIsTextThenAddress)
{
    // The text runs up to the first '>' and the address up to the next one. A line with no '>' is
    // all text with an empty address.
    const std::tuple<QString, QString, QString> rows[] = {
        {"Home>http://h/", "Home", "http://h/"},
        {"No address", "No address", ""},
        {"Two>http://a/>rest", "Two", "http://a/"},
        {">http://b/", "", "http://b/"},
    };
    for (const auto &[line, text, address] : rows) {
        EXPECT_EQ(helpLink(line).text, text) << line.toStdString();
        EXPECT_EQ(helpLink(line).address, address) << line.toStdString();
    }
}

struct DiffCase {
    const char *name;
    QStringList entries;
    std::optional<QStringList> previous;
    int count;
    // Each expected name is the entry's text before its first comma.
    QString names; // the notice after its header, "\r- " before each name
};

void PrintTo(const DiffCase &row, std::ostream *out) { *out << row.name; }

// An entry is new unless some previous line equals it ignoring case, so a changed address counts
// and order does not. With no previous list, every entry is new. Repeated new entries are counted
// and listed once per repeat.
const DiffCase kDiffs[] = {
    {"FirstRunAllNew", {"Alpha,1,u", "Beta,2,v"}, std::nullopt, 2, "\r- Alpha\r- Beta"},
    {"SameList", {"Alpha,1,u", "Beta,2,v"}, QStringList{"Alpha,1,u", "Beta,2,v"}, 0, ""},
    {"OtherOrderAndCase", {"beta,2,V", "ALPHA,1,U"}, QStringList{"Alpha,1,u", "Beta,2,v"}, 0, ""},
    {"ChangedAddress", {"Alpha,1,u2", "Beta,2,v"}, QStringList{"Alpha,1,u", "Beta,2,v"}, 1, "\r- Alpha"},
    {"RepeatedNewEntry", {"New,1,n", "New,1,n", "Old,1,o"}, QStringList{"Old,1,o"}, 2, "\r- New\r- New"},
    {"RepeatedKnownEntry", {"Old,1,o", "Old,1,o"}, QStringList{"x", "Old,1,o"}, 0, ""},
    {"EmptyLastEntry", {"A,1,u", ""}, std::nullopt, 2, "\r- A\r- "},
    {"NoComma", {"Plain name"}, QStringList{}, 1, "\r- Plain name"},
};

class Diffs : public ::testing::TestWithParam<DiffCase>
{
};

TEST_P(Diffs, NewEntriesAreThoseNoPreviousLineEquals)
{
    const DiffCase &row = GetParam();
    const NewCamsNotice notice = newCamsNotice(row.entries, row.previous);
    EXPECT_EQ(notice.count, row.count);
    // wanted() must hold exactly when at least one entry is new.
    EXPECT_EQ(notice.wanted(), row.count > 0);
    if (row.count > 0) {
        EXPECT_EQ(notice.text, header() + row.names);
    }
}

INSTANTIATE_TEST_SUITE_P(ServerLists, Diffs, ::testing::ValuesIn(kDiffs),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ServerLists, CorrectNotifyStringDropsWholeEntriesFromTheEnd)
{
    QStringList entries;
    for (int i = 0; i < 20; ++i)
        entries.append(QStringLiteral("Camera number %1 xyz,1,u").arg(i, 2, 10, QChar(u'0')));
    NewCamsNotice notice = newCamsNotice(entries, std::nullopt);
    CorrectNotifyString(notice.text);
    // Twenty names do not fit. Whole entries are dropped from the end until eight remain, then
    // "\r\r...etc." is added, for 254 characters, under the 255 the dash case bounds.
    EXPECT_EQ(notice.text.size(), 254);
    EXPECT_EQ(notice.text.count(QStringLiteral("Camera")), 8);
    EXPECT_TRUE(notice.text.endsWith(QStringLiteral("Camera number 07 xyz\r\r...etc."))) << notice.text.toStdString();

    // A dash inside the last name that still fits is where the cut falls.
    QString dashed = header() + QStringLiteral("\r- ") + QString(170, u'a') + QStringLiteral("\r- Saint-") +
                     QString(80, u'b');
    CorrectNotifyString(dashed);
    EXPECT_LE(dashed.size(), 255);
    // The last name is cut after its dash, so the dash is dropped, and one CR comes before the
    // ellipsis.
    EXPECT_TRUE(dashed.endsWith(QStringLiteral("\r- Saint\r...etc."))) << dashed.toStdString();

    // With no entry left to drop, the cut keeps whole characters.
    QString noDash = QString(254, u'a') + QStringLiteral("\U0001F600");
    CorrectNotifyString(noDash);
    // 254 characters plus a two-unit emoji come to 256. Keeping 255 would split the surrogate
    // pair, so both units go.
    EXPECT_EQ(noDash, QString(254, u'a'));

    QString shortText = header() + QStringLiteral("\r- A");
    const QString before = shortText;
    CorrectNotifyString(shortText);
    // Text already within the limit comes back unchanged.
    EXPECT_EQ(shortText, before);
}

TEST(ServerLists, VersionTextShowsThreeDigits)
{
    // The first three decimal digits become dotted parts, and any missing digit leaves its part
    // empty: 7 gives "7.." and 1234 gives "1.2.3".
    const std::pair<qint32, const char *> rows[] = {
        {200, "2.0.0"}, {201, "2.0.1"}, {215, "2.1.5"}, {1203, "1.2.0"}, {1234, "1.2.3"},
        {7, "7.."},     {0, "0.."},     {2147483647, "2.1.4"},
    };
    for (const auto &[version, text] : rows)
        EXPECT_EQ(versionText(version), QLatin1String(text)) << version;
}

} // namespace
