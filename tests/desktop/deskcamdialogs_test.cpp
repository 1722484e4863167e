/*
 * Drives the two modal desktop webcam dialogs through DeskFixture. Each test queues a script with
 * dialogs.then, which receives the open dialog, works its controls by object name and returns its
 * result; the test then calls the code that opens the dialog. Afterwards it checks app.DeskCams,
 * the files at info(n) and the local server's counts. The rows show placement buttons 0 to 3
 * giving tile, cntr, scal and fill, and a ticked Automatic Position giving auto.
 */
#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "app/menubar.h"
#include "app/menuitem.h"
#include "common/accessibletree.h"
#include "controls/cpictscroller.h"
#include "deskfixture.h"
#include "desktop/deskcamssettings.h"
#include "desktop/setdeskcamdlg.h"

namespace {

template <typename T>
T *child(QDialog &dialog, const char *name)
{
    T *found = dialog.findChild<T *>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QToolButton *button(QDialog &dialog, const char *group, int index)
{
    // Object names join group and index, so group posBut with index 2 finds posBut2.
    return child<QToolButton>(dialog, QStringLiteral("%1%2").arg(QLatin1String(group)).arg(index).toLatin1());
}

QImage picture(const QColor &colour)
{
    // A solid 20 by 10 picture; tests read pixel (0, 0) to tell which picture ended up in a window
    // or preview.
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

using DeskDialogTest = DeskFixture;

// Each row's fill runs on the open Set dialog before PushButton1 is pressed; SetupDlg is given
// rate 3, so rows that leave the rate menu alone expect 3 and the others expect the chosen menu
// index as the rate.
TEST_F(DeskDialogTest, SetDialogPassesTheChosenMonitorPlacementAndRate)
{
    using Fill = std::function<void(QDialog &)>;
    const struct {
        const char *name;
        Fill fill;
        const char *mode;
        int rate;
    } rows[] = {
        {"automatic position as opened", [](QDialog &) {}, "auto", 3},
        {"unchecked: Tile", [](QDialog &d) { child<QCheckBox>(d, "autoPos")->click(); }, "tile", 3},
        {"Scaled",
         [](QDialog &d) {
             child<QCheckBox>(d, "autoPos")->click();
             button(d, "posBut", 2)->click();
         },
         "scal", 3},
        {"checked again after Fill",
         [](QDialog &d) {
             // Ticking Automatic Position again after choosing Fill returns the mode to auto and
             // disables the placement buttons.
             child<QCheckBox>(d, "autoPos")->click();
             button(d, "posBut", 3)->click();
             child<QCheckBox>(d, "autoPos")->click();
             EXPECT_FALSE(button(d, "posBut", 3)->isEnabled());
         },
         "auto", 3},
        {"pressed button clicked again",
         [](QDialog &d) {
             // Clicking the pressed Center button again leaves it pressed and Tile unpressed, so
             // the placement stays cntr.
             child<QCheckBox>(d, "autoPos")->click();
             button(d, "posBut", 1)->click();
             button(d, "posBut", 1)->click();
             EXPECT_TRUE(button(d, "posBut", 1)->isChecked());
             EXPECT_FALSE(button(d, "posBut", 0)->isChecked());
         },
         "cntr", 3},
        {"Stopped", [](QDialog &d) { child<QComboBox>(d, "rateMenu")->setCurrentIndex(8); }, "auto", 8},
        {"5 Minutes", [](QDialog &d) { child<QComboBox>(d, "rateMenu")->setCurrentIndex(4); }, "auto", 4},
    };
    for (const auto &row : rows) {
        // The script must be queued before SetupDlg opens the dialog; it presses PushButton1 once
        // the row's fill has run.
        dialogs.then(ScriptedDialogs::fillAndPress(row.fill, QStringLiteral("PushButton1")));
        SetDeskCamDlg::SetupDlg(picture(Qt::red), server.url("/cam.jpg"), 3);
        ASSERT_EQ(app.DeskCams.size(), 1) << row.name;
        deskWindow *window = app.DeskCams.first();
        EXPECT_EQ(window->monitor, 0) << row.name;
        EXPECT_EQ(window->mode, QLatin1String(row.mode)) << row.name;
        EXPECT_EQ(window->rate, row.rate) << row.name;
        EXPECT_EQ(window->url, server.url("/cam.jpg")) << row.name;
        EXPECT_EQ(window->monitorPic.pixelColor(0, 0), QColor(Qt::red)) << row.name;
        EXPECT_TRUE(readFile(info(0)).endsWith(QByteArray("\n" + QByteArray(row.mode) + "\n"))) << row.name;
        // Removing the window empties app.DeskCams, so the next row's size check sees only its own
        // window.
        window->Remove();
    }
}

// The expected row equals the given rate for 0, 6 and 8, while 7, 10 and -1 are all expected to
// open at row 0.
TEST_F(DeskDialogTest, SetDialogOpensFreshEveryTimeAndCancelPassesNothing)
{
    const struct {
        int given;
        int row;
    } rates[] = {{0, 0}, {6, 6}, {8, 8}, {7, 0}, {10, 0}, {-1, 0}};
    for (const auto &rate : rates) {
        dialogs.then([&](QDialog &d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Set Desktop Webcam"));
            EXPECT_EQ(child<QComboBox>(d, "rateMenu")->currentIndex(), rate.row) << rate.given;
            EXPECT_EQ(child<QComboBox>(d, "rateMenu")->itemText(8), QStringLiteral("Stopped"));
            EXPECT_TRUE(child<QCheckBox>(d, "autoPos")->isChecked());
            EXPECT_TRUE(button(d, "monBut", 0)->isChecked());
            EXPECT_TRUE(button(d, "posBut", 0)->isChecked());
            // With Automatic Position ticked, each of the four placement buttons is expected to be
            // disabled.
            for (int i = 0; i < 4; ++i)
                EXPECT_FALSE(button(d, "posBut", i)->isEnabled());
            // One screen here: only monitor "1" can be chosen.
            EXPECT_TRUE(button(d, "monBut", 0)->isEnabled());
            for (int i = 1; i < 5; ++i)
                EXPECT_FALSE(button(d, "monBut", i)->isEnabled());
            // Showing the dialog keeps the picture it was given.
            d.show();
            EXPECT_EQ(child<CPictScroller>(d, "preview")->currPicture().pixelColor(0, 0), QColor(Qt::red));
            // Changes that Cancel throws away, so the next use starts afresh.
            child<QCheckBox>(d, "autoPos")->click();
            button(d, "posBut", 2)->click();
            child<QPushButton>(d, "PushButton2")->click();
            return d.result();
        });
        SetDeskCamDlg::SetupDlg(picture(Qt::red), server.url("/cam.jpg"), rate.given);
    }
    // Six cancelled dialogs leave no window, no info file for monitor 0 and no download.
    EXPECT_TRUE(app.DeskCams.isEmpty());
    EXPECT_FALSE(QFile::exists(info(0)));
    EXPECT_EQ(server.connectionCount(), 0);
}

class DeskSettingsTest : public DeskFixture
{
protected:
    // A running desktop webcam, made without a download.
    deskWindow *cam(int monitor, const QString &mode, int rate, const QColor &colour)
    {
        // Sets monitor, picture file, mode, rate, address and a solid picture directly, so no
        // request reaches the server; the settings dialog still finds these windows, as the tests
        // below expect.
        auto *window = new deskWindow;
        window->monitor = monitor;
        window->monitorPicFile = jpg(monitor);
        window->mode = mode;
        window->rate = rate;
        window->url = server.url("/cam.jpg");
        window->monitorPic = picture(colour);
        return window;
    }
    // As on a system with more screens: the monitor button can be clicked.
    static void clickMonitor(QDialog &d, int index)
    {
        QToolButton *monitor = button(d, "monBut", index);
        // With one screen the other monitor buttons open disabled, and a disabled button ignores
        // click(), so it is enabled first.
        monitor->setEnabled(true);
        monitor->click();
    }
};

// Monitor 1 has a red auto cam at rate 2, monitor 2 none, and monitor 3 a blue fill cam at rate 4;
// the script walks them with the monitor buttons, checks each view, then accepts without changing
// anything.
TEST_F(DeskSettingsTest, ShowsEachMonitorOrItsNoticeAndFillingSendsNothing)
{
    cam(0, QStringLiteral("auto"), 2, Qt::red);
    deskWindow *third = cam(2, QStringLiteral("fill"), 4, Qt::blue);
    dialogs.then([&](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Desktop Cams"));
        auto *group = child<QGroupBox>(d, "mSetGroup");
        auto *notice = child<QLabel>(d, "noText");
        auto *preview = child<CPictScroller>(d, "preview");
        auto *autoPos = child<QCheckBox>(d, "autoPos");
        auto *rateMenu = child<QComboBox>(d, "rateMenu");
        auto *remove = child<QPushButton>(d, "removeBut");
        // Group titles count monitors from 1, so button index 0 is Monitor 1 and index 2 is
        // Monitor 3.
        EXPECT_EQ(group->title(), QStringLiteral("Monitor 1 Settings"));
        EXPECT_TRUE(notice->isHidden());
        EXPECT_TRUE(autoPos->isChecked());
        EXPECT_FALSE(button(d, "posBut", 0)->isEnabled());
        EXPECT_EQ(rateMenu->currentIndex(), 2);
        EXPECT_EQ(preview->currPicture().pixelColor(0, 0), QColor(Qt::red));

        clickMonitor(d, 1);
        EXPECT_EQ(group->title(), QStringLiteral("Monitor 2 Settings"));
        EXPECT_FALSE(notice->isHidden());
        EXPECT_EQ(notice->text(), QStringLiteral("No webcam assigned for monitor 2"));
        EXPECT_TRUE(preview->currPicture().isNull());
        EXPECT_FALSE(remove->isEnabled());
        EXPECT_FALSE(autoPos->isEnabled());
        EXPECT_FALSE(rateMenu->isEnabled());

        clickMonitor(d, 2);
        EXPECT_EQ(group->title(), QStringLiteral("Monitor 3 Settings"));
        EXPECT_TRUE(notice->isHidden());
        EXPECT_EQ(preview->currPicture().pixelColor(0, 0), QColor(Qt::blue));
        EXPECT_EQ(rateMenu->currentIndex(), 4);
        // Fill is placement button 3, so that button is pressed and Automatic Position is
        // unticked, which enables the placement buttons.
        EXPECT_TRUE(button(d, "posBut", 3)->isChecked());
        EXPECT_FALSE(autoPos->isChecked());
        EXPECT_TRUE(button(d, "posBut", 0)->isEnabled());
        EXPECT_TRUE(remove->isEnabled());
        d.accept();
        return d.result();
    });
    DeskCamsSettings::ShowModal();
    Fixtures::settle(30);
    EXPECT_EQ(server.connectionCount(), 0);
    EXPECT_EQ(third->mode, QStringLiteral("fill"));
    EXPECT_EQ(third->rate, 4);
}

// What the webcam of the monitor on show fails with is said beside its last picture,
// until its next one, also while the window is open; another monitor's is not.
TEST_F(DeskSettingsTest, SaysWhatTheMonitorsWebcamFailsWithUntilItsNextPicture)
{
    // Monitor 1's fetch gets a 404, and the window is expected to phrase it as host:port answered
    // with the status line.
    deskWindow *first = cam(0, QStringLiteral("auto"), 2, Qt::red);
    cam(2, QStringLiteral("fill"), 4, Qt::blue);
    const QString said = QStringLiteral("127.0.0.1:%1 answered 404 Not Found.").arg(server.serverPort());
    server.enqueue(Fixtures::Reply::raw("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
    first->GetURLImage();
    ASSERT_TRUE(Fixtures::waitUntil([&] { return first->failureText() == said; })) << first->failureText().toStdString();
    // Stopping the timer keeps any further automatic fetch from using the queued green reply
    // before the script calls GetURLImage itself.
    first->updateTimer->stop();
    server.enqueue(Fixtures::Reply::ok(jpegOf(Qt::green)));
    dialogs.then([&](QDialog &d) {
        auto *failText = child<QLabel>(d, "failText");
        EXPECT_EQ(failText->text(), said);
        EXPECT_FALSE(failText->isHidden());
        clickMonitor(d, 2);
        // Monitor 3's webcam has no failure, so the label empties rather than keeping monitor 1's
        // text.
        EXPECT_EQ(failText->text(), QString());
        clickMonitor(d, 0);
        EXPECT_EQ(failText->text(), said);
        first->GetURLImage();
        // The green reply succeeds while the dialog is open, and the label is expected to clear on
        // that new picture.
        EXPECT_TRUE(Fixtures::waitUntil([&] { return failText->text().isEmpty(); }));
        d.accept();
        return d.result();
    });
    DeskCamsSettings::ShowModal();
}

TEST_F(DeskSettingsTest, ChangesGoToTheRunningWindowAtOnce)
{
    deskWindow *window = cam(0, QStringLiteral("auto"), 2, Qt::red);
    writeFile(jpg(0), jpegOf(Qt::red));
    dialogs.then([&](QDialog &d) {
        auto *autoPos = child<QCheckBox>(d, "autoPos");
        // Each click changes the running window's mode before the dialog closes: unticked gives
        // tile, Scaled gives scal, and ticked again gives auto.
        autoPos->click();
        EXPECT_EQ(window->mode, QStringLiteral("tile"));
        button(d, "posBut", 2)->click();
        EXPECT_EQ(window->mode, QStringLiteral("scal"));
        autoPos->click();
        EXPECT_EQ(window->mode, QStringLiteral("auto"));
        EXPECT_TRUE(window->isVisible());

        auto *rateMenu = child<QComboBox>(d, "rateMenu");
        rateMenu->setCurrentIndex(8);
        // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the
        // test emits it as the choice of Stopped.
        Q_EMIT rateMenu->activated(8);
        EXPECT_EQ(window->rate, 8);
        EXPECT_FALSE(window->updateTimer->isActive());
        d.accept();
        return d.result();
    });
    DeskCamsSettings::ShowModal();
    // The test waits for exactly one request to reach the server after the dialog closes.
    EXPECT_TRUE(Fixtures::waitUntil([&] { return server.requestCount() == 1; }));
    // What the window shows when the settings close is what its settings file keeps.
    EXPECT_EQ(readFile(info(0)), (server.url("/cam.jpg") + QStringLiteral("\n8\nauto\n")).toUtf8());
}

// Untick Automatic Position, choose Center, Update every 2 Minutes, and close: the next
// launch brings the webcam back as chosen, however the window was closed. A monitor
// whose settings were only looked at keeps its file as it was.
TEST_F(DeskSettingsTest, ChangesAreKeptForTheNextLaunch)
{
    const struct
    {
        const char *name;
        std::function<void(QDialog &)> close;
    } rows[] = {
        {"Done", [](QDialog &d) { child<QPushButton>(d, "PushButton1")->click(); }},
        {"the close box", [](QDialog &d) { d.reject(); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Rate 0 and mode auto are written first, so the file matches the later check only if the
        // dialog rewrote it.
        deskWindow *window = cam(0, QStringLiteral("auto"), 0, Qt::red);
        ASSERT_TRUE(window->WriteInfo());
        deskWindow *other = cam(1, QStringLiteral("fill"), 4, Qt::blue);
        // Monitor 2's file holds an address different from its window's, so any rewrite of that
        // file would show.
        writeFile(info(1), "http://127.0.0.1:1/other.jpg\n4\nfill\n");
        dialogs.then([&](QDialog &d) {
            child<QCheckBox>(d, "autoPos")->click();
            button(d, "posBut", 1)->click();
            auto *rateMenu = child<QComboBox>(d, "rateMenu");
            rateMenu->setCurrentIndex(3);
            // Emitted by hand because setCurrentIndex does not emit activated; index 3 is saved as
            // rate 3.
            Q_EMIT rateMenu->activated(3);
            clickMonitor(d, 1);
            clickMonitor(d, 0);
            row.close(d);
            return d.result();
        });
        DeskCamsSettings::ShowModal();
        EXPECT_EQ(readFile(info(0)), (server.url("/cam.jpg") + QStringLiteral("\n3\ncntr\n")).toUtf8());
        EXPECT_EQ(readFile(info(1)), "http://127.0.0.1:1/other.jpg\n4\nfill\n");

        // The next launch.
        delete window;
        delete other;
        // Both windows were deleted, so restored can only get its values from monitor 0's file.
        deskWindow restored;
        ASSERT_TRUE(restored.OpenMonitorFile(info(0), 0));
        EXPECT_EQ(restored.rate, 3);
        EXPECT_EQ(restored.mode, QStringLiteral("cntr"));
    }
}

TEST_F(DeskSettingsTest, RemoveTakesTheWebcamOffAndDoneUpdatesTheMenu)
{
    deskWindow *window = cam(0, QStringLiteral("fill"), 0, Qt::red);
    ASSERT_TRUE(window->WriteInfo());
    writeFile(jpg(0), jpegOf(Qt::red));
    // Menus are updated first so the DesktopCams item reflects the one webcam before the dialog
    // removes it.
    Menu()->updateMenus();
    EXPECT_TRUE(Menu()->item(QStringLiteral("DesktopCams"))->isEnabled());
    dialogs.then([&](QDialog &d) {
        child<QPushButton>(d, "removeBut")->click();
        EXPECT_FALSE(child<QLabel>(d, "noText")->isHidden());
        EXPECT_EQ(child<QLabel>(d, "noText")->text(), QStringLiteral("No webcam assigned for monitor 1"));
        EXPECT_FALSE(child<QPushButton>(d, "removeBut")->isEnabled());
        child<QPushButton>(d, "PushButton1")->click();
        return d.result();
    });
    DeskCamsSettings::ShowModal();
    EXPECT_TRUE(app.DeskCams.isEmpty());
    EXPECT_FALSE(QFile::exists(info(0)));
    EXPECT_FALSE(QFile::exists(jpg(0)));
    // Done updates the menu, so with no webcams left the item goes disabled.
    EXPECT_FALSE(Menu()->item(QStringLiteral("DesktopCams"))->isEnabled());
}

// Both dialogs that place a desktop webcam: every control a screen reader meets has a
// name, and the placements' panel (its title's place holds Automatic Position) is named.
TEST_F(DeskSettingsTest, AScreenReaderReadsEveryControlOfBothDialogsByName)
{
    // A running cam gives the settings dialog a monitor with controls to show.
    cam(0, QStringLiteral("auto"), 2, Qt::red);
    const struct {
        const char *name;
        std::function<void()> open;
    } rows[] = {
        {"SetDeskCamDlg", [this] { SetDeskCamDlg::SetupDlg(picture(Qt::red), server.url("/cam.jpg"), 3); }},
        {"DeskCamsSettings", [] { DeskCamsSettings::ShowModal(); }},
    };
    for (const auto &row : rows) {
        // Starts non-empty so the check fails if the script never ran.
        QStringList nameless{QStringLiteral("not read")};
        QStringList misread;
        dialogs.then([&](QDialog &d) {
            nameless = AccessibleTree::namelessShown(&d);
            misread = AccessibleTree::misread({
                {"placements", child<QGroupBox>(d, "GroupBox2"), QAccessible::Grouping, QStringLiteral("Position")},
            });
            return int(QDialog::Rejected);
        });
        row.open();
        EXPECT_EQ(nameless, QStringList()) << row.name;
        EXPECT_EQ(misread, QStringList()) << row.name;
    }
}
