#include <gtest/gtest.h>

#include "runtime/credentials.h"

namespace {

TEST(Credentials, LoginInTheAddress)
{
    struct Row
    {
        const char *address;
        const char *without;
        const char *login;
    };
    const Row rows[] = {
        {"http://ann:pw@cam.example.org/a@b.jpg", "http://cam.example.org/a@b.jpg", "ann:pw"},
        {"https://ann%3Ax:p%40ss@cam.example.org:81", "https://cam.example.org:81", "ann:x:p@ss"},
        {"ann@cam.example.org/live.jpg", "cam.example.org/live.jpg", "ann"},
        {"ann:pw@cam.example.org:8080/live.jpg", "cam.example.org:8080/live.jpg", "ann:pw"},
        {"http://ann:p@w@cam.example.org/", "http://cam.example.org/", "ann:p@w"},
        // Name and password read each as the socket reads it: a "%" that begins no escape
        // leaves every "%" of its part as it stands.
        {"http://b%41b:5%41%@cam.example.org/", "http://cam.example.org/", "bAb:5%41%"},
        {"http://b%41b%:p%41@cam.example.org/", "http://cam.example.org/", "b%41b%:pA"},
        {"http://cam.example.org/live.jpg?u=a@b", "http://cam.example.org/live.jpg?u=a@b", ""},
        {"http://cam.example.org#a@b", "http://cam.example.org#a@b", ""},
        {"http://ann@cam.example.org/", "http://cam.example.org/", "ann"},
        {"http://:pw@cam.example.org/", "http://cam.example.org/", ":pw"},
        {"HTTPS://Ann:PW@Cam.Example.org", "HTTPS://Cam.Example.org", "Ann:PW"},
        {"ann:pw@cam.example.org", "cam.example.org", "ann:pw"},
        {"ftp://ann:pw@files.example.org/", "ftp://files.example.org/", "ann:pw"},
        {"mailto:ann@example.org", "mailto:ann@example.org", ""},
        {"MailTo:ann@example.org?subject=a@b", "MailTo:ann@example.org?subject=a@b", ""},
        {"cam.example.org/live.jpg", "cam.example.org/live.jpg", ""},
        {"//anna:secret@cam.example.org/live.jpg", "//cam.example.org/live.jpg", "anna:secret"},
        {" http://anna:secret@cam.example.org/", " http://cam.example.org/", "anna:secret"},
        {"\t //anna:secret@cam.example.org", "\t //cam.example.org", "anna:secret"},
        {"  anna:secret@cam.example.org/live.jpg", "  cam.example.org/live.jpg", "anna:secret"},
        {" mailto:ann@example.org", " mailto:ann@example.org", ""},
        {"http://", "http://", ""},
        {"@", "", ""},
        {"", "", ""},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(Credentials::withoutUserInfo(QString::fromUtf8(row.address)), QString::fromUtf8(row.without))
            << row.address;
        EXPECT_EQ(Credentials::userInfoOf(QString::fromUtf8(row.address)), QString::fromUtf8(row.login)) << row.address;
    }
}

// The parsed form takes the login out as the text form does, also where a URL parser
// would read the user name of an address without a scheme as its scheme.
TEST(Credentials, ParsedAddressesLoseTheirLoginTheSameWay)
{
    struct Row
    {
        const char *address;
        const char *without;
    };
    const Row rows[] = {
        {"http://ann:pw@cam.example.org/a.jpg?x=1#top", "http://cam.example.org/a.jpg?x=1#top"},
        {"https://ann:p%40ss@cam.example.org:81/", "https://cam.example.org:81/"},
        {"http://ann@cam.example.org/", "http://cam.example.org/"},
        {"ann:pw@cam.example.org/live.jpg", "cam.example.org/live.jpg"},
        {"mailto:ann@example.org", "mailto:ann@example.org"},
        {"https://cam.example.org/%C3%A9t%C3%A9.jpg", "https://cam.example.org/%C3%A9t%C3%A9.jpg"},
    };
    for (const Row &row : rows) {
        const QUrl stripped = Credentials::withoutUserInfo(QUrl(QString::fromUtf8(row.address)));
        EXPECT_EQ(stripped.toString(QUrl::FullyEncoded), QString::fromUtf8(row.without)) << row.address;
        EXPECT_TRUE(stripped.userInfo().isEmpty()) << row.address;
    }
}

} // namespace
