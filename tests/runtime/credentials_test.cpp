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
        {"http://cam.example.org/live.jpg?u=a@b", "http://cam.example.org/live.jpg?u=a@b", ""},
        {"http://cam.example.org#a@b", "http://cam.example.org#a@b", ""},
        {"", "", ""},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(Credentials::withoutUserInfo(QString::fromUtf8(row.address)), QString::fromUtf8(row.without))
            << row.address;
        EXPECT_EQ(Credentials::userInfoOf(QString::fromUtf8(row.address)), QString::fromUtf8(row.login)) << row.address;
    }
}

} // namespace
