/*
 * Checks the plugin's text-edit methods by looking them up through the loader by their declaration
 * text and calling them on records placed straight into the handle table. Each test attaches the
 * plugin in SetUp, fetches a method with global, builds a TextRecord or StyleScrap and registers
 * it with Handles::add. It then inspects the result, often through a raw pointer kept before
 * ownership moved into the table. Most tests also pass a zero handle, an unknown number or a
 * handle of the wrong kind, and expect a zero result or no change.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <QFontMetrics>
#include <QtEndian>

#include "app/pluginloader.h"
#include "ids.h"
#include "registration.h"
#include "runtime.h"
#include "textrecords.h"

namespace {

using namespace Weftkit;
using namespace Weftkit::Text;

class WeftkitText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        // ASSERT in SetUp stops the test before its body runs, so no test calls into a plugin that
        // failed to attach.
        ASSERT_TRUE(m_loader.attach(&Weftkit::pluginMain, &error)) << error.toStdString();
    }
    // Clears the runtime's host after each test, so no test runs with a host left over from
    // another test's loader.
    void TearDown() override { Runtime::setHost(nullptr); }

    template<class F>
    F global(const char *declaration)
    {
        // A failed lookup is recorded as a test failure naming the declaration, and the null
        // pointer is still cast and returned.
        auto f = m_loader.lookup(QLatin1String(declaration));
        EXPECT_NE(f, nullptr) << declaration;
        return reinterpret_cast<F>(f);
    }

    PluginLoader m_loader;
};

// measure fills in the metrics the tests compare against, such as height and ascent, so expected
// values come from the same code path as the plugin's own.
Style style(int size, uint8_t face = 0)
{
    Style s;
    s.size = int16_t(size);
    s.face = face;
    measure(s);
    return s;
}

TEST_F(WeftkitText, FontsScaleUpAndTheirHeightsFollow)
{
    auto scale = global<void (*)(int32_t, double)>("WfTEScaleFonts(hTE as integer, viewScale as double)");
    auto record = std::make_unique<TextRecord>();
    record->style.styles = {style(12), style(9, Bold), style(1)};
    // The raw pointer stays valid after the record moves into the handle table, which now owns it,
    // so the test can read the sizes the method wrote.
    TextRecord *r = record.get();
    const int32_t id = Handles::add(std::move(record));

    scale(id, 1.5);
    // Each size is multiplied and rounded: 12 × 1.5 = 18, 9 × 1.5 = 13.5 gives 14, and 1 × 1.5 =
    // 1.5 gives 2.
    EXPECT_EQ(r->style.styles[0].size, 18);
    EXPECT_EQ(r->style.styles[1].size, 14);
    EXPECT_EQ(r->style.styles[2].size, 2);
    const QFontMetrics m18(fontOf(r->style.styles[0]));
    // The stored height must be the full line height of the new font, ascent plus descent plus
    // leading, not a scaled copy of the old height.
    EXPECT_EQ(r->style.styles[0].height, m18.ascent() + m18.descent() + m18.leading());
    EXPECT_EQ(r->style.styles[0].ascent, m18.ascent());
    EXPECT_GT(r->style.styles[0].height, style(12).height);

    // Sizes stay between 1 and the largest a style holds; a scale that is no number does nothing.
    scale(id, 0.0);
    EXPECT_EQ(r->style.styles[0].size, 1);
    scale(id, 1e9);
    EXPECT_EQ(r->style.styles[0].size, 32767);
    scale(id, std::nan(""));
    EXPECT_EQ(r->style.styles[0].size, 32767);
    // A nil handle and a handle to a StyleScrap instead of a TextRecord must simply be ignored;
    // the test only requires that these calls return.
    scale(0, 2.0);
    scale(Handles::add(std::make_unique<StyleScrap>()), 2.0);
}

TEST_F(WeftkitText, RealHeightsFromTheLineHeightOrTheTable)
{
    auto height = global<uint16_t (*)(int32_t)>("WfTEGetRealHeight(hTE as integer) as Uint16");
    auto add = [](int16_t lineHeight, int16_t lines, std::vector<LineHeight> table) {
        auto r = std::make_unique<TextRecord>();
        r->lineHeight = lineHeight;
        r->lineCount = lines;
        r->style.lineHeights = std::move(table);
        return Handles::add(std::move(r));
    };
    struct Case
    {
        const char *name;
        int32_t id;
        uint16_t expected;
    };
    // A lineHeight of -1 makes the method sum the first fields of the table entries for each line
    // (10 + 14 = 24), and entries past lineCount are ignored. Otherwise the result is lineHeight ×
    // lineCount truncated to 16 bits, so 30000 × 3 = 90000 becomes 24464.
    const Case cases[] = {
        {"fixed", add(12, 10, {}), 120},
        {"fixed, cut to 16 bits", add(30000, 3, {}), uint16_t(90000)},
        {"own heights", add(-1, 2, {{10, 8}, {14, 11}, {99, 80}}), 24},
        {"table shorter than the lines", add(-1, 5, {{10, 8}, {14, 11}}), 24},
        {"no lines", add(12, 0, {}), 0},
        {"not a record", Handles::add(std::make_unique<StyleScrap>()), 0},
        {"nil", 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(height(c.id), c.expected) << c.name;
}

TEST_F(WeftkitText, WidestLineIsMeasuredInEachCharactersStyle)
{
    auto widest = global<int32_t (*)(int32_t)>("WfTEGetMaxLineWidth(hTE as integer) as integer");
    auto add = [](const QByteArray &text, std::vector<StyleRun> runs) {
        auto r = std::make_unique<TextRecord>();
        r->text = text;
        r->style.styles = {style(12), style(30, Bold)};
        r->style.runs = std::move(runs);
        return Handles::add(std::move(r));
    };
    const QFontMetrics small(fontOf(style(12))), big(fontOf(style(30, Bold)));
    // The expected width adds up each character's advance separately, so the method must measure
    // character by character with no kerning between characters.
    auto w = [](const QFontMetrics &m, const char *s) {
        int sum = 0;
        for (const char *c = s; *c; ++c)
            sum += m.horizontalAdvance(QChar(*c));
        return sum;
    };
    EXPECT_EQ(widest(add({}, {})), 0);
    // Lines are split at carriage returns and the widest one wins. Each run is {first character,
    // style index}, and it applies until the next run starts.
    EXPECT_EQ(widest(add("ab\rWWW", {{0, 0}})), w(small, "WWW"));
    EXPECT_EQ(widest(add("WWWWWW\rab", {{0, 0}})), w(small, "WWWWWW"));
    EXPECT_EQ(widest(add("no return here", {{0, 0}})), w(small, "no return here"));
    // The first two characters in the big style outweigh the three after the return.
    EXPECT_EQ(widest(add("ab\rWWW", {{0, 1}, {2, 0}})), std::max(w(big, "ab"), w(small, "WWW")));
    // A run naming a style the table lacks falls back to the first style.
    EXPECT_EQ(widest(add("abc", {{0, 9}})), w(small, "abc"));
    // An id with no record behind it gives a width of 0.
    EXPECT_EQ(widest(12345), 0);
}

TEST_F(WeftkitText, StyleHandleCopiesAreTheCallersOwn)
{
    auto copy = global<int32_t (*)(int32_t)>("WfTEGetStyleHandleCopy(hTE as integer) as integer");
    auto record = std::make_unique<TextRecord>();
    record->style.styles = {style(12)};
    record->style.lineHeights = {{10, 8}};
    record->style.refCon = 42;
    TextRecord *r = record.get();
    const int32_t id = copy(Handles::add(std::move(record)));
    ASSERT_NE(id, 0);
    auto copied = Handles::find<StyleRecord>(id);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->refCon, 42);
    // Changing the original record after the copy proves the copy owns its own styles and line
    // heights, not a shared reference to them.
    r->style.styles[0].size = 40;
    r->style.lineHeights.clear();
    EXPECT_EQ(copied->styles[0].size, 12);
    EXPECT_EQ(copied->lineHeights.size(), 1u);
    EXPECT_EQ(copy(0), 0);
}

// Builds a scrap as a big-endian 16-bit count followed by the given number of elements. Byte b of
// element i holds i × 32 + b, so element 2 reads 64, 65, and so on.
QByteArray scrap(int count, int elements)
{
    QByteArray bytes(2 + elements * kScrapElementSize, '\0');
    qToBigEndian<qint16>(qint16(count), bytes.data());
    for (int i = 0; i < elements; ++i)
        for (int b = 0; b < kScrapElementSize; ++b)
            bytes[2 + i * kScrapElementSize + b] = char(i * 32 + b);
    return bytes;
}

TEST_F(WeftkitText, ScrapElementsAreReadOnlyWithinTheCount)
{
    auto total = global<int32_t (*)(int32_t)>("WfGetStyleScrapHandleTotal(styleScrap as integer) as integer");
    auto element = global<void (*)(int32_t, void *, int32_t)>(
        "WfGetStyleScrapElement(styleScrap as integer,element as ptr,n as integer)");
    const int32_t good = Handles::add(std::make_unique<StyleScrap>(StyleScrap{scrap(3, 3)}));
    EXPECT_EQ(total(good), 3);
    char out[kScrapElementSize];
    element(good, out, 2);
    for (int b = 0; b < kScrapElementSize; ++b)
        EXPECT_EQ(uchar(out[b]), uchar(64 + b));

    // The 0x55 fill detects any write: every bad call below must leave out untouched.
    std::memset(out, 0x55, sizeof out);
    const int32_t overrun = Handles::add(std::make_unique<StyleScrap>(StyleScrap{scrap(4, 3)}));
    const int32_t negative = Handles::add(std::make_unique<StyleScrap>(StyleScrap{scrap(-1, 3)}));
    const int32_t tiny = Handles::add(std::make_unique<StyleScrap>(StyleScrap{QByteArray(1, '\1')}));
    // A count larger than the elements present, a negative count, or data shorter than the count
    // field all give a total of 0.
    EXPECT_EQ(total(overrun), 0);
    EXPECT_EQ(total(negative), 0);
    EXPECT_EQ(total(tiny), 0);
    EXPECT_EQ(total(0), 0);
    struct Bad
    {
        int32_t id;
        int32_t n;
    };
    // Index 3 is one past the last element, because indexes run from 0 to count − 1.
    for (const Bad &b : {Bad{good, 3}, Bad{good, -1}, Bad{overrun, 0}, Bad{negative, 0}, Bad{0, 0}})
        element(b.id, out, b.n);
    element(good, nullptr, 0);
    for (char c : out)
        EXPECT_EQ(c, 0x55);
}

} // namespace
