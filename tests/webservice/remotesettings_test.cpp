/*
 * Checks that RemoteSettings::parse puts each line of a downloaded settings page into its field,
 * using one table of pages and expected results run as a parameterized test. Each row also names
 * its own test. The rows cover line-ending styles, a missing or oversized release number, values
 * rejected by the parser, and binary input.
 */
#include <gtest/gtest.h>

#include "webservice/remotesettings.h"

namespace {

// One page and the values parse should give for it; an empty string means the field stays empty,
// whether its line was blank, missing or rejected.
struct SettingsCase {
    const char *name;
    QByteArray page;
    qint32 version;
    QString submitmail;
    QString submitserver;
    QString newcamsURL;
    QString helpMenuURL;
    QString topCamsURL;
};

// Lets googletest print a failing row by its name rather than as raw struct bytes.
void PrintTo(const SettingsCase &row, std::ostream *out) { *out << row.name; }

const SettingsCase kSettings[] = {
    {"NineLines",
     "215\nsubmit@example.org\nhttp://old/new.txt\nmail.example.org\nhttp://l/new.txt\nhttps://l/help.txt\n\nhttp://"
     "banners/\nhttp://l/top.txt\n",
     215, "submit@example.org", "mail.example.org", "http://l/new.txt", "https://l/help.txt", "http://l/top.txt"},
    {"CrLfAndLinesBeyondNine", "201 beta\r\nm@x\r\n\r\nsmtp\r\nhttp://n/\r\n\r\n\r\n\r\nhttp://t/\r\nhttp://ten/\r\n",
     201, "m@x", "smtp", "http://n/", "", "http://t/"},
    {"LineThreeIsNotTheNewCamsList", "300\nm\nhttp://old/new.txt\nsmtp\n\nhttp://h/\n", 300, "m", "smtp", "", "http://h/",
     ""},
    {"Empty", "", 0, "", "", "", "", ""},
    {"CrOnlyIsOneLine", "201\rm\rhttp://a/\rsmtp\rhttp://n/", 201, "", "", "", "", ""},
    {"HugeRelease", "99999999999999999999\n", 2147483647, "", "", "", "", ""},
    {"NoNumber", "v2\nm\n\nsmtp\nhttp://n/\n", 0, "m", "smtp", "http://n/", "", ""},
    {"SpacesStayAndMakeHostsInvalid", "201\n m \n\n smtp \nhttp://n/\n", 201, " m ", "", "http://n/", "", ""},
    {"MailHostWithPortOrPath", "1\nm\n\nsmtp.example.org:25\nhttp://n/\n", 1, "m", "", "http://n/", "", ""},
    {"MailboxWithAngleOrControl", "1\nx> RCPT TO:<y\n\nsmtp\nhttp://n/\n", 1, "", "smtp", "http://n/", "", ""},
    {"MailboxWithTab", "1\na\tb\n\nsmtp\nhttp://n/\n", 1, "", "smtp", "http://n/", "", ""},
    {"ListAddressesNotWeb",
     "1\nm\n\nsmtp\nfile:///etc/passwd\njavascript:alert(1)\n\n\nftp://t/\n", 1, "m", "smtp", "", "", ""},
    {"BinaryGarbage", QByteArray("\x00\xff\xfe\x01\n\x02\x03\n\n\n\x80\x81", 12), 0, "", "", "", "", ""},
};

class Settings : public ::testing::TestWithParam<SettingsCase>
{
};

TEST_P(Settings, LinesGoToTheirFields)
{
    const SettingsCase &row = GetParam();
    const RemoteSettings settings = RemoteSettings::parse(row.page);
    EXPECT_EQ(settings.version, row.version);
    EXPECT_EQ(settings.submitmail, row.submitmail);
    EXPECT_EQ(settings.submitserver, row.submitserver);
    EXPECT_EQ(settings.newcamsURL, row.newcamsURL);
    EXPECT_EQ(settings.helpMenuURL, row.helpMenuURL);
    EXPECT_EQ(settings.topCamsURL, row.topCamsURL);
}

// The generator uses each row's name as the test name, so every name must be unique and a valid
// identifier.
INSTANTIATE_TEST_SUITE_P(RemoteSettings, Settings, ::testing::ValuesIn(kSettings),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
