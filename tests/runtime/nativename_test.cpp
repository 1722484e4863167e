#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "runtime/nativename.h"

namespace {

using namespace Runtime;

// Every name the file system can hold comes back byte for byte; only names that are
// not UTF-8 hold escapes, and those show as U+FFFD.
TEST(NativeName, NamesRoundTripByteForByte)
{
    struct Row
    {
        const char *name;
        QByteArray bytes;
        const char16_t *shown;
        bool raw;
    };
    const Row rows[] = {
        {"Ascii", "Harbour View", u"Harbour View", false},
        {"Utf8", "Caf\xc3\xa9 du port", u"Café du port", false},
        {"Latin1", "Caf\xe9", u"Caf\uFFFD", true},
        {"MacRoman", "Caf\x8e-\x8f", u"Caf\uFFFD-\uFFFD", true},
        {"Truncated", "abc\xe2\x82", u"abc\uFFFD\uFFFD", true},
        {"Overlong", "\xc0\xaf", u"\uFFFD\uFFFD", true},
        {"EncodedSurrogate", "\xed\xb2\x80", u"\uFFFD\uFFFD\uFFFD", true},
        {"Emoji", "\xf0\x9f\x93\xb7", u"\U0001F4F7", false},
        // U+FEFF at the start of a name, or after bytes that are not UTF-8, is part of
        // the name, not a mark to drop.
        {"LeadingByteOrderMark", "\xef\xbb\xbfname", u"\uFEFFname", false},
        {"MarkAfterRawBytes", "\xed\xb3\xbf\xef\xbb\xbf", u"\uFFFD\uFFFD\uFFFD\uFEFF", true},
    };
    for (const Row &row : rows) {
        const QString name = NativeName::decode(row.bytes);
        EXPECT_EQ(NativeName::encode(name), row.bytes) << row.name;
        EXPECT_EQ(NativeName::shown(name), QStringView(row.shown).toString()) << row.name;
        EXPECT_EQ(NativeName::hasRawBytes(name), row.raw) << row.name;
    }
}

// Another program finds the file by the address: every byte of the name reaches it.
TEST(NativeName, FileAddressesCarryTheBytes)
{
    struct Row
    {
        const char *name;
        QByteArray path;
        QByteArray address;
    };
    const Row rows[] = {
        {"Plain", "/tmp/cams/Harbour View", "file:///tmp/cams/Harbour%20View"},
        {"Utf8", "/tmp/Caf\xc3\xa9", "file:///tmp/Caf%C3%A9"},
        {"Latin1", "/tmp/Caf\xe9/n\xe9", "file:///tmp/Caf%E9/n%E9"},
        {"Percent and hash", "/tmp/100%#1", "file:///tmp/100%25%231"},
    };
    for (const Row &row : rows) {
        const QUrl url = NativeName::fileUrl(NativeName::decode(row.path));
        EXPECT_TRUE(url.isValid()) << row.name;
        EXPECT_EQ(url.toEncoded(), row.address) << row.name;
        EXPECT_EQ(QByteArray::fromPercentEncoding(url.toEncoded().mid(7)), row.path) << row.name;
    }
}

} // namespace
