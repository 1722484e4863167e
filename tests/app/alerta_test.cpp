#include <gtest/gtest.h>

#include <ostream>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "app/alerta.h"
#include "scripteddialogs.h"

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

TEST(Alerta, ReturnPressesTheDefaultButtonAndEscapeDoesNothing)
{
    ScriptedDialogs dialogs;
    bool openAfterEscape = false;
    dialogs.then([&](QDialog &dialog) {
        dialog.show();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &escape);
        openAfterEscape = dialog.isVisible();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &enter);
        return dialog.result();
    });
    Alerta alert;
    EXPECT_EQ(alert.showQuestion(Alerta::Note, QStringLiteral("Delete?"), QStringLiteral("Cancel"),
                                 QStringLiteral("Delete"), {}),
              1);
    EXPECT_TRUE(openAfterEscape);
    EXPECT_FALSE(alert.isVisible());
}

} // namespace
