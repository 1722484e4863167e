#include <gtest/gtest.h>

#include <ostream>

#include <QCoreApplication>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "app/alerta.h"
#include "fixtures/textfit.h"
#include "scripteddialogs.h"
#include "common/accessibletree.h"

namespace {

struct QuestionCase
{
    const char *name;
    QStringList captions; // default, second, third
    const char *press;
    int reply;
    bool but1Shown;
    bool but2Shown;
};

void PrintTo(const QuestionCase &row, std::ostream *out)
{
    *out << row.name;
}

class AlertaQuestion : public ::testing::TestWithParam<QuestionCase>
{};

TEST_P(AlertaQuestion, ShowsTheButtonsWithCaptionsAndRepliesWithThePressedOne)
{
    const QuestionCase &row = GetParam();
    ScriptedDialogs dialogs;
    bool but1Shown = false, but2Shown = false;
    QString defaultCaption;
    dialogs.then(ScriptedDialogs::fillAndPress(
        [&](QDialog &dialog) {
            but1Shown = !dialog.findChild<QPushButton *>(QStringLiteral("but1"))->isHidden();
            but2Shown = !dialog.findChild<QPushButton *>(QStringLiteral("but2"))->isHidden();
            defaultCaption = dialog.findChild<QPushButton *>(QStringLiteral("defBut"))->text();
        },
        QLatin1String(row.press)));
    Alerta alert;
    const int reply = alert.showQuestion(Alerta::Caution, QStringLiteral("Sure?"), row.captions.at(0),
                                         row.captions.at(1), row.captions.at(2));
    EXPECT_EQ(reply, row.reply);
    EXPECT_EQ(alert.reply(), row.reply);
    EXPECT_EQ(but1Shown, row.but1Shown);
    EXPECT_EQ(but2Shown, row.but2Shown);
    EXPECT_EQ(defaultCaption, row.captions.at(0));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AlertaQuestion,
    ::testing::Values(
        QuestionCase{"DefaultAlone", {"OK", "", ""}, "defBut", 1, false, false},
        QuestionCase{"SecondButton", {"Cancel", "Modify", ""}, "but1", 2, true, false},
        QuestionCase{"ThirdWithoutSecondLeavesAGap", {"Retry", "", "Skip"}, "but2", 3, false, true},
        QuestionCase{"AllThree", {"Yes", "No", "Later"}, "but2", 3, true, true},
        QuestionCase{"EmptyDefaultCaptionStillAnswers", {"", "", ""}, "defBut", 1, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Alerta, StopShowsTheStopIconAndOneOkButton)
{
    ScriptedDialogs dialogs;
    bool onlyOk = false;
    QString message;
    dialogs.then(ScriptedDialogs::fillAndPress(
        [&](QDialog &dialog) {
            onlyOk = dialog.findChild<QPushButton *>(QStringLiteral("but1"))->isHidden()
                && dialog.findChild<QPushButton *>(QStringLiteral("but2"))->isHidden()
                && dialog.findChild<QPushButton *>(QStringLiteral("defBut"))->text() == u"OK";
            message = dialog.findChild<QLabel *>(QStringLiteral("msgText"))->text();
        },
        QStringLiteral("defBut")));
    Alerta alert;
    alert.setWindowTitle(QStringLiteral("Memory Problem"));
    alert.showStop(QStringLiteral("Not enought memory to tear off the webcam."));
    EXPECT_EQ(alert.iconMode(), Alerta::Stop);
    EXPECT_TRUE(onlyOk);
    EXPECT_EQ(message, u"Not enought memory to tear off the webcam.");
    EXPECT_EQ(alert.reply(), 1);
    EXPECT_EQ(dialogs.seen(), QStringList{QStringLiteral("Alerta")});
}

// The message box and buttons keep their places: a long message or caption is drawn smaller
// and shows whole, a short one keeps the dialog's font.
TEST(Alerta, LongMessagesAndCaptionsShowWhole)
{
    const QString path = QStringLiteral("/home/someone/Oculora/TearOff WebCams/A webcam with a rather long name "
                                        "over the harbour of a small town.tear");
    struct Case {
        const char *name;
        QString message;
        QStringList captions;
        bool shrinks;
    };
    const Case cases[] = {
        {"short", QStringLiteral("Delete?"), {"OK", "Cancel", "Don't Save"}, false},
        {"many lines", QStringLiteral("The file could not be written because the disk is full. ").repeated(8), {"OK", "", ""}, true},
        {"a path without spaces", QStringLiteral("Could not read /home/someone/") + QString(60, u'x'), {"OK", "", ""}, true},
        {"a long path", QStringLiteral("Could not write \"%1\": the folder is not writable.").arg(path), {"OK", "", ""}, false},
        {"long captions", QStringLiteral("Replace?"), {"Replace Every One", "Keep Both Files", "Stop Here"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialogs dialogs;
        QStringList cut;
        bool smaller = false;
        dialogs.then(ScriptedDialogs::fillAndPress(
            [&](QDialog &dialog) {
                cut = TextFit::cutTexts(dialog);
                for (const QWidget *text : dialog.findChildren<const QWidget *>())
                    smaller |= text->isVisibleTo(&dialog) && text->font().pixelSize() > 0
                               && QFontInfo(text->font()).pixelSize() < QFontInfo(dialog.font()).pixelSize();
            },
            QStringLiteral("defBut")));
        Alerta alert;
        alert.showQuestion(Alerta::Note, c.message, c.captions.at(0), c.captions.at(1), c.captions.at(2));
        EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
        EXPECT_EQ(smaller, c.shrinks);
    }
}

// The buttons stand right below the message or the icon, whichever ends lower, with no
// empty band between, however long the message.
TEST(Alerta, TheButtonsStandRightBelowTheMessage)
{
    const struct
    {
        const char *name;
        QString message;
    } rows[] = {
        {"one line", QStringLiteral("This address cannot be viewed: only http and https addresses can.")},
        {"three lines", QStringLiteral("The picture could not be saved. ").repeated(5)},
        {"longer than the box", QStringLiteral("The file could not be written because the disk is full. ").repeated(12)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedDialogs dialogs;
        QRect message, icon, button, other;
        QStringList cut;
        int height = 0;
        dialogs.then(ScriptedDialogs::fillAndPress(
            [&](QDialog &dialog) {
                message = dialog.findChild<QLabel *>(QStringLiteral("msgText"))->geometry();
                icon = dialog.findChild<QLabel *>(QStringLiteral("icono"))->geometry();
                button = dialog.findChild<QPushButton *>(QStringLiteral("defBut"))->geometry();
                other = dialog.findChild<QPushButton *>(QStringLiteral("but1"))->geometry();
                cut = TextFit::cutTexts(dialog);
                height = dialog.height();
            },
            QStringLiteral("defBut")));
        Alerta alert;
        alert.showQuestion(Alerta::Stop, row.message, QStringLiteral("OK"), QStringLiteral("Cancel"), QString());
        EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
        const int above = std::max(message.bottom(), icon.bottom());
        EXPECT_GT(button.top(), above);
        EXPECT_LE(button.top() - above, 12);
        EXPECT_EQ(other.top(), button.top());
        EXPECT_EQ(height - button.bottom(), 11);
    }
}

TEST(Alerta, IconModesOutsideTheThreeDrawNothing)
{
    for (int mode : {-1, 0, 4, 99}) {
        ScriptedDialogs dialogs;
        bool blank = false;
        dialogs.then(ScriptedDialogs::fillAndPress(
            [&](QDialog &dialog) {
                blank = dialog.findChild<QLabel *>(QStringLiteral("icono"))->pixmap().isNull();
            },
            QStringLiteral("defBut")));
        Alerta alert;
        EXPECT_EQ(alert.showQuestion(mode, QStringLiteral("x"), QStringLiteral("OK"), {}, {}), 1);
        EXPECT_TRUE(blank) << "icon mode " << mode;
    }
}

// Escape and the title bar's close box answer as the alert's Cancel button, wherever it
// stands, or as the only button of an alert that has one; an alert with several and no
// Cancel shows no close box, and Escape leaves it up for Return to answer.
TEST(Alerta, EscapeAndTheCloseBoxAnswerAsCancelOrTheOnlyButton)
{
    enum class Way { Escape, CloseBox };
    const struct
    {
        const char *name;
        QStringList captions; // default, second, third; none for a stop alert
        int reply;            // 0: still up after Escape
        bool closeBox;
    } rows[] = {
        {"CancelIsTheDefault", {"Cancel", "&Delete", ""}, 1, true},
        {"CancelIsTheSecond", {"&Retry", "Cancel", ""}, 2, true},
        {"CancelIsTheThird", {"&Yes", "&No", "Cancel"}, 3, true},
        {"Stop", {}, 1, true},
        {"OkAlone", {"OK", "", ""}, 1, true},
        {"SeveralAndNoCancel", {"&Yes", "&No", "&Later"}, 0, false},
    };
    for (const auto &row : rows) {
        for (const Way way : {Way::Escape, Way::CloseBox}) {
            SCOPED_TRACE(row.name);
            SCOPED_TRACE(way == Way::Escape ? "Escape" : "close box");
            ScriptedDialogs dialogs;
            bool upAfter = false;
            bool closeBox = false;
            dialogs.then([&](QDialog &dialog) {
                closeBox = dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint);
                dialog.show();
                if (way == Way::Escape) {
                    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    QCoreApplication::sendEvent(&dialog, &escape);
                } else {
                    dialog.close();
                }
                upAfter = dialog.isVisible();
                if (upAfter) {
                    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                    QCoreApplication::sendEvent(&dialog, &enter);
                }
                return dialog.result();
            });
            Alerta alert;
            int reply = 0;
            if (row.captions.isEmpty()) {
                alert.showStop(QStringLiteral("Gone."));
                reply = alert.reply();
            } else {
                reply = alert.showQuestion(Alerta::Note, QStringLiteral("Sure?"), row.captions.at(0), row.captions.at(1),
                                           row.captions.at(2));
            }
            EXPECT_EQ(upAfter, row.reply == 0);
            EXPECT_EQ(reply, row.reply == 0 ? 1 : row.reply);
            EXPECT_EQ(closeBox, row.closeBox);
            EXPECT_FALSE(alert.isVisible());
        }
    }
}

// Most alerts have no title of their own: a screen reader names them by their message.
// One a window gave a title is named by it, and its message is read as its description.
TEST(Alerta, AScreenReaderNamesItAndReadsTheMessage)
{
    const QString message = QStringLiteral("The file could not be saved.");
    struct Row
    {
        int icon;
        QString title;
        QString name;
        QString description;
    };
    const Row rows[] = {
        {Alerta::Stop, QString(), message, QString()},
        {Alerta::Note, QString(), message, QString()},
        {Alerta::Caution, QString(), message, QString()},
        {Alerta::NoIcon, QString(), message, QString()},
        {Alerta::Stop, QStringLiteral(" "), message, QString()},
        {Alerta::Stop, QStringLiteral("Memory Problem"), QStringLiteral("Memory Problem"), message},
    };
    for (const Row &row : rows) {
        ScriptedDialogs dialogs;
        QString name, description;
        QStringList nameless{QStringLiteral("not read")};
        dialogs.then([&](QDialog &alert) {
            QAccessibleInterface *told = QAccessible::queryAccessibleInterface(&alert);
            name = told->text(QAccessible::Name);
            description = told->text(QAccessible::Description);
            nameless = AccessibleTree::nameless(&alert);
            return ScriptedDialogs::press(QStringLiteral("defBut"))(alert);
        });
        Alerta alert;
        alert.setWindowTitle(row.title);
        alert.showQuestion(row.icon, message, QStringLiteral("OK"), QString(), QString());
        EXPECT_EQ(name, row.name) << row.icon << qPrintable(row.title);
        EXPECT_EQ(description, row.description) << row.icon << qPrintable(row.title);
        EXPECT_EQ(nameless, QStringList()) << row.name.toStdString();
    }
}

} // namespace
