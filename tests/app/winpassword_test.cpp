/*
 * Tests the "user:password" split of Credentials and the winPassword prompt. Each prompt test
 * queues an answer on ScriptedDialogs before it calls AskPassword. The answer runs on the modal
 * dialog and works on EditField1 for the user, EditField2 for the password and StaticText3 for the
 * message, then ends the dialog with PushButton1 or PushButton2. AskPassword takes the message and
 * the stored credentials and returns the credentials to keep. The tables trace what comes back for
 * each mix of typed fields and button.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <QLabel>
#include <QLineEdit>

#include "runtime/credentials.h"
#include "app/winpassword.h"
#include "fixtures/textfit.h"
#include "scripteddialogs.h"
#include "common/accessibletree.h"

namespace {

struct SplitCase
{
    // The instance name gtest prints; the other fields are the input and the two parts expected
    // from it.
    const char *name;
    const char *credentials;
    const char *user;
    const char *password;
};

void PrintTo(const SplitCase &row, std::ostream *out)
{
    *out << row.name;
}

class CredentialsSplit : public ::testing::TestWithParam<SplitCase>
{};

// The user ends at the first colon and the password keeps the rest, colons included. With no
// colon, the whole string is the user and the password is empty.
TEST_P(CredentialsSplit, UserEndsAtTheFirstColonAndThePasswordKeepsTheRest)
{
    const SplitCase &row = GetParam();
    const QString credentials = QString::fromUtf8(row.credentials);
    EXPECT_EQ(Credentials::user(credentials), QString::fromUtf8(row.user));
    EXPECT_EQ(Credentials::password(credentials), QString::fromUtf8(row.password));
}

// Traced: "anna:a:b:c" splits into "anna" and "a:b:c", and ":secret" into an empty user and
// "secret".
INSTANTIATE_TEST_SUITE_P(Cases, CredentialsSplit,
                         ::testing::Values(SplitCase{"Plain", "anna:secret", "anna", "secret"},
                                           SplitCase{"ColonsInPassword", "anna:a:b:c", "anna", "a:b:c"},
                                           SplitCase{"NoColon", "anna", "anna", ""},
                                           SplitCase{"EmptyUser", ":secret", "", "secret"},
                                           SplitCase{"EmptyPassword", "anna:", "anna", ""},
                                           SplitCase{"Empty", "", "", ""}),
                         [](const auto &info) { return std::string(info.param.name); });

struct PromptCase
{
    const char *name;
    const char *passedIn;
    const char *typedUser; // null leaves the field as it was filled
    // Null leaves the password field as it was filled, as typedUser does for the user field.
    const char *typedPassword;
    // The object name of the button pressed.
    const char *button;
    // What AskPassword must return.
    const char *expected;
};

void PrintTo(const PromptCase &row, std::ostream *out)
{
    *out << row.name;
}

class PasswordPrompt : public ::testing::TestWithParam<PromptCase>
{};

TEST_P(PasswordPrompt, ReturnsWhatTheUserAnswered)
{
    const PromptCase &row = GetParam();
    ScriptedDialogs dialogs;
    dialogs.then(ScriptedDialogs::fillAndPress(
        [&](QDialog &dialog) {
            if (row.typedUser)
                dialog.findChild<QLineEdit *>(QStringLiteral("EditField1"))->setText(QString::fromUtf8(row.typedUser));
            if (row.typedPassword)
                dialog.findChild<QLineEdit *>(QStringLiteral("EditField2"))
                    ->setText(QString::fromUtf8(row.typedPassword));
        },
        QLatin1String(row.button)));
    winPassword prompt;
    // The empty message lets the prompt keep its default sentence; passedIn is the stored login
    // that fills the fields.
    EXPECT_EQ(prompt.AskPassword({}, QString::fromUtf8(row.passedIn)), QString::fromUtf8(row.expected));
}

// OK with both fields empty returns "" rather than ":", and OK with only a user keeps the colon
// ("anna:"). Cancel returns what came in, "anna:pw" or "", whatever was typed.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordPrompt,
    ::testing::Values(PromptCase{"OkWithBothEmptyIsEmpty", "", "", "", "PushButton1", ""},
                      PromptCase{"OkWithUserOnly", "", "anna", "", "PushButton1", "anna:"},
                      PromptCase{"OkJoinsUserAndPassword", "", "anna", "pw", "PushButton1", "anna:pw"},
                      PromptCase{"ColonInTypedPasswordIsKept", "", "anna", "p:w", "PushButton1", "anna:p:w"},
                      PromptCase{"StoredPasswordWithColonsSurvivesOk", "anna:a:b:c", nullptr, nullptr,
                                 "PushButton1", "anna:a:b:c"},
                      PromptCase{"CancelAfterEditingGivesBackWhatCameIn", "anna:pw", "bob", "x", "PushButton2",
                                 "anna:pw"},
                      PromptCase{"CancelWithNothingPassedGivesEmpty", "", "bob", "x", "PushButton2", ""}),
    [](const auto &info) { return std::string(info.param.name); });

// A login is kept and sent as "user:password": a colon in the name would come back as
// part of the password. OK refuses it with a word and the prompt stays for a new name.
TEST(PasswordPrompt, AColonInTheUserNameIsRefusedAndThePromptStays)
{
    ScriptedDialogs dialogs;
    bool stayed = false;
    QString alert;
    dialogs.then([&](QDialog &dialog) {
        auto *user = dialog.findChild<QLineEdit *>(QStringLiteral("EditField1"));
        user->setText(QStringLiteral("us:er"));
        dialog.findChild<QLineEdit *>(QStringLiteral("EditField2"))->setText(QStringLiteral("pw"));
        // Pressing OK with "us:er" shows the alert, which the second script answers, and leaves
        // the prompt without an accepted result. The name is then fixed and OK is pressed again.
        ScriptedDialogs::press(QStringLiteral("PushButton1"))(dialog);
        stayed = dialog.result() != QDialog::Accepted;
        user->setText(QStringLiteral("user"));
        return ScriptedDialogs::press(QStringLiteral("PushButton1"))(dialog);
    });
    dialogs.then([&](QDialog &box) {
        // The alert's text is read only where a label of that name exists; otherwise alert stays
        // empty and the last check fails.
        if (auto *text = box.findChild<QLabel *>(QStringLiteral("msgText")))
            alert = text->text();
        return ScriptedDialogs::press(QStringLiteral("defBut"))(box);
    });
    winPassword prompt;
    EXPECT_EQ(prompt.AskPassword({}, {}), QStringLiteral("user:pw"));
    EXPECT_TRUE(stayed);
    // The prompt was shown once and the alert once, in that order.
    EXPECT_EQ(dialogs.seen(), QStringList({"winPassword", "Alerta"}));
    EXPECT_EQ(alert, QStringLiteral("A user name can't contain the character \":\"."));
}

TEST(PasswordPrompt, FieldsShowTheStoredCredentialsAndTheMessage)
{
    ScriptedDialogs dialogs;
    QString user, password, message;
    bool masked = false;
    dialogs.then(ScriptedDialogs::fillAndPress(
        [&](QDialog &dialog) {
            user = dialog.findChild<QLineEdit *>(QStringLiteral("EditField1"))->text();
            auto *passwordField = dialog.findChild<QLineEdit *>(QStringLiteral("EditField2"));
            password = passwordField->text();
            masked = passwordField->echoMode() == QLineEdit::Password;
            message = dialog.findChild<QLabel *>(QStringLiteral("StaticText3"))->text();
        },
        QStringLiteral("PushButton2")));
    winPassword prompt;
    // "anna:x:y" fills the user field with "anna" and the masked password field with "x:y".
    prompt.AskPassword(QStringLiteral("Please enter a name and password for Harbour."), QStringLiteral("anna:x:y"));
    EXPECT_EQ(user, u"anna");
    EXPECT_EQ(password, u"x:y");
    EXPECT_TRUE(masked);
    EXPECT_EQ(message, u"Please enter a name and password for Harbour.");
    // The prompt was ended with PushButton2, so okPressed stays false.
    EXPECT_FALSE(prompt.okPressed());
}

// However long the webcam's name, the message shows in its box, ending in one ellipsis
// where it had to be shortened, and a name that ends in one gets no full stop after it.
TEST(PasswordPrompt, LongMessagesFitTheirBoxWithOneEllipsis)
{
    // An address with no spaces cannot wrap, so only shortening can make it fit.
    const QString address = QStringLiteral("webcam.some-long-host-name.example.co.jp/cgi-bin/camera?resolution=640");
    // "short" keeps its own full stop. "shortened name" already ends in "..." and its full stop is
    // dropped, so the text ends in "nor..." with no "....". Both long address rows must end in the
    // single ellipsis character, whether or not the name came with dots.
    const struct
    {
        const char *name;
        QString message;
        const char *endsWith;
    } rows[] = {
        {"short", QStringLiteral("Please enter a name and password for Harbour."), "Harbour."},
        {"shortened name", QStringLiteral("Please enter a name and password for webcam.example.co.jp/cams/nor...."),
         "nor..."},
        {"long address", QStringLiteral("Please enter a name and password for %1.").arg(address), "\u2026"},
        {"long address shortened", QStringLiteral("Please enter a name and password for %1....").arg(address), "\u2026"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedDialogs dialogs;
        QString shown;
        QStringList cut;
        dialogs.then(ScriptedDialogs::fillAndPress(
            [&](QDialog &dialog) {
                shown = dialog.findChild<QLabel *>(QStringLiteral("StaticText3"))->text();
                // cutTexts lists the texts that do not fit their boxes; an empty list means every
                // text shows whole.
                cut = TextFit::cutTexts(dialog);
            },
            QStringLiteral("PushButton2")));
        winPassword prompt;
        prompt.AskPassword(row.message, {});
        EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
        EXPECT_TRUE(shown.endsWith(QString::fromUtf8(row.endsWith))) << qPrintable(shown);
        // At most one ellipsis, of either form, and never four dots in a row.
        EXPECT_LE(shown.count(u'\u2026') + shown.count(QLatin1String("...")), 1) << qPrintable(shown);
        EXPECT_FALSE(shown.contains(QLatin1String("...."))) << qPrintable(shown);
    }
}

TEST(PasswordPrompt, EmptyMessageKeepsTheDefaultSentence)
{
    ScriptedDialogs dialogs;
    QString message;
    dialogs.then(ScriptedDialogs::fillAndPress(
        [&](QDialog &dialog) { message = dialog.findChild<QLabel *>(QStringLiteral("StaticText3"))->text(); },
        QStringLiteral("PushButton2")));
    winPassword prompt;
    // The title is set before anything is asked.
    EXPECT_EQ(prompt.windowTitle(), u"Authentication");
    prompt.AskPassword({}, {});
    EXPECT_EQ(message, u"Please enter a name and password for this webcam.");
}

// A screen reader reads each field of the prompt by its label.
TEST(PasswordPrompt, AScreenReaderReadsEachFieldByItsLabel)
{
    winPassword prompt;
    // nameless lists the accessible elements that have no name, and misread lists the fields whose
    // role or name differs from the one given; both must be empty.
    EXPECT_EQ(AccessibleTree::nameless(&prompt), QStringList());
    EXPECT_EQ(AccessibleTree::misread({
                  {"user", prompt.findChild<QLineEdit *>(QStringLiteral("EditField1")), QAccessible::EditableText,
                   QStringLiteral("User Name:")},
                  {"password", prompt.findChild<QLineEdit *>(QStringLiteral("EditField2")), QAccessible::EditableText,
                   QStringLiteral("Password:")},
              }),
              QStringList());
}

} // namespace
