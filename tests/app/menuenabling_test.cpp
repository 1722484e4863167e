/*
 * Checks the enabling pass that runs before a menu opens. Each table case sets up application
 * state (torn-off windows, server lists, recent webcams, state files, held modifier keys); then
 * every item is switched on, the Windows menu's aboutToShow is emitted, and named items are
 * checked enabled or disabled and some texts compared. Items are given as name or name#index, the
 * latter picking an array element. Two more tests check the torn-off entries' icons for hidden and
 * shown windows, and the listing and choosing of state files. MenuFixture supplies a fresh App, an
 * empty states folder and cleared arrays for each test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QMenu>

#include "app/pictures.h"
#include "runtime/nativename.h"
#include "faketornoffwindow.h"
#include "menufixture.h"

namespace {

// Torn-off windows for the registry, made on first use and hidden; they live to the
// end of the test program (widgets may not outlive the application object).
FakeTornOffWindow *tornOff(std::map<int, FakeTornOffWindow *> &windows, int n)
{
    // A reference into the map, so a window made here is kept for the next call with the same n.
    FakeTornOffWindow *&window = windows[n];
    if (!window)
        window = new FakeTornOffWindow;
    // Hidden on each call, so a window an earlier case showed starts hidden again.
    window->hide();
    return window;
}

FakeTornOffWindow *normalWindow(int n)
{
    static std::map<int, FakeTornOffWindow *> windows;
    return tornOff(windows, n);
}
// A map of its own, so floatingWindow(1) is a different window from normalWindow(1).
FakeTornOffWindow *floatingWindow(int n)
{
    static std::map<int, FakeTornOffWindow *> windows;
    return tornOff(windows, n);
}

// One case. setUp receives the app, the fake parts and the states folder; texts pairs an item name
// with the Text() it must have after the pass.
struct EnablingCase {
    const char *name;
    std::function<void(App &, MenuParts &, const QString &statesFolder)> setUp;
    QStringList enabled;  // items (name or name#index) the pass enables
    QStringList disabled; // and some that it leaves disabled
    QList<std::pair<const char *, const char *>> texts;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const EnablingCase &row, std::ostream *out) { *out << row.name; }

// Items that are always on, whatever the state.
const QStringList kAlways = {"AboutWebCam", "EditPreferences", "EditSearchWebcam", "EditCheckCams", "FilePageSetup",
                             "ShowWebCams", "FileShowUserCamsFolder", "FileQuit", "WindowsHideAll",
                             "WindowsEditStates"};
// Items only a window answers: no front window, none of them is on.
const QStringList kWindowItems = {"WindowsTearoffWebCam", "sendVote", "WebCamEditWebCam", "EditSelectAll",
                                  "EditCopy", "FilePrint", "FileExport", "WebCamDelete", "FileRevealinFinder",
                                  "FileMoveToMyCams", "FileClose", "WebCamNewFolder", "WebCamNewWebCam",
                                  "EditUndo", "EditCut", "EditPaste", "EditClear"};

// Creates an empty file: opening WriteOnly creates it, and the QFile closes it as it goes out of
// scope.
void addStateFile(const QString &folder, const QString &name)
{
    QFile file(QDir(folder).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

const EnablingCase kCases[] = {
    {"NothingOpenNothingLoaded", [](App &, MenuParts &, const QString &) {},
     kAlways,
     QStringList{"SpecialSubmitaCam", "DesktopCams", "GoClearRecent", "WindowsRestoreState", "CamsMenu#0",
                 "NewCamsMenu#0", "LinkMenus#0"} + kWindowItems,
     {{"WindowsHideAll", "Hide All"}}},
    {"TornOffWindowsShownAndHidden",
     [](App &app, MenuParts &, const QString &) {
         // Two normal windows and one floating window, with only normal window 2 shown. The pass
         // enables each registered window's element whether shown or hidden, and the templates
         // stay disabled.
         app.CamWins << normalWindow(1) << normalWindow(2);
         app.FCamWins << floatingWindow(1);
         normalWindow(2)->show();
         addElements("CamsMenu", 2);
         addElements("FCamsMenu", 1);
     },
     {"CamsMenu#1", "CamsMenu#2", "FCamsMenu#1"}, {"CamsMenu#0", "FCamsMenu#0"}, {}},
    {"MailServerNamed", [](App &, MenuParts &parts, const QString &) { parts.server = QStringLiteral("smtp.test"); },
     {"SpecialSubmitaCam"}, {}, {}},
    {"DesktopWebcamOpen", [](App &app, MenuParts &, const QString &) { app.DeskCams << nullptr; }, {"DesktopCams"},
     {}, {}},
    {"ServerListsLoaded",
     [](App &app, MenuParts &, const QString &) {
         // Two new-cam entries against three elements, so NewCamsMenu#3 has no entry and stays
         // disabled.
         app.NewCamStr << QStringLiteral("A,1,http://a/") << QStringLiteral("B,1,http://b/");
         app.TopCamsStr << QStringLiteral("T,1,http://t/");
         app.HelpMenusURLS << QStringLiteral("http://help/");
         addElements("NewCamsMenu", 3); // one element more than the reloaded list has
         addElements("TopCamsMenu", 1);
         addElements("LinkMenus", 1);
     },
     {"NewCamsMenu#1", "NewCamsMenu#2", "TopCamsMenu#1", "LinkMenus#1"}, {"NewCamsMenu#3"}, {}},
    {"RecentWebcams",
     [](App &app, MenuParts &, const QString &) {
         // One recent webcam enables GoClearRecent and a GoMenu#1 element, though setUp adds no Go
         // element itself.
         app.RecentList->AddWebcam(std::make_shared<CWebCam>(QStringLiteral("http://a/"), 1, QStringLiteral("A"),
                                                             QString(), QString(), QString()));
     },
     {"GoClearRecent", "GoMenu#1"}, {}, {}},
    {"SavedStatesNoKeys",
     [](App &app, MenuParts &, const QString &folder) {
         // The dot-file is not a state, so StateMenu#1 is the one state file.
         addStateFile(folder, QStringLiteral("Morning"));
         addStateFile(folder, QStringLiteral(".hidden"));
         app.SetupStatesMenu();
     },
     {"WindowsRestoreState", "StateMenu#1"}, {},
     {{"WindowsRestoreState", "Set State"}, {"WindowsHideAll", "Hide All"}}},
    {"SavedStatesOption",
     [](App &, MenuParts &, const QString &folder) {
         addStateFile(folder, QStringLiteral("Morning"));
         // No SetupStatesMenu call here: the pass itself finds the state file and enables Restore.
         // Alt alone turns the texts into "Append State" and "Show All".
         Runtime::Keyboard::setModifiersForTests(Qt::AltModifier);
     },
     {"WindowsRestoreState"}, {}, {{"WindowsRestoreState", "Append State"}, {"WindowsHideAll", "Show All"}}},
    {"SavedStatesOptionCommand",
     [](App &, MenuParts &, const QString &folder) {
         addStateFile(folder, QStringLiteral("Morning"));
         // Alt with Ctrl gives "Hide State" and "Show All".
         Runtime::Keyboard::setModifiersForTests(Qt::AltModifier | Qt::ControlModifier);
     },
     {"WindowsRestoreState"}, {}, {{"WindowsRestoreState", "Hide State"}, {"WindowsHideAll", "Show All"}}},
    {"SavedStatesCommand",
     [](App &, MenuParts &, const QString &folder) {
         addStateFile(folder, QStringLiteral("Morning"));
         // Ctrl alone leaves both texts as with no keys held.
         Runtime::Keyboard::setModifiersForTests(Qt::ControlModifier);
     },
     {"WindowsRestoreState"}, {}, {{"WindowsRestoreState", "Set State"}, {"WindowsHideAll", "Hide All"}}},
    {"OnlyAFolderAndAHiddenFileAreNoStates",
     [](App &app, MenuParts &, const QString &folder) {
         // A subfolder and a dot-file are no states, so Restore stays disabled.
         QDir(folder).mkdir(QStringLiteral("Drafts"));
         addStateFile(folder, QStringLiteral(".hidden"));
         app.SetupStatesMenu();
     },
     {}, {"WindowsRestoreState"}, {}},
    {"NoStatesKeepsTheLastText",
     [](App &, MenuParts &, const QString &) {
         // With no states Restore is disabled and keeps the text set here, while Hide All still
         // follows the held keys.
         Menu()->setText(QStringLiteral("WindowsRestoreState"), QStringLiteral("Append State"));
         Runtime::Keyboard::setModifiersForTests(Qt::AltModifier | Qt::ControlModifier);
     },
     {}, {"WindowsRestoreState"}, {{"WindowsRestoreState", "Append State"}, {"WindowsHideAll", "Show All"}}},
};

class MenuEnabling : public MenuFixture, public ::testing::WithParamInterface<EnablingCase>
{
};

// "CamsMenu#2" looks up item("CamsMenu", 2); a spec without # looks up the plain item.
MenuItem *find(const QString &spec)
{
    const QString name = spec.section(u'#', 0, 0);
    return spec.contains(u'#') ? Menu()->item(name, spec.section(u'#', 1).toInt()) : Menu()->item(name);
}

TEST_P(MenuEnabling, ThePassBeforeAMenuOpens)
{
    const EnablingCase &row = GetParam();
    row.setUp(*m_app, m_parts, m_app->statesFolder);
    // Everything on first, so that the pass is seen to start from disabled items.
    for (MenuItem *item : Menu()->items())
        item->setEnabled(true);
    // The Windows menu's aboutToShow starts the pass, as if the user opened that menu.
    Q_EMIT Menu()->menus().at(5)->aboutToShow();

    for (const QString &spec : row.enabled) {
        MenuItem *item = find(spec);
        ASSERT_NE(item, nullptr) << qPrintable(spec);
        EXPECT_TRUE(item->isEnabled()) << qPrintable(spec);
    }
    for (const QString &spec : row.disabled) {
        MenuItem *item = find(spec);
        ASSERT_NE(item, nullptr) << qPrintable(spec);
        EXPECT_FALSE(item->isEnabled()) << qPrintable(spec);
    }
    for (const auto &[name, text] : row.texts)
        EXPECT_EQ(Menu()->item(QLatin1String(name))->Text(), QLatin1String(text)) << name;
}

// Each case's name becomes the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(States, MenuEnabling, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MenuFixture, TornOffEntriesShowWhetherTheirWindowIsHidden)
{
    m_app->CamWins << normalWindow(1);
    addElements("CamsMenu", 1);
    Menu()->updateMenus();
    // A hidden registered window's element shows the disabled cam icon; after the window is shown
    // and the menus are updated again, it shows the plain one. Icons are compared as 16-pixel
    // images.
    EXPECT_EQ(item("CamsMenu", 1)->icon().pixmap(16).toImage(),
              QIcon(Pictures::cammenuicondis()).pixmap(16).toImage());
    normalWindow(1)->show();
    Menu()->updateMenus();
    EXPECT_EQ(item("CamsMenu", 1)->icon().pixmap(16).toImage(), QIcon(Pictures::cammenuicon()).pixmap(16).toImage());
}

TEST_F(MenuFixture, TheStateMenuListsTheStateFilesInFolderOrder)
{
    // ".DS_Store" is a dot-file and Drafts a folder; neither shows in the list.
    for (const char *name : {"beta", "Alpha", ".DS_Store", "gamma"})
        addStateFile(m_app->statesFolder, QLatin1String(name));
    QDir(m_app->statesFolder).mkdir(QStringLiteral("Drafts"));
    // A name that is not UTF-8, from an old disk: shown with U+FFFD, restored by its bytes.
    const QByteArray raw = QFile::encodeName(m_app->statesFolder) + "/caf\xe9";
    // Created with open() on the raw bytes so that the byte sequence reaches the disk unchanged;
    // O_EXCL fails if the name already exists.
    ASSERT_EQ(::close(::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)), 0);
    m_app->SetupStatesMenu();
    QStringList texts;
    // Stops at the first missing index, so entries must be numbered from 1 without gaps.
    for (int i = 1; item("StateMenu", i); ++i)
        texts << item("StateMenu", i)->Text();
    // Four entries in this order, the byte that is not UTF-8 shown as U+FFFD.
    EXPECT_EQ(texts, (QStringList{"Alpha", "beta", QStringLiteral("caf\uFFFD"), "gamma"}));
    // The template at index 0 stays in the submenu but hidden.
    EXPECT_FALSE(item("StateMenu", 0)->isVisible());

    // Choosing entries 2 and 3 logs setState. The name decoded from the file's bytes is passed,
    // not the text the menu shows.
    choose("StateMenu", 2);
    choose("StateMenu", 3);
    EXPECT_EQ(m_parts.log, (QStringList{QStringLiteral("setState beta"),
                                        u"setState " + Runtime::NativeName::decode("caf\xe9")}));
    ::unlink(raw.constData());
}

} // namespace
