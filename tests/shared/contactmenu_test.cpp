#include <gtest/gtest.h>

#include "shared/contactmenu.h"

namespace {

QStringList texts(const QList<ContactMenu::Row> &rows)
{
    QStringList result;
    for (const ContactMenu::Row &row : rows)
        result << row.text;
    return result;
}

// A row as a menu shows it, read back into its kind and value.
ContactMenu::Choice chooseText(const QString &text)
{
    const QString separator = QStringLiteral(": ");
    return ContactMenu::choose(ContactMenu::Row{text, text.section(separator, 0, 0), text.section(separator, 1, 1)});
}

TEST(ContactMenu, RowsAndChoices)
{
    EXPECT_TRUE(ContactMenu::entries(QString(), QString()).isEmpty());
    EXPECT_EQ(texts(ContactMenu::entries(QString(), QStringLiteral("123"))), QStringList{"ICQ: 123"});
    EXPECT_EQ(texts(ContactMenu::entries(QStringLiteral("o@example.org"), QStringLiteral("123"))),
              (QStringList{"email: o@example.org", "ICQ: 123"}));

    using Kind = ContactMenu::Choice::Kind;
    struct Row
    {
        const char *row;
        Kind kind;
        const char *mailto;
    };
    const Row rows[] = {
        {"email: o@example.org", Kind::Mail, "mailto:o@example.org"},
        {"email: o@example.org?cc=x@example.org", Kind::BadAddress, ""},
        {"email: o@example.org&body=hi", Kind::BadAddress, ""},
        {"email: two words@example.org", Kind::BadAddress, ""},
        {"email: nobody", Kind::BadAddress, ""},
        {"email: a@b@c", Kind::BadAddress, ""},
        {"email: %0d%0a@example.org", Kind::BadAddress, ""},
        {"email: a@example.org\r\nBcc: b@example.org", Kind::BadAddress, ""},
        {"ICQ: 123", Kind::Pager, ""},
        {"www: example.org", Kind::None, ""},
        {"email", Kind::BadAddress, ""},
    };
    for (const Row &row : rows) {
        const ContactMenu::Choice choice = chooseText(QString::fromUtf8(row.row));
        EXPECT_EQ(choice.kind, row.kind) << row.row;
        EXPECT_EQ(choice.mailto.toString(QUrl::FullyEncoded), QString::fromUtf8(row.mailto)) << row.row;
    }
    EXPECT_EQ(chooseText(QStringLiteral("ICQ: 123")).contact, u"123");
}

// Each row keeps the value it stands for: the field up to a further ": ", whatever the
// row's text shows.
TEST(ContactMenu, RowsKeepTheirValues)
{
    EXPECT_TRUE(ContactMenu::entries(QString(), QString()).isEmpty());
    const QList<ContactMenu::Row> rows =
        ContactMenu::entries(QStringLiteral("o@example.org: home"), QStringLiteral("123: evenings"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).text, u"email: o@example.org: home");
    EXPECT_EQ(rows.at(0).value, u"o@example.org");
    EXPECT_EQ(rows.at(1).text, u"ICQ: 123: evenings");
    EXPECT_EQ(rows.at(1).value, u"123");
    const ContactMenu::Choice mail = ContactMenu::choose(rows.at(0));
    EXPECT_EQ(mail.kind, ContactMenu::Choice::Kind::Mail);
    EXPECT_EQ(mail.mailto.toString(QUrl::FullyEncoded), u"mailto:o@example.org");
    EXPECT_EQ(ContactMenu::choose(rows.at(1)).contact, u"123");
    // Kinds are told apart without regard to case.
    EXPECT_EQ(ContactMenu::choose(ContactMenu::Row{QString(), QStringLiteral("EMAIL"), QStringLiteral("a@b.c")}).kind,
              ContactMenu::Choice::Kind::Mail);
}

} // namespace
