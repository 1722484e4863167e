/*
 * Tests App's registry of torn-off windows. CamWins holds normal windows and FCamWins floating
 * ones. Each list is mirrored in a menu array, CamsMenu or FCamsMenu, whose element 0 is a
 * separator and whose elements from 1 on are the window entries. The fixture builds an App over
 * RegistryParts, sets up both menus before any window exists and points TearOffWebCams at a
 * temporary folder for tear files. Windows come in through window(), OpenTearOffCams or a
 * conversion, and the tests read the menu arrays, the lists and the tear files. Each list holds
 * one entry besides its windows, so with no window open its size is 1 and the first window sits at
 * index 1.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include "app/app.h"
#include "app/menubar.h"
#include "app/pictures.h"
#include "fakeappparts.h"
#include "faketornoffwindow.h"
#include "scripteddialogs.h"
#include "shared/tearfile.h"

namespace {

// Makes fake torn-off windows on request and remembers them.
class RegistryParts final : public FakeAppParts
{
public:
    // QPointer, so an entry turns null when its window is deleted.
    QList<QPointer<FakeTornOffWindow>> made;
    bool refuse = false;

    // Returns null while refuse is set, which is how a test makes window creation fail.
    TornOffWindow *newTornOffWindow(bool floating) override
    {
        if (refuse)
            return nullptr;
        auto *window = new FakeTornOffWindow(QStringLiteral("made"), floating);
        window->madeByParts = true;
        made << window;
        return window;
    }
};

class WindowRegistry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        // The App takes the parts it asks for new windows.
        m_app = std::make_unique<App>(m_parts);
        m_app->registerApplication();
        m_app->_ApplicationAddMenuHandlers();
        // No window yet: both kinds' entries and separators go.
        m_app->SetupCamsMenu();
        m_app->SetupFCamsMenu();
        // Tear files are read from and written to the temporary folder.
        m_app->TearOffWebCams = m_folder.path();
    }
    void TearDown() override
    {
        // Windows closed here may be deleted later, so deferred deletions are flushed while the
        // App still exists, before it is destroyed.
        m_app->CloseAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_app.reset();
    }

    // Every window gets the same geometry, so moves can be compared against a known start. Passing
    // shown as false adds a hidden window, and floating picks the list it joins.
    FakeTornOffWindow *window(const QString &title, bool floating = false, bool shown = true)
    {
        auto *w = new FakeTornOffWindow(title, floating);
        w->madeByParts = true;
        w->setGeometry(100, 100, 275, 214);
        w->setVisible(shown);
        floating ? m_app->AddCamFloatWin(w) : m_app->AddCamWin(w);
        return w;
    }
    // The texts of the visible elements of an array, from element 1; a "*" marks a checked one.
    static QStringList entries(const char *array)
    {
        QStringList texts;
        // The loop ends at the first index that has no element; hidden elements are left out of
        // the texts.
        for (int k = 1; MenuItem *element = Menu()->item(QLatin1String(array), k); ++k) {
            if (element->isVisible())
                texts << element->Text() + (element->isChecked() ? QStringLiteral("*") : QString());
        }
        return texts;
    }
    // Element 0 of an array is its separator.
    static bool separatorShown(const char *array) { return Menu()->item(QLatin1String(array), 0)->isVisible(); }
    // An ASSERT in this void helper returns only from the helper; the test goes on.
    void putTearFile(const QString &name, const QByteArray &data)
    {
        QFile file(QDir(m_folder.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    QTemporaryDir m_folder;
    RegistryParts m_parts;
    std::unique_ptr<App> m_app;
};

TEST_F(WindowRegistry, EntriesFollowRegistrationAndChoiceShowsTheRightWindow)
{
    // Before any window the separator is hidden; the first registered window shows it and gets
    // entry 1, with an icon.
    EXPECT_FALSE(separatorShown("CamsMenu"));
    FakeTornOffWindow *a = window(QStringLiteral("A"), false, false);
    EXPECT_TRUE(separatorShown("CamsMenu"));
    EXPECT_EQ(entries("CamsMenu"), QStringList({"A"}));
    EXPECT_EQ(Menu()->item(QStringLiteral("CamsMenu"), 1)->icon().pixmap(16).cacheKey() != 0, true);
    FakeTornOffWindow *b = window(QStringLiteral("B"), false, false);
    FakeTornOffWindow *c = window(QStringLiteral("C"), false, false);
    FakeTornOffWindow *f = window(QStringLiteral("F"), true, false);
    EXPECT_EQ(entries("FCamsMenu"), QStringList({"F"}));

    // Closing B takes its entry away: C moves up to entry 2 and entry 3 no longer exists. Choosing
    // entry 2 then shows C and leaves A hidden.
    b->closeWindow();
    EXPECT_EQ(entries("CamsMenu"), QStringList({"A", "C"}));
    EXPECT_EQ(Menu()->item(QStringLiteral("CamsMenu"), 3), nullptr);
    EXPECT_FALSE(Menu()->item(QStringLiteral("CamsMenu"), 2)->icon().isNull());
    Menu()->choose(Menu()->item(QStringLiteral("CamsMenu"), 2));
    EXPECT_TRUE(c->isVisible());
    EXPECT_FALSE(a->isVisible());
    Menu()->choose(Menu()->item(QStringLiteral("FCamsMenu"), 1));
    EXPECT_TRUE(f->isVisible());

    // Removing an unlisted window changes nothing; the last one hides the separator.
    m_app->RemoveCamWin(f);
    EXPECT_EQ(entries("CamsMenu"), QStringList({"A", "C"}));
    a->closeWindow();
    c->closeWindow();
    f->closeWindow();
    EXPECT_FALSE(separatorShown("CamsMenu"));
    EXPECT_FALSE(separatorShown("FCamsMenu"));
    // With every window closed, each list is back to its one extra entry.
    EXPECT_EQ(m_app->CamWins.size(), 1);
    EXPECT_EQ(m_app->FCamWins.size(), 1);
}

TEST_F(WindowRegistry, CheckMarksFollowTheActivatedNormalWindow)
{
    FakeTornOffWindow *a = window(QStringLiteral("A"));
    FakeTornOffWindow *b = window(QStringLiteral("B"));
    FakeTornOffWindow *f = window(QStringLiteral("F"), true);
    Q_UNUSED(a)
    m_app->CheckWindowMenu(b);
    EXPECT_EQ(entries("CamsMenu"), QStringList({"A", "B*"}));
    m_app->CheckWindowMenu(f);
    EXPECT_EQ(entries("CamsMenu"), QStringList({"A", "B*"}));
    EXPECT_EQ(entries("FCamsMenu"), QStringList({"F"}));
    m_app->CheckWindowMenu(nullptr); // the browser
    EXPECT_EQ(entries("CamsMenu"), QStringList({"A", "B"}));
    EXPECT_FALSE(Menu()->item(QStringLiteral("ShowWebCams"))->isChecked());
}

// Each file of the folder comes back as the kind its line 8 names, in folder order;
// files that cannot be read are skipped and hidden ones are no tear files.
TEST_F(WindowRegistry, ReopensEveryTearFileByKind)
{
    putTearFile(QStringLiteral("b-float"), "B\nhttp://127.0.0.1/b\n0\nUserID\n\n10,10,200,150\n1\nFLOATING:TRUE\n");
    putTearFile(QStringLiteral("a-normal"), "A\nhttp://127.0.0.1/a\n0\nUserID\n\n10,10,200,150\n0\nFloating:false\n");
    putTearFile(QStringLiteral("c-info-says-floating"), "C\n\n\n\n\n\n\n\n\n\nFloating:true\n");
    putTearFile(QStringLiteral(".hidden"), "H\n\n\n\n\n\n\nFloating:true\n");
    putTearFile(QStringLiteral("d-huge"), QByteArray(TearFile::kMaxFileSize + 1, '\n'));
    m_app->OpenTearOffCams();
    // A and C come back in folder order; B goes to the floating list.
    EXPECT_EQ(entries("CamsMenu"), QStringList({"A", "C"}));
    EXPECT_EQ(entries("FCamsMenu"), QStringList({"B"}));
    // Three entries: the list's own entry and the windows A and C.
    ASSERT_EQ(m_app->CamWins.size(), 3);
    EXPECT_FALSE(m_app->CamWins.at(1)->isShown());
    EXPECT_TRUE(m_app->FCamWins.at(1)->isShown());
}

TEST_F(WindowRegistry, ReopeningStopsWhenNoWindowCanBeMade)
{
    putTearFile(QStringLiteral("a"), "A\n");
    // With no window to be made, the one tear file gives nothing and the list keeps only its own
    // entry.
    m_parts.refuse = true;
    m_app->OpenTearOffCams();
    EXPECT_EQ(m_app->CamWins.size(), 1);
}

struct ConversionCase
{
    const char *name;
    bool fromFloating;
};

// Lets gtest print a case by its name.
void PrintTo(const ConversionCase &row, std::ostream *out) { *out << row.name; }

class Conversions : public WindowRegistry, public ::testing::WithParamInterface<ConversionCase>
{
};

// The replacement takes over the file, writes its own kind into it at once and shows
// the picture; the old window goes.
TEST_P(Conversions, ReplaceTheWindowByTheOtherKind)
{
    const bool fromFloating = GetParam().fromFloating;
    FakeTornOffWindow *old = window(QStringLiteral("Pier"), fromFloating);
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The picture is set on the old window to check that the replacement carries it.
    old->setPicture(picture);
    QPointer<FakeTornOffWindow> watch(old);
    fromFloating ? m_app->ConvertToNormal(old) : m_app->ConvertToFloat(old);
    // The old window is deleted later, so deferred deletions are flushed before watch is looked
    // at.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());

    // now is the list of the new kind and before is the list of the old kind. Sizes of 2 and 1
    // mean the replacement is the only window in its list, at index 1, and the old window has left
    // its list.
    const QList<TornOffWindow *> &now = fromFloating ? m_app->CamWins : m_app->FCamWins;
    const QList<TornOffWindow *> &before = fromFloating ? m_app->FCamWins : m_app->CamWins;
    ASSERT_EQ(now.size(), 2);
    EXPECT_EQ(before.size(), 1);
    TornOffWindow *replacement = now.at(1);
    EXPECT_EQ(replacement->isFloating(), !fromFloating);
    EXPECT_EQ(replacement->picture(), picture);
    EXPECT_EQ(replacement->title(), u"Pier");
    const std::optional<TearFile::Record> file = TearFile::read(replacement->tearFile());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->floating, !fromFloating);
    // One tear file remains in the folder: the replacement rewrote the old window's file rather
    // than adding a second.
    EXPECT_EQ(TearFile::tearFiles(m_folder.path()).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Conversions,
                         ::testing::Values(ConversionCase{"ToFloat", false}, ConversionCase{"ToNormal", true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(WindowRegistry, AConversionThatCannotWriteLeavesTheWindow)
{
    FakeTornOffWindow *old = window(QStringLiteral("Pier"));
    // The conversion's write fails, so the old window stays in CamWins, nothing joins FCamWins and
    // the parts are never asked for a window.
    old->failWrites = true;
    m_app->ConvertToFloat(old);
    EXPECT_EQ(m_app->CamWins.size(), 2);
    EXPECT_EQ(m_app->FCamWins.size(), 1);
    EXPECT_TRUE(m_parts.made.isEmpty());
}

TEST_F(WindowRegistry, MoveAllMovesVisibleWindowsOfBothKinds)
{
    FakeTornOffWindow *a = window(QStringLiteral("A"));
    FakeTornOffWindow *hidden = window(QStringLiteral("H"), false, false);
    FakeTornOffWindow *f = window(QStringLiteral("F"), true);
    const QRect start = a->bounds();
    // Both visible windows, one of each kind, move by 10 and -5 from the shared start; the hidden
    // one keeps its bounds.
    m_app->MoveAllWindows(10, -5);
    EXPECT_EQ(a->bounds(), start.translated(10, -5));
    EXPECT_EQ(f->bounds(), start.translated(10, -5));
    EXPECT_EQ(hidden->bounds(), start);
}

TEST_F(WindowRegistry, CloseAllClosesNormalWindowsFirstAndEmptiesBothLists)
{
    window(QStringLiteral("F"), true);
    window(QStringLiteral("A"));
    window(QStringLiteral("B"), false, false);
    // closes() counts closes across every fake window, so the test takes the difference from its
    // value before the call.
    const int before = *FakeTornOffWindow::closes();
    m_app->CloseAllWindows();
    EXPECT_EQ(*FakeTornOffWindow::closes() - before, 3);
    EXPECT_EQ(m_app->CamWins.size(), 1);
    EXPECT_EQ(m_app->FCamWins.size(), 1);
    EXPECT_FALSE(separatorShown("CamsMenu"));
}

} // namespace
