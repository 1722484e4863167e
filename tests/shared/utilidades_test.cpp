/*
 * Tests of the Utilidades helpers: GMTParseDate reading HTTP dates as UTC and giving local time,
 * OffsetFromGMT, DiffDates giving an age in years, months and days, FormatSize, FormatURL and
 * AddressRefusal. The date and offset tests fix the process time zone through an InZone object for
 * their scope, because both results depend on the TZ variable. Most suites are tables whose row
 * names become test names through SharedTests::CaseName.
 */
#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdlib>
#include <ctime>

#include "testcases.h"
#include "shared/utilidades.h"

namespace {

using namespace Utilidades;

// Runs a test in a fixed time zone, so daylight-saving offsets are known.
class InZone
{
public:
    // tzset makes the C library's time conversions take up the new TZ value at once, not only at
    // the next process start.
    explicit InZone(const char *zone)
        : m_saved(qgetenv("TZ"))
        , m_had(qEnvironmentVariableIsSet("TZ"))
    {
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Puts back the earlier TZ value, or unsets TZ if there was none, so later tests run in the
    // zone they started with.
    ~InZone()
    {
        if (m_had)
            ::setenv("TZ", m_saved.constData(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    QByteArray m_saved;
    // Kept apart from m_saved because through qgetenv an unset variable and an empty one read the
    // same.
    bool m_had;
};

struct DateCase
{
    const char *name;
    const char *zone;
    QString header;
    QString local; // expected local time, empty for an invalid result
};

void PrintTo(const DateCase &row, std::ostream *out) { *out << row.name; }

// Berlin is one hour ahead of UTC in winter and two in summer, and at 01:00 UTC the clock jumps
// from 01:59:59 to 03:00:00. A time field that is not a number reads as 0, so xx:49:37 is 00:49:37
// UTC, shown as 01:49:37. A missing time reads as midnight UTC, second 60 ends as second 59, and
// the zone text is never read.
const DateCase kDates[] = {
    {"Rfc1123Winter", "Europe/Berlin", "Sun, 06 Nov 1994 08:49:37 GMT", "1994-11-06 09:49:37"},
    {"Rfc850Winter", "Europe/Berlin", "Sunday, 06-Nov-94 08:49:37 GMT", "1994-11-06 09:49:37"},
    {"AsctimeWinter", "Europe/Berlin", "Sun Nov  6 08:49:37 1994", "1994-11-06 09:49:37"},
    {"Rfc1123Summer", "Europe/Berlin", "Wed, 15 Jul 2020 12:00:00 GMT", "2020-07-15 14:00:00"},
    {"AsctimeSummer", "Europe/Berlin", "Wed Jul 15 12:00:00 2020", "2020-07-15 14:00:00"},
    {"LastSecondBeforeSummerTime", "Europe/Berlin", "Sun, 29 Mar 2026 00:59:59 GMT", "2026-03-29 01:59:59"},
    {"FirstSecondOfSummerTime", "Europe/Berlin", "Sun, 29 Mar 2026 01:00:00 GMT", "2026-03-29 03:00:00"},
    {"InstantInTheSummerAskedInWinter", "America/New_York", "Sat, 04 Jul 2026 16:00:00 GMT", "2026-07-04 12:00:00"},
    {"WestOfGreenwichWinter", "America/New_York", "Sun, 06 Nov 1994 08:49:37 GMT", "1994-11-06 03:49:37"},
    {"HalfHourZone", "Asia/Kolkata", "Sun, 06 Nov 1994 08:49:37 GMT", "1994-11-06 14:19:37"},
    {"IntoTheNextYear", "Europe/Berlin", "Thu, 31 Dec 2026 23:30:00 GMT", "2027-01-01 00:30:00"},
    {"ZoneTextIsNotRead", "Europe/Berlin", "Sun, 06 Nov 1994 08:49:37 PST", "1994-11-06 09:49:37"},
    {"MonthInLowerCase", "Europe/Berlin", "sun, 06 nov 1994 08:49:37 gmt", "1994-11-06 09:49:37"},
    {"MonthInCapitals", "Europe/Berlin", "SUN, 06 NOV 1994 08:49:37 GMT", "1994-11-06 09:49:37"},
    {"SingleDigitDayAndTabs", "Europe/Berlin", "Sun,\t6 Nov 1994\t08:49:37 GMT", "1994-11-06 09:49:37"},
    {"TimeFieldNotANumberIsZero", "Europe/Berlin", "Sun, 06 Nov 1994 xx:49:37 GMT", "1994-11-06 01:49:37"},
    {"MissingSecondsAreZero", "Europe/Berlin", "Sun, 06 Nov 1994 08:49 GMT", "1994-11-06 09:49:00"},
    {"NoTimeIsMidnight", "Europe/Berlin", "Sun, 06 Nov 1994", "1994-11-06 01:00:00"},
    {"LeapSecond", "Europe/Berlin", "Sat, 31 Dec 2016 23:59:60 GMT", "2017-01-01 00:59:59"},
    {"Empty", "Europe/Berlin", "", ""},
    {"Words", "Europe/Berlin", "yesterday", ""},
    {"NoSuchDay", "Europe/Berlin", "Thu, 31 Feb 1994 08:49:37 GMT", ""},
    {"DayNotANumber", "Europe/Berlin", "Sun, xx Nov 1994 08:49:37 GMT", ""},
    {"HourOutOfRange", "Europe/Berlin", "Sun, 06 Nov 1994 25:00:00 GMT", ""},
};

class HttpDates : public ::testing::TestWithParam<DateCase>
{
};

TEST_P(HttpDates, ReadAsUtcShownInLocalTime)
{
    const DateCase &c = GetParam();
    InZone zone(c.zone);
    const QDateTime date = GMTParseDate(c.header);
    // An empty expected text marks a header that must give an invalid QDateTime.
    if (c.local.isEmpty()) {
        EXPECT_FALSE(date.isValid()) << date.toString(Qt::ISODate).toStdString();
        return;
    }
    ASSERT_TRUE(date.isValid());
    // The result carries local time, so toString shows the wall-clock time of the zone set above.
    EXPECT_EQ(date.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(date.toString("yyyy-MM-dd HH:mm:ss"), c.local);
}

INSTANTIATE_TEST_SUITE_P(Utilidades, HttpDates, ::testing::ValuesIn(kDates), SharedTests::CaseName());

TEST(Utilidades, UnknownMonthNameGivesThePresentMonth)
{
    InZone zone("UTC");
    const QDateTime date = GMTParseDate("Sun, 06 Xyz 1994 08:49:37 GMT");
    ASSERT_TRUE(date.isValid());
    // An unrecognised month name falls back to the current month, while the day and year still
    // come from the header.
    EXPECT_EQ(date.date().month(), QDate::currentDate().month());
    EXPECT_EQ(date.date().day(), 6);
    EXPECT_EQ(date.date().year(), 1994);
}

TEST(Utilidades, TwoDigitYearsAreTheLatestNotFiftyYearsAhead)
{
    InZone zone("UTC");
    const int now = QDate::currentDate().year();
    // A two-digit year is placed at most 49 years ahead of now. With this year N, (N+49)%100 reads
    // as N+49, and (N+51)%100 falls a century back to N+51-100.
    const int ahead = (now + 49) % 100;
    const int behind = (now + 51) % 100;
    auto yearOf = [](int yy) {
        return GMTParseDate(QStringLiteral("Sunday, 06-Nov-%1 08:49:37 GMT").arg(yy, 2, 10, QChar(u'0')))
            .date()
            .year();
    };
    EXPECT_EQ(yearOf(ahead), now + 49);
    EXPECT_EQ(yearOf(behind), now + 51 - 100);
}

TEST(Utilidades, OffsetFromGmtOfTheZone)
{
    {
        InZone zone("Asia/Kolkata");
        // The offset is in hours and keeps the half hour of a zone such as this one.
        EXPECT_FLOAT_EQ(OffsetFromGMT(), 5.5f);
    }
    {
        InZone zone("Etc/GMT+5"); // POSIX sign: five hours west
        EXPECT_FLOAT_EQ(OffsetFromGMT(), -5.0f);
    }
    {
        InZone zone("Etc/GMT-1");
        EXPECT_FLOAT_EQ(OffsetFromGMT(), 1.0f);
    }
}

struct DiffCase
{
    const char *name;
    qint64 seconds;
    QString text;
};

void PrintTo(const DiffCase &row, std::ostream *out) { *out << row.name; }

// A year counts as 365 days and a month as 30, with whole days left over, so 400 days is 365 + 30
// + 5. A zero part is left out, but the parts before it keep their trailing comma and space. Less
// than one day, or a first date earlier than the second, gives an empty text.
const DiffCase kDiffs[] = {
    {"FourHundredDays", 400 * 86400, "1 Years, 1 Months, 5 Days"},
    {"ExactlyAYear", 365 * 86400, "1 Years, "},
    {"ThirtyDays", 30 * 86400, "1 Months, "},
    {"TwelveHours", 12 * 3600, ""},
    {"AlmostFourDays", 4 * 86400 - 1, "3 Days"},
    {"TwoYearsTwoMonthsOneDay", (730 + 61) * 86400LL, "2 Years, 2 Months, 1 Days"},
    {"YearAndDaysWithoutMonths", (365 + 29) * 86400LL, "1 Years, 29 Days"},
    {"EarlierFirst", -400 * 86400LL, ""},
};

class DiffDatesCases : public ::testing::TestWithParam<DiffCase>
{
};

TEST_P(DiffDatesCases, GiveTheAge)
{
    const QDateTime earlier(QDate(2001, 3, 4), QTime(5, 6, 7), Qt::UTC);
    // DiffDates takes the later date first and the earlier one second.
    EXPECT_EQ(DiffDates(earlier.addSecs(GetParam().seconds), earlier), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Utilidades, DiffDatesCases, ::testing::ValuesIn(kDiffs), SharedTests::CaseName());

// If either date is invalid the text is empty, whatever the other date is.
TEST(Utilidades, DiffDatesOfAnInvalidDateIsEmpty)
{
    EXPECT_EQ(DiffDates(QDateTime::currentDateTime(), QDateTime()), "");
    EXPECT_EQ(DiffDates(QDateTime(), QDateTime::currentDateTime()), "");
}


struct SizeCase
{
    const char *name;
    double bytes;
    QString text;
};

void PrintTo(const SizeCase &row, std::ostream *out) { *out << row.name; }

const SizeCase kSizes[] = {
    {"Zero", 0, "0 B"},
    {"Bytes", 1023, "1023 B"},
    {"FractionOfABytes", 1023.5, "1023.5 B"},
    {"OneK", 1024, "1.0 K"},
    {"OneAndAHalfK", 1536, "1.5 K"},
    {"CutNotRounded", 1535, "1.4 K"},
    {"JustBelowOneM", 1048575, "1023.9 K"},
    {"OneM", 1048576, "1.0 M"},
    {"FiveAndAHalfM", 5.5 * 1048576, "5.5 M"},
    {"HugeHasNoExponent", 1e15, "953674316.4 M"},
};

class Sizes : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(Sizes, FormatSize)
{
    EXPECT_EQ(FormatSize(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Utilidades, Sizes, ::testing::ValuesIn(kSizes), SharedTests::CaseName());

const SharedTests::TextCase kUrls[] = {
    {"NoSchemeNoPath", "cam.example", "http://cam.example/"},
    {"NoScheme", "cam.example/pic.jpg", "http://cam.example/pic.jpg"},
    {"SchemeInCapitals", "HTTP://Cam.Example/Pic.JPG", "http://Cam.Example/Pic.JPG"},
    {"HttpsKept", "https://h/p", "https://h/p"},
    {"HttpsInCapitalsNoPath", "HTTPS://h", "https://h/"},
    {"HostWithPortAndQuery", "http://h:8080/cgi?x=1", "http://h:8080/cgi?x=1"},
    {"OtherSchemeGetsHttpInFront", "ftp://f/x", "http://ftp://f/x"},
    {"SchemeOnly", "http://", "http:///"},
    {"BlanksAroundDropped", "  http://h/x.jpg \t", "http://h/x.jpg"},
    {"LineEndsAroundDropped", "\r\nh/x.jpg\n", "http://h/x.jpg"},
    {"BlankInsideKept", " http://h/a b.jpg ", "http://h/a b.jpg"},
};

class Urls : public ::testing::TestWithParam<SharedTests::TextCase>
{
};

TEST_P(Urls, FormatURL)
{
    EXPECT_EQ(FormatURL(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Utilidades, Urls, ::testing::ValuesIn(kUrls), SharedTests::CaseName());

// What the program fetches: http and https, an address without a scheme taken as
// http; a port is not a scheme; blanks alone are no address.
TEST(Utilidades, AddressRefusal)
{
    const std::pair<const char *, bool> rows[] = {
        {"http://cam.example.org/live.jpg", true},
        {"HTTPS://cam.example.org/live.jpg", true},
        {"cam.example.org/live.jpg", true},
        {"cam.example.org:8080/live.jpg", true},
        {"localhost:8080", true},
        {"http://ann:pw@cam.example.org/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://cam.example.org/x.jpg", false},
        {"mailto:someone@example.org", false},
        {"data:image/png;base64,AAAA", false},
        {"http://cam.example.org/\r\nX-Evil: 1", false},
        {"", false},
        {"   ", false},
        {"\t", false},
        {" \t \n", false},
        {" \tcam.example.org/live.jpg ", true},
    };
    // AddressRefusal returns a reason for refusing, and an empty reason means the address will be
    // fetched. A line break inside the address, or any scheme other than http or https, gets a
    // reason.
    for (const auto &[address, fetched] : rows)
        EXPECT_EQ(AddressRefusal(QString::fromUtf8(address)).isEmpty(), fetched) << address;
}

} // namespace
