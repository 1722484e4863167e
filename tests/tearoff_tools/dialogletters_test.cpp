#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "../app/fakeappparts.h"
#include "../app/scripteddialogs.h"
#include "app/aboutdlog.h"
#include "app/alerta.h"
#include "app/app.h"
#include "app/prefsdlog.h"
#include "app/qtdlog.h"
#include "app/winpassword.h"
#include "browser/newcamdlog.h"
#include "browser/newfolddlog.h"
#include "common/altkeys.h"
#include "desktop/deskcamssettings.h"
#include "desktop/setdeskcamdlg.h"
#include "faketoolwindow.h"
#include "shared/realeasyprefs.h"
#include "tearoff_tools/bricondlog.h"
#include "tearoff_tools/editstates.h"
#include "tearoff_tools/editteardlog.h"
#include "tearoff_tools/movsettingsdlog.h"
#include "tearoff_tools/trasparencydlog.h"
#include "webservice/icqdlog.h"
#include "webservice/submitcam.h"
#include "webservice/updatedlog.h"
#include "webservice/votecam.h"

// The marked letters of every dialog of the program: Alt and a letter reaches one control
// of a dialog at most, every label that names a control marks a letter for it, and a
// window that lets the menus open by their titles' letters keeps none of those.
namespace {

// The Alt keys that more than one control of the window takes.
QStringList takenTwice(const QWidget *window)
{
    const QStringList keys = altKeysOf(window);
    QStringList twice;
    for (const QString &key : keys) {
        const QString sequence = key.section(u' ', 0, 0);
        if (keys.filter(QRegularExpression(u'^' + QRegularExpression::escape(sequence) + u' ')).size() > 1)
            twice << key;
    }
    return twice;
}

// The labels that name a control and mark no letter for it.
QStringList unmarkedLabels(const QWidget *window)
{
    QStringList unmarked;
    for (const QLabel *label : window->findChildren<QLabel *>()) {
        if (label->buddy() && QKeySequence::mnemonic(label->text()).isEmpty())
            unmarked << label->text();
    }
    return unmarked;
}

using Check = std::function<void(QWidget *)>;

// A window the program keeps one of, looked at and closed again.
template <typename Window>
void lookAtTheOne(const Check &check)
{
    QPointer<Window> window = Window::instance();
    check(window);
    delete window.data();
}

class DialogLetters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        REALEasyPrefs::ResetForTests();
        REALEasyPrefs::InitPrefFile(QStringLiteral("Oculora Prefs."), QStringLiteral("Oculora"));
        m_app = std::make_unique<App>(m_parts);
        m_app->registerApplication();
        m_app->_ApplicationAddMenuHandlers();
        m_app->statesFolder = m_root.path();
        m_app->wcFolder = m_root.path();
    }
    void TearDown() override
    {
        m_app.reset();
        REALEasyPrefs::ResetForTests();
    }

    // The window a modal run of open shows, looked at by look before it is cancelled.
    static void whileAsked(const std::function<void()> &open, const std::function<void(QDialog &)> &look)
    {
        ScriptedDialogs dialogs;
        dialogs.then([&look](QDialog &dialog) {
            look(dialog);
            dialog.reject();
            return dialog.result();
        });
        open();
    }

    QTemporaryDir m_root;
    FakeAppParts m_parts;
    std::unique_ptr<App> m_app;
};

TEST_F(DialogLetters, EveryDialogMarksEachLetterOnceAndEveryLabelMarksOne)
{
    FakeToolWindow tornOff;
    NewCamDlog::Context context;
    context.libraryFolder = m_root.path();
    // Each row opens its dialog, looks at it with check, and closes it.
    const struct
    {
        const char *name;
        std::function<void(const Check &)> open;
        bool menusByTitle; // not modal: Alt and a menu title's letter opens that menu
    } rows[] = {
        {"Alerta", [](const Check &check) {
             whileAsked([] { Alerta().showQuestion(Alerta::Caution, QStringLiteral("?"), QStringLiteral("&Retry"),
                                                   QStringLiteral("Cancel"), QString()); },
                        [&check](QDialog &d) { check(&d); });
         }, false},
        {"winPassword", [](const Check &check) { winPassword dialog; check(&dialog); }, false},
        {"PrefsDlog", &lookAtTheOne<PrefsDlog>, false},
        {"qtDlog", [](const Check &check) { qtDlog dialog; check(&dialog); }, false},
        {"AboutDlog", &lookAtTheOne<AboutDlog>, true},
        {"ClearRecentQuestion", [this](const Check &check) {
             whileAsked([this] { m_app->_GoClearRecent_Action(); }, [&check](QDialog &d) { check(&d); });
         }, false},
        {"NewCamDlog", [&context](const Check &check) { NewCamDlog dialog(context); check(&dialog); }, false},
        {"NewFoldDlog", [this](const Check &check) { NewFoldDlog dialog(m_root.path()); check(&dialog); }, false},
        {"SetDeskCamDlg", &lookAtTheOne<SetDeskCamDlg>, false},
        {"DeskCamsSettings", &lookAtTheOne<DeskCamsSettings>, false},
        {"icqDlog", &lookAtTheOne<icqDlog>, false},
        {"SubmitCam", &lookAtTheOne<SubmitCam>, false},
        {"VoteCam", &lookAtTheOne<VoteCam>, false},
        {"updateDlog", [](const Check &check) {
             const ScriptedDialogs beeps;
             lookAtTheOne<updateDlog>(check);
         }, false},
        {"EditTearDlog", [&tornOff](const Check &check) { EditTearDlog dialog(&tornOff); check(&dialog); }, false},
        {"BriConDlog", [&tornOff](const Check &check) { BriConDlog dialog(&tornOff); check(&dialog); }, false},
        {"TrasparencyDlog", [&tornOff](const Check &check) { TrasparencyDlog dialog(&tornOff); check(&dialog); }, false},
        {"movSettingsDlog", [](const Check &check) { movSettingsDlog dialog; check(&dialog); }, false},
        {"CompressionDlog", [](const Check &check) {
             CompressionDlog dialog{MovieWriter::Settings()};
             check(&dialog);
         }, false},
        {"editStates", &lookAtTheOne<editStates>, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        bool looked = false;
        row.open([&](QWidget *window) {
            ASSERT_NE(window, nullptr);
            looked = true;
            const auto none = [](const QStringList &found) { return found.join(QLatin1String("; ")).toStdString(); };
            EXPECT_EQ(none(takenTwice(window)), "");
            EXPECT_EQ(none(unmarkedLabels(window)), "");
            if (row.menusByTitle)
                EXPECT_EQ(none(altKeysClashingWithTheMenus(window)), "");
        });
        EXPECT_TRUE(looked);
    }
}

// The controls that once marked no letter where the rest of their dialog did: each marks
// one now.
TEST_F(DialogLetters, ControlsBesideOthersThatMarkALetterMarkOneToo)
{
    const struct
    {
        const char *name;
        std::function<void(const Check &)> open;
        QStringList controls;
    } rows[] = {
        {"PrefsDlog", &lookAtTheOne<PrefsDlog>, {"useProxyCheck"}},
        {"editStates", &lookAtTheOne<editStates>, {"restoreBut"}},
        {"movSettingsDlog", [](const Check &check) { movSettingsDlog dialog; check(&dialog); },
         {"GroupBox1", "GroupBox3", "GroupBox2", "cancelBut"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        row.open([&](QWidget *window) {
            ASSERT_NE(window, nullptr);
            for (const QString &name : row.controls) {
                QString text;
                if (const auto *button = window->findChild<QAbstractButton *>(name))
                    text = button->text();
                else if (const auto *group = window->findChild<QGroupBox *>(name))
                    text = group->title();
                else
                    ADD_FAILURE() << "no control " << name.toStdString();
                EXPECT_FALSE(QKeySequence::mnemonic(text).isEmpty()) << name.toStdString() << ": " << text.toStdString();
            }
        });
    }
}

} // namespace
