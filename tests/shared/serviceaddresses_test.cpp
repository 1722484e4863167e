#include <gtest/gtest.h>

#include "shared/realeasyprefs.h"
#include "shared/serviceaddresses.h"

namespace {

struct ServerCase {
    const char *name;
    QString text;
    QString server; // empty: refused
};

void PrintTo(const ServerCase &row, std::ostream *out) { *out << row.name; }

const ServerCase kServers[] = {
    {"Http", "http://127.0.0.1", "http://127.0.0.1"},
    {"HttpsWithPort", "https://example.org:8443", "https://example.org:8443"},
    {"TrailingSlash", "http://127.0.0.1:8000/", "http://127.0.0.1:8000"},
    {"UpperCaseScheme", "HTTP://example.org", "http://example.org"},
    {"Path", "http://example.org/ocsettings", ""},
    {"OtherScheme", "ftp://example.org", ""},
    {"NoScheme", "example.org", ""},
    {"UserInfo", "http://user:secret@example.org", ""},
    {"Query", "http://example.org/?a=b", ""},
    {"Fragment", "http://example.org/#top", ""},
    {"LineBreak", "http://example.org\r\nX: y", ""},
    {"Space", " http://example.org", ""},
    {"Empty", "", ""},
};

class Servers : public ::testing::TestWithParam<ServerCase>
{
};

TEST_P(Servers, OnlyASchemeHostAndPortAreAServer)
{
    const ServerCase &row = GetParam();
    const std::optional<QUrl> server = ServiceAddresses::serverFrom(row.text);
    if (row.server.isEmpty())
        EXPECT_FALSE(server.has_value());
    else
        EXPECT_EQ(server.value_or(QUrl()).toString(), row.server);
}

INSTANTIATE_TEST_SUITE_P(ServiceAddresses, Servers, ::testing::ValuesIn(kServers),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ServiceAddresses, ThePreferenceNamesTheServerAndABadOneGivesTheDefault)
{
    REALEasyPrefs::ResetForTests();
    REALEasyPrefs::InitPrefFile(QStringLiteral("Oculora Prefs."), QStringLiteral("Oculora"));
    const ServiceAddresses defaults = ServiceAddresses::fromPreferences();
    EXPECT_EQ(defaults.server(), u"http://oculora.invalid");
    EXPECT_TRUE(defaults.server().endsWith(u".invalid"));

    REALEasyPrefs::SetPrefString(QStringLiteral("serveraddress"), QStringLiteral("http://127.0.0.1:8123/"));
    const ServiceAddresses set = ServiceAddresses::fromPreferences();
    EXPECT_EQ(set.settingsAddress(), u"http://127.0.0.1:8123/ocsettings/ocms/settingsOSX.txt");
    EXPECT_EQ(set.fallbackSettingsAddress(), u"http://127.0.0.1:8123/ocsettings/ocms/settings.txt");

    REALEasyPrefs::SetPrefString(QStringLiteral("ServerAddress"), QStringLiteral("file:///etc"));
    EXPECT_EQ(ServiceAddresses::fromPreferences().server(), u"http://oculora.invalid");
    REALEasyPrefs::ResetForTests();
}

} // namespace
