/*
 * Checks the proxy field validators: PortValidator::portNumber turns text into a port or nothing,
 * PortValidator::validate removes blanks and moves the cursor to match, and
 * HostValidator::cleanHost keeps only the first trimmed line of a stored host. Each table row
 * streams its name into the failure message so a failing row can be identified.
 */
#include <gtest/gtest.h>

#include "app/hostvalidator.h"
#include "app/portvalidator.h"

namespace {

TEST(PortValidator, OnlyAPortFromOneTo65535IsAccepted)
{
    struct Row { const char *name; const char *text; std::optional<int> port; };
    // Only plain decimal digits with no sign or leading zero, in the range 1 to 65535, give a
    // port; digits from another script are also refused.
    const Row rows[] = {
        {"lowest", "1", 1},          {"common", "8080", 8080},   {"highest", "65535", 65535},
        {"zero", "0", std::nullopt}, {"above", "65536", std::nullopt}, {"leading zero", "080", std::nullopt},
        {"sign", "-1", std::nullopt}, {"plus", "+80", std::nullopt}, {"empty", "", std::nullopt},
        {"six digits", "100000", std::nullopt}, {"letters", "80a", std::nullopt},
        {"other digits", "\u0668\u0660", std::nullopt},
    };
    for (const Row &row : rows)
        EXPECT_EQ(PortValidator::portNumber(QString::fromUtf8(row.text)), row.port) << row.name;
}

TEST(PortValidator, BlanksAroundAreDroppedAndTheCursorFollows)
{
    PortValidator validator;
    QString text = QStringLiteral(" 31 28\t");
    // Cursor 4 sits just before the "2", after two dropped blanks (the leading one and the inner
    // one), so it moves to 4 - 2 = 2.
    int pos = 4;
    EXPECT_EQ(validator.validate(text, pos), QValidator::Acceptable);
    EXPECT_EQ(text, u"3128");
    EXPECT_EQ(pos, 2);
    QString empty = QStringLiteral("  ");
    // Text made only of blanks becomes empty, which counts as Intermediate, not Acceptable.
    EXPECT_EQ(validator.validate(empty, pos), QValidator::Intermediate);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(HostValidator, AStoredHostIsOneTrimmedLine)
{
    struct Row { const char *name; QString stored; const char *host; };
    // The host is trimmed, then cut at the first line break, NUL or Unicode line separator, so
    // nothing after it can reach a request line.
    const Row rows[] = {
        {"plain", QStringLiteral("proxy.lan"), "proxy.lan"},
        {"blanks", QStringLiteral("  proxy.lan \t"), "proxy.lan"},
        {"leading line break", QStringLiteral("\r\nproxy.lan"), "proxy.lan"},
        {"header after it", QStringLiteral("proxy.lan\r\nX-Evil: 1"), "proxy.lan"},
        {"NUL inside", QStringLiteral("proxy\0.lan"), "proxy"},
        {"unicode line separator", QStringLiteral("proxy\u2028evil"), "proxy"},
        {"empty", QString(), ""},
    };
    for (const Row &row : rows)
        EXPECT_EQ(HostValidator::cleanHost(row.stored), QLatin1String(row.host)) << row.name;
}

} // namespace
