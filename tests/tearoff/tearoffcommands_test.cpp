#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>
#include <QThread>
#include <QToolButton>

#include "decodebudget.h"
#include "app/clipboardpicture.h"
#include "common/heldstatusclock.h"
#include "app/modalrun.h"
#include "app/scripteddialogs.h"
#include "controls/cpictscroller.h"
#include "shared/heldstatus.h"
#include "shared/picturecheck.h"
#include "shared/pictureeffects.h"
#include "shared/refreshrate.h"
#include "tornofffixture.h"

namespace {

const QByteArray kUnauthorized = "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n"
                                 "Content-Length: 6\r\n\r\ndenied";

// A menu not made yet has no rows.
QStringList texts(const QMenu *menu)
{
    QStringList result;
    if (!menu)
        return result;
    for (QAction *action : menu->actions())
        result << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return result;
}

// Chooses the row; with run, lets it run, as it does once the choice has its answer.
void trigger(QMenu *menu, const QString &text, bool run = true)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            action->trigger();
    }
    if (run)
        QCoreApplication::processEvents();
}

template <typename Control>
Control *child(QDialog &dialog, const char *name)
{
    auto *found = dialog.findChild<Control *>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// An answer that does something with the dialog, then presses the named button.
ScriptedDialogs::Answer doThenPress(std::function<void(QDialog &)> fill, const char *button)
{
    return ScriptedDialogs::fillAndPress(std::move(fill), QLatin1String(button));
}

class Commands : public TornOff
{
protected:
    // A window torn off with its first picture in.
    TearOffWinBase *withPicture(const CWebCamPtr &webcam, int rate = 2)
    {
        TearOffWinBase *window = tearOff(webcam, {}, rate);
        EXPECT_TRUE(Fixtures::waitUntil([&] { return !window->picture().isNull(); }));
        return window;
    }
};

// Every command leaves the pop-up at its first separator; while one runs, its row is
// the current one.
TEST_F(Commands, ThePopUpIsBackAtRowThreeAfterEveryCommand)
{
    TearOffWinBase *window = withPicture(cam(QStringLiteral("Pier")));
    const struct {
        const char *name;
        int row;
        const char *dialog;
        const char *button;
    } rows[] = {
        {"Edit", TearOffWinBase::RowEdit, "EditTearDlog", "PushButton2"},
        {"BrightnessContrast", TearOffWinBase::RowBrightnessContrast, "BriConDlog", "canBut"},
        {"Transparency", TearOffWinBase::RowTransparency, "TrasparencyDlog", "PushButton1"},
        {"Desktop", TearOffWinBase::RowDesktop, "SetDeskCamDlg", ""},
        {"LastModified", TearOffWinBase::RowLastModified, nullptr, nullptr},
        {"Separator", TearOffWinBase::RowSeparator2, nullptr, nullptr},
    };
    for (const auto &row : rows) {
        ScriptedDialogs dialogs;
        int during = -1;
        if (row.dialog)
            dialogs.then(doThenPress([&](QDialog &) { during = window->closeButRow(); }, row.button));
        window->CloseWindow(row.row);
        EXPECT_EQ(window->closeButRow(), TearOffWinBase::RowSeparator1) << row.name;
        if (row.dialog) {
            EXPECT_EQ(dialogs.seen(), QStringList{QLatin1String(row.dialog)}) << row.name;
            EXPECT_EQ(during, row.row) << row.name;
        }
    }
    window->CloseWindow(TearOffWinBase::RowHide);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->closeButRow(), TearOffWinBase::RowSeparator1);
}

// The permanent close asks first, with a sentence more while recording; Return
// answers Cancel, and the window, its file and the pop-up stay as they were.
TEST_F(Commands, CloseAsksFirstAndReturnCancels)
{
    TearOffWinBase *window = withPicture(cam(QStringLiteral("Pier")));
    for (const bool recording : {false, true}) {
        window->recording = recording;
        ScriptedDialogs dialogs;
        QString explanation;
        dialogs.then([&](QDialog &d) {
            auto &box = static_cast<QMessageBox &>(d);
            explanation = box.informativeText();
            EXPECT_EQ(box.text(), u"Close Webcam");
            box.defaultButton()->click(); // Return
            return d.result();
        });
        window->CloseWindow(TearOffWinBase::RowClose);
        const QString asked = QStringLiteral("Are you sure you want to permanently close this torn off webcam ?");
        EXPECT_EQ(explanation, recording ? asked + " This webcam is being recorded, closing it will stop recording."
                                         : asked);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(QFile::exists(window->tearFile()));
        EXPECT_EQ(window->closeButRow(), TearOffWinBase::RowSeparator1);
    }
    window->recording = false;
}

// Row 7 flips the choice and its text in both kinds and marks the window changed; the
// floating kind leaves its status line alone until a download has come in.
TEST_F(Commands, LastModifiedInBothKinds)
{
    server.setDefaultReply(Reply::ok(jpegOf(Qt::red), "Last-Modified: Sat, 12 Dec 2026 10:00:00 GMT\r\n"));
    for (const bool floating : {false, true}) {
        TearFile::Record r = record(true, floating);
        r.title = floating ? QStringLiteral("Float") : QStringLiteral("Normal");
        r.rate = 10;
        TearOffWinBase *window = reopen(writeTearFile(r.title, r));
        window->statusText->setText(QStringLiteral("before"));
        window->CloseWindow(TearOffWinBase::RowLastModified);
        EXPECT_TRUE(window->isChanged());
        EXPECT_EQ(texts(window->closeMenu()).at(7), u"Hide Last Modified");
        EXPECT_EQ(window->statusLine(), floating ? u"before" : u"Last Modified Date not available") << floating;

        window->ChangeRate(RefreshRate::kUpdateNow);
        ASSERT_TRUE(Fixtures::waitUntil([&] { return !window->picture().isNull(); }));
        EXPECT_TRUE(window->statusLine().contains(u"Last Modified: ")) << qPrintable(window->statusLine());
        window->CloseWindow(TearOffWinBase::RowLastModified);
        EXPECT_EQ(texts(window->closeMenu()).at(7), u"Show Last Modified");
        EXPECT_EQ(window->statusLine(), u"");
        window->CloseWindow(TearOffWinBase::RowLastModified);
        EXPECT_TRUE(window->statusLine().startsWith(u" Last Modified: ")) << qPrintable(window->statusLine());
        EXPECT_EQ(window->statusLine().count(u"Last Modified"), 1);
    }
}

// A confirmed edit marks the window changed and applies what changed, nothing more.
TEST_F(Commands, EditAppliesWhatChanged)
{
    const struct {
        const char *name;
        std::function<void(QDialog &)> edit;
        const char *button;
        bool changed;
        const char *title;
        QStringList mailRows;
        int rate;
        const char *fetched; // the path asked for after the edit, if any
    } rows[] = {
        {"Cancel", [](QDialog &d) { child<QLineEdit>(d, "nameField")->setText(QStringLiteral("Other")); },
         "PushButton2", false, "Pier", {}, 10, nullptr},
        {"InfoOnly", [](QDialog &d) { child<QPlainTextEdit>(d, "infoField")->setPlainText(QStringLiteral("new")); },
         "okbut", true, "Pier", {}, 10, nullptr},
        {"Renamed", [](QDialog &d) { child<QLineEdit>(d, "nameField")->setText(QStringLiteral("Dock")); }, "okbut",
         true, "Dock", {}, 10, nullptr},
        {"Contacts",
         [](QDialog &d) {
             child<QLineEdit>(d, "emailField")->setText(QStringLiteral("o@example.org"));
             child<QLineEdit>(d, "icqField")->setText(QStringLiteral("123"));
         },
         "okbut", true, "Pier", {"email: o@example.org", "ICQ: 123"}, 10, nullptr},
        {"Immediately", [](QDialog &d) { child<QComboBox>(d, "rateMenu")->setCurrentIndex(8); }, "okbut", true,
         "Pier", {}, 8, "/cam.jpg"},
        {"NewAddress",
         [this](QDialog &d) {
             child<QPlainTextEdit>(d, "urlField")->setPlainText(server.url(QStringLiteral("/other.jpg")));
         },
         "okbut", true, "Pier", {}, 10, "/other.jpg"},
        // A new login or referer is tried at once, also in a stopped window.
        {"NewLogin",
         [](QDialog &d) {
             child<QLineEdit>(d, "userNameField")->setText(QStringLiteral("ann"));
             child<QLineEdit>(d, "passwordField")->setText(QStringLiteral("secret"));
         },
         "okbut", true, "Pier", {}, 10, "/cam.jpg"},
        {"NewReferer",
         [](QDialog &d) { child<QLineEdit>(d, "refField")->setText(QStringLiteral("http://example.org/cams")); },
         "okbut", true, "Pier", {}, 10, "/cam.jpg"},
    };
    for (const auto &row : rows) {
        TearFile::Record r = record();
        r.rate = 10;
        const QString file = writeTearFile(QStringLiteral("Pier"), r);
        TearOffWinBase *window = reopen(file);
        Fixtures::settle(50);
        const int before = server.requestCount();
        ScriptedDialogs dialogs;
        dialogs.then(doThenPress(row.edit, row.button));
        window->CloseWindow(TearOffWinBase::RowEdit);
        EXPECT_EQ(window->isChanged(), row.changed) << row.name;
        EXPECT_EQ(window->title(), QLatin1String(row.title)) << row.name;
        EXPECT_EQ(Menu()->item(QStringLiteral("CamsMenu"), 1)->Text(), QLatin1String(row.title)) << row.name;
        EXPECT_EQ(QFileInfo(window->tearFile()).fileName(), QLatin1String(row.title)) << row.name;
        EXPECT_EQ(texts(window->mailMenu), row.mailRows) << row.name;
        EXPECT_EQ(window->mailBut->isVisible(), !row.mailRows.isEmpty()) << row.name;
        EXPECT_EQ(window->cycle().currRate(), row.rate) << row.name;
        if (row.fetched) {
            ASSERT_TRUE(Fixtures::waitUntil([&] { return server.requestCount() > before; })) << row.name;
            EXPECT_TRUE(server.requests().constLast().startsWith(QByteArray(QByteArray("GET ") + row.fetched))) << row.name;
        } else {
            Fixtures::settle(50);
            EXPECT_EQ(server.requestCount(), before) << row.name;
        }
        // What was confirmed survives the window.
        window->closeWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const std::optional<TearFile::Record> back = TearFile::read(folder.filePath(QLatin1String(row.title)));
        ASSERT_TRUE(back) << row.name;
        EXPECT_EQ(back->title, QLatin1String(row.title)) << row.name;
        EXPECT_EQ(back->rate, row.rate) << row.name;
        QFile::remove(folder.filePath(QLatin1String(row.title)));
    }
    // What the two were sent with.
    const QList<QByteArray> requests = server.requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const QByteArray &request) {
        return request.contains("Referer: http://example.org/cams\r\n");
    }));
}

// A login the user gave up (Cancel at the prompt) in a window that refreshes: OK in the
// edit sheet, with or without a new login, asks the server again at once; the login
// given there shows the picture, and the refresh goes on at the window's rate.
TEST_F(Commands, EditOfAGivenUpLoginFetchesAgain)
{
    const QByteArray right = "Authorization: Basic " + QByteArray("ann:secret").toBase64();
    server.setResponder([right](const QByteArray &request) {
        return request.contains(right) ? Reply::ok(jpegOf(Qt::red, {64, 48})) : Reply::raw(kUnauthorized);
    });
    ScriptedDialogs dialogs;
    dialogs.then(ScriptedDialogs::press(QStringLiteral("PushButton2"))); // the prompt's Cancel
    TearOffWinBase *window = tearOff(cam(QStringLiteral("Pier")), {}, RefreshRate::kImmediately);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return window->statusLine() == RefreshCycle::loginRefusedText(); }));
    ASSERT_TRUE(window->cycle().loginGivenUp());

    // OK with nothing changed: asked again.
    dialogs.then(ScriptedDialogs::press(QStringLiteral("okbut")));
    dialogs.then(ScriptedDialogs::press(QStringLiteral("PushButton2")));
    window->CloseWindow(TearOffWinBase::RowEdit);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return dialogs.seen().size() == 3 && !window->cycle().isAsking(); }));
    EXPECT_EQ(dialogs.seen(), (QStringList{"winPassword", "EditTearDlog", "winPassword"}));
    EXPECT_TRUE(window->cycle().loginGivenUp());

    // The login given in the sheet: the picture, and refreshes at the rate after it.
    dialogs.then(doThenPress(
        [](QDialog &d) {
            child<QLineEdit>(d, "userNameField")->setText(QStringLiteral("ann"));
            child<QLineEdit>(d, "passwordField")->setText(QStringLiteral("secret"));
        },
        "okbut"));
    window->CloseWindow(TearOffWinBase::RowEdit);
    const auto rightOnes = [&] {
        const QList<QByteArray> requests = server.requests();
        return std::count_if(requests.begin(), requests.end(),
                             [&](const QByteArray &request) { return request.contains(right); });
    };
    ASSERT_TRUE(Fixtures::waitUntil([&] { return rightOnes() >= 2 && !window->picture().isNull(); }, 10000));
    EXPECT_EQ(window->cycle().currRate(), RefreshRate::kImmediately);
    EXPECT_EQ(dialogs.seen().size(), 4);
}

// The edit sheet in its real nested event loop, answered from a timer, while the window
// keeps refreshing every second and its server goes away: the window comes through and
// takes the edit.
TEST_F(Commands, RealEditSheetWhileRefreshingAndTheServerCloses)
{
    TearOffWinBase *window = withPicture(cam(QStringLiteral("Pier")), RefreshRate::kImmediately);
    window->cycle().setRatePeriods({50, 50, 50, 50, 50, 50, 50, 0, 50});
    window->ChangeRate(RefreshRate::kImmediately);
    bool answered = false;
    QTimer answer;
    answer.setInterval(100);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *sheet = window->findChild<QDialog *>(QStringLiteral("EditTearDlog"));
        if (!sheet || !sheet->isVisible() || answered)
            return;
        const int seen = server.requestCount();
        if (!Fixtures::waitUntil([&] { return server.requestCount() > seen + 1; }, 3000))
            return; // the window should go on refreshing under the sheet
        answered = true;
        server.close();
        sheet->findChild<QLineEdit *>(QStringLiteral("nameField"))->setText(QStringLiteral("Dock"));
        sheet->findChild<QPushButton *>(QStringLiteral("okbut"))->click();
    });
    answer.start();
    QPointer<TearOffWinBase> watch(window);
    window->CloseWindow(TearOffWinBase::RowEdit);
    answer.stop();
    Fixtures::settle(200);
    ASSERT_FALSE(watch.isNull());
    EXPECT_TRUE(answered);
    EXPECT_EQ(window->title(), u"Dock");
    EXPECT_TRUE(window->isChanged());
    EXPECT_EQ(window->closeButRow(), TearOffWinBase::RowSeparator1);
}

TEST_F(Commands, TransparencyChangedMarksTheWindowAndSurvives)
{
    TearOffWinBase *window = withPicture(cam(QStringLiteral("Pier")));
    ASSERT_FALSE(window->isChanged());
    ScriptedDialogs dialogs;
    dialogs.then(ScriptedDialogs::press(QStringLiteral("PushButton1")));
    window->CloseWindow(TearOffWinBase::RowTransparency);
    EXPECT_FALSE(window->isChanged()); // nothing changed

    dialogs.then(doThenPress([](QDialog &d) { child<QSlider>(d, "TransSlider")->setValue(45); }, "PushButton1"));
    window->CloseWindow(TearOffWinBase::RowTransparency);
    EXPECT_TRUE(window->isChanged());
    EXPECT_NEAR(window->windowOpacity(), 0.45, 0.01);
    const QString file = window->tearFile();
    window->closeWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TearFile::read(file)->camTransparency, 45);
}

TEST_F(Commands, BrightnessAndContrast)
{
    ScriptedDialogs dialogs;
    // No picture yet: the user is told and nothing opens.
    TearFile::Record stopped = record();
    stopped.rate = 10;
    stopped.title = QStringLiteral("Empty");
    TearOffWinBase *empty = reopen(writeTearFile(stopped.title, stopped));
    empty->CloseWindow(TearOffWinBase::RowBrightnessContrast);
    EXPECT_EQ(dialogs.seen(), QStringList{"NoPicture"});

    // The server answers the same Last-Modified every time.
    server.setDefaultReply(Reply::ok(jpegOf(QColor(100, 100, 100)), "Last-Modified: Sat, 12 Dec 2026 10:00:00 GMT\r\n"));
    TearOffWinBase *window = withPicture(cam(QStringLiteral("Pier")), 10);
    const QImage unadjusted = window->toolUnadjustedPicture();
    Fixtures::settle(50);
    int before = server.requestCount();

    // Cancelled after moving the sliders, or confirmed unchanged: no new request, the
    // window as it was.
    const QRgb shown = window->picture().pixel(5, 5);
    dialogs.then(doThenPress([](QDialog &d) { child<QSlider>(d, "briSlider")->setValue(70); }, "canBut"));
    dialogs.then(ScriptedDialogs::press(QStringLiteral("subBut")));
    for (int k = 0; k < 2; ++k)
        window->CloseWindow(TearOffWinBase::RowBrightnessContrast);
    Fixtures::settle(100);
    EXPECT_EQ(server.requestCount(), before);
    EXPECT_FALSE(window->isChanged());
    EXPECT_EQ(window->picture().pixel(5, 5), shown);
    EXPECT_EQ(window->cycle().camBrightness(), 0);

    // Changed twice: each time the shown picture is the unadjusted one with the new
    // values, at once, and one new picture is fetched and taken, never "unchanged".
    for (const auto &[bri, con] : {std::pair{40, -30}, std::pair{-20, 10}}) {
        dialogs.then(doThenPress(
            [bri, con](QDialog &d) {
                child<QSlider>(d, "briSlider")->setValue(bri);
                child<QSlider>(d, "conSlider")->setValue(con);
            },
            "subBut"));
        before = server.requestCount();
        window->CloseWindow(TearOffWinBase::RowBrightnessContrast);
        EXPECT_TRUE(window->isChanged());
        const QImage expected = PictureEffects::Contrast(PictureEffects::Brightness(unadjusted, bri), con);
        EXPECT_EQ(window->picture().pixel(5, 5), expected.pixel(5, 5)) << bri;
        window->setPicture(QImage());
        ASSERT_TRUE(Fixtures::waitUntil([&] { return !window->picture().isNull(); })) << bri;
        EXPECT_EQ(server.requestCount(), before + 1) << bri;
        EXPECT_EQ(window->picture().pixel(5, 5), expected.pixel(5, 5)) << bri;
    }
    const QString file = window->tearFile();
    window->closeWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TearFile::read(file)->camBrightness, -20);
    EXPECT_EQ(TearFile::read(file)->camContrast, 10);
}

// A picture far larger than its window is read at the window's size: the dialog and the
// window adjust that one, nothing is decoded whole on the GUI thread for them, the copy
// shown holds its bytes of the decode budget, and the larger view makes the whole
// picture again with the new values.
TEST_F(Commands, BrightnessAndContrastOfAPictureReadSmaller)
{
    ScriptedDialogs dialogs;
    const QSize whole(2400, 1800);
    server.setDefaultReply(Reply::ok(pictureOf(QColor(100, 100, 100), whole, "JPG")));
    TearOffWinBase *window = withPicture(cam(QStringLiteral("Pier")), 10);
    ASSERT_EQ(window->cycle().shownSource().size, whole);
    const QImage unadjusted = window->toolUnadjustedPicture();
    EXPECT_LT(unadjusted.width(), whole.width());
    // The picture fetched after the new values stays away, so that the window shows what
    // the command made of the one it has.
    server.setDefaultReply(Reply::hanging());
    const PictureBytes::DecodeBudget &budget = PictureBytes::DecodeBudget::process();
    const qint64 heldBefore = budget.held();
    QSize previewed;
    qint64 previewBytes = 0;
    qint64 heldForPreview = 0;
    dialogs.then(doThenPress(
        [&](QDialog &d) {
            const qint64 heldBeforePreview = budget.held();
            child<QSlider>(d, "briSlider")->setValue(40);
            const QImage preview = d.findChild<CPictScroller *>(QStringLiteral("preview"))->currPicture();
            previewed = preview.size();
            previewBytes = preview.sizeInBytes();
            heldForPreview = budget.held() - heldBeforePreview;
        },
        "subBut"));
    window->CloseWindow(TearOffWinBase::RowBrightnessContrast);
    EXPECT_EQ(previewed, unadjusted.size());
    // The dialog's adjusted copy holds its bytes too, while it shows it.
    EXPECT_EQ(heldForPreview, previewBytes);
    const QRgb expected = PictureEffects::Brightness(unadjusted, 40).pixel(5, 5);
    EXPECT_EQ(window->picture().pixel(5, 5), expected);
    // Beside the picture as it came, which the window kept, and nothing of the dialog's.
    EXPECT_EQ(budget.held() - heldBefore, window->picture().sizeInBytes());
    const QImage larger = window->cycle().shownSource().read(QSize());
    ASSERT_EQ(larger.size(), whole);
    EXPECT_EQ(larger.pixel(5, 5), expected);

    // The view makes it again so: for Copy and Export, and at its own size.
    QImage taken;
    window->imagen->withWholePicture(0, [&taken](const QImage &picture) { taken = picture; });
    ASSERT_TRUE(Fixtures::waitUntil([&] { return !taken.isNull(); }));
    ASSERT_EQ(taken.size(), whole);
    EXPECT_EQ(taken.pixel(5, 5), expected);
    window->imagen->SetFitPicture(false);
    ASSERT_TRUE(Fixtures::waitUntil([&] { return !window->imagen->pictureReadPending(); }));
    const QImage shownWhole = window->picture();
    ASSERT_EQ(shownWhole.size(), whole);
    EXPECT_EQ(shownWhole.pixel(5, 5), expected);
}

// A window turned into the other kind hands over the picture as it came too, so a
// later adjustment starts from it.
TEST_F(Commands, ConversionKeepsTheUnadjustedPicture)
{
    TearOffWinBase *window = withPicture(cam(QStringLiteral("Pier")), 10);
    const QImage unadjusted = window->toolUnadjustedPicture();
    window->cycle().setAdjustments(50, 0);
    window->setPicture(window->cycle().adjusted(unadjusted));
    window->CloseWindow(TearOffWinBase::RowConvert);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(app.FCamWins.size(), 2);
    auto *floating = dynamic_cast<TearOffWinBase *>(app.FCamWins.at(1));
    ASSERT_NE(floating, nullptr);
    EXPECT_EQ(floating->toolUnadjustedPicture().pixel(3, 3), unadjusted.pixel(3, 3));
}

TEST(DesktopRate, TimedRowsStayImmediatelyIsTheFastestAnythingElseStopped)
{
    const std::pair<int, int> rows[] = {{0, 0}, {3, 3}, {6, 6}, {7, 8}, {8, 0}, {9, 8}, {10, 8}, {11, 8}, {-1, 8}};
    for (const auto &[window, desktop] : rows)
        EXPECT_EQ(TearOffWinBase::desktopRateFor(window), desktop) << window;
}

TEST_F(Commands, TheDesktopDialogGetsThePictureAddressAndMappedRate)
{
    for (const auto &[rate, row] : {std::pair{8, 0}, std::pair{10, 8}, std::pair{4, 4}}) {
        TearOffWinBase *window = withPicture(cam(QStringLiteral("Pier")), rate);
        ScriptedDialogs dialogs;
        int shownRow = -1;
        bool hasPicture = false;
        dialogs.then([&](QDialog &d) {
            shownRow = child<QComboBox>(d, "rateMenu")->currentIndex();
            hasPicture = !child<CPictScroller>(d, "preview")->GetPicture().isNull();
            d.reject();
            return d.result();
        });
        window->CloseWindow(TearOffWinBase::RowDesktop);
        EXPECT_EQ(shownRow, row) << rate;
        EXPECT_TRUE(hasPicture) << rate;
        window->closeWindow();
    }
}

TEST_F(Commands, ContactRowsWriteMailOrOpenThePager)
{
    auto webcam = cam(QStringLiteral("Pier"));
    TearOffWinBase *none = tearOff(webcam);
    EXPECT_TRUE(none->mailBut->isHidden());

    webcam->wcICQ = QStringLiteral("123456");
    TearOffWinBase *icqOnly = tearOff(webcam);
    EXPECT_EQ(texts(icqOnly->mailMenu), QStringList{"ICQ: 123456"});
    EXPECT_TRUE(icqOnly->mailBut->isVisible());

    webcam->wcEmail = QStringLiteral("owner@example.org");
    TearOffWinBase *window = tearOff(webcam);
    EXPECT_EQ(texts(window->mailMenu), (QStringList{"email: owner@example.org", "ICQ: 123456"}));
    ScriptedDialogs dialogs;
    trigger(window->mailMenu, QStringLiteral("email: owner@example.org"));
    trigger(window->mailMenu, QStringLiteral("ICQ: 123456"));
    EXPECT_EQ(dialogs.urls(), QStringList{"mailto:owner@example.org"});
    EXPECT_EQ(parts.icqNumbers, QStringList{"123456"});

    // Addresses that would add headers or a body are refused, with a note.
    for (const char *crafted : {"a@b.example?cc=x@y", "a@b.example&body=x", "a@b.example\r\nBcc: x@y",
                                "a@b.example%0d%0aBcc:x@y", "a@b.example\nx"}) {
        window->camEmail = QString::fromLatin1(crafted);
        window->SetupMailMenu();
        window->mailMenu->actions().constFirst()->trigger();
        QCoreApplication::processEvents();
        EXPECT_EQ(dialogs.urls().size(), 1) << crafted;
        EXPECT_EQ(dialogs.seen().constLast(), u"MailAddressError") << crafted;
    }
    // Both contacts removed: the button goes; one added back: a fresh menu.
    window->camEmail.clear();
    window->camICQ.clear();
    window->SetupMailMenu();
    EXPECT_TRUE(window->mailBut->isHidden());
    window->camICQ = QStringLiteral("77");
    window->SetupMailMenu();
    EXPECT_EQ(texts(window->mailMenu), QStringList{"ICQ: 77"});
    EXPECT_TRUE(window->mailBut->isVisible());
}

TEST_F(Commands, ThePicturesMenuAndTheMenuBarCopyAndExportThePictureOnShow)
{
    TearFile::Record r = record();
    r.rate = 10;
    TearOffWinBase *waiting = reopen(writeTearFile(r.title, r));
    waiting->imagen_DoContextualClick();
    // Without a picture the menu does not open: it is not even made.
    EXPECT_EQ(waiting->WinContextMenu, nullptr);

    server.setDefaultReply(Reply::ok(jpegOf(Qt::blue)));
    TearOffWinBase *window = withPicture(cam(QStringLiteral("Harbour")));
    window->imagen_DoContextualClick();
    EXPECT_EQ(texts(window->WinContextMenu), (QStringList{"Copy Picture", "Export Picture…"}));
    window->WinContextMenu->hide();
    QGuiApplication::clipboard()->clear();
    trigger(window->WinContextMenu, QStringLiteral("Copy Picture"));
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), window->picture().size());

    ScriptedDialogs dialogs;
    dialogs.answerFileChoosersWith({folder.filePath(QStringLiteral("shot.png"))});
    // Its modal chooser runs once whatever chose the row has its answer.
    trigger(window->WinContextMenu, QStringLiteral("Export Picture…"), false);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("shot.png"))));
    QCoreApplication::processEvents();
    EXPECT_EQ(QImage(folder.filePath(QStringLiteral("shot.png"))).size(), window->picture().size());

    QGuiApplication::clipboard()->clear();
    EXPECT_TRUE(window->MenuAction(QStringLiteral("EditCopy"), -1));
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), window->picture().size());
    EXPECT_TRUE(window->MenuAction(QStringLiteral("FilePrint"), -1));
    EXPECT_EQ(dialogs.seen(), QStringList{"PrintDialog"});
}

} // namespace

namespace {

enum class Whole
{
    Readable,
    TooLarge,
    BesideALargeRead, // readable, once the large decode beside it is done
};

constexpr qint64 kWholeReadBytes = qint64(32) * 1024 * 1024;

// A picture held smaller than it is: its source reads it whole off the GUI thread, finds
// it too large to read, or waits for the budget's room as the program's reads do.
Utilidades::PictureSource sourceOf(QSize full, Whole whole, std::shared_ptr<std::atomic<bool>> onGuiThread)
{
    Utilidades::PictureSource source;
    source.size = full;
    source.read = [full, whole, onGuiThread](const QSize &bound) {
        if (QThread::currentThread() == qApp->thread())
            *onGuiThread = true;
        if (whole == Whole::TooLarge)
            return QImage();
        const auto reserved = PictureBytes::DecodeBudget::process().reserve(kWholeReadBytes);
        if (!reserved)
            return QImage();
        QImage image(bound.isEmpty() ? full : full.scaled(bound, Qt::KeepAspectRatio), QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return image;
    };
    return source;
}

struct WholeCommandCase
{
    const char *name;
    const char *menuItem;
    Whole whole;
    const char *told; // the status line after it, when the picture cannot be read
};

void PrintTo(const WholeCommandCase &row, std::ostream *out) { *out << row.name; }

const WholeCommandCase kWholeCommands[] = {
    {"CopyGivesTheWholePicture", "EditCopy", Whole::Readable, ""},
    {"ExportWritesTheWholePicture", "FileExport", Whole::Readable, ""},
    {"PrintPrintsTheWholePicture", "FilePrint", Whole::Readable, ""},
    {"CopyOfOneTooLargeIsTold", "EditCopy", Whole::TooLarge, "This picture is too large to be copied."},
    {"ExportOfOneTooLargeIsTold", "FileExport", Whole::TooLarge, "This picture is too large to be exported."},
    {"PrintOfOneTooLargeIsTold", "FilePrint", Whole::TooLarge, "This picture is too large to be printed."},
    {"CopyBesideALargeReadWaitsItsTurn", "EditCopy", Whole::BesideALargeRead, ""},
    {"ExportBesideALargeReadWaitsItsTurn", "FileExport", Whole::BesideALargeRead, ""},
    {"PrintBesideALargeReadWaitsItsTurn", "FilePrint", Whole::BesideALargeRead, ""},
};

class WholeCommands : public Commands, public ::testing::WithParamInterface<WholeCommandCase>
{
};

TEST_P(WholeCommands, OfAPictureHeldSmaller)
{
    const WholeCommandCase &c = GetParam();
    const QSize full(1600, 1200);
    TearOffWinBase *window = withPicture(cam(QStringLiteral("Harbour")), RefreshRate::kStopped);
    const auto onGuiThread = std::make_shared<std::atomic<bool>>(false);
    QImage held(full.scaled(window->imagen->size(), Qt::KeepAspectRatio), QImage::Format_RGB32);
    held.fill(Qt::darkCyan);
    window->imagen->SetPicture(held, sourceOf(full, c.whole, onGuiThread));
    window->statusText->clear();
    QGuiApplication::clipboard()->clear();
    ScriptedDialogs dialogs;
    const QString shot = folder.filePath(QStringLiteral("shot.png"));
    dialogs.answerFileChoosersWith({shot});

    PictureBytes::DecodeBudget &budget = PictureBytes::DecodeBudget::process();
    std::optional<PictureBytes::DecodeBudget::Reservation> other;
    if (c.whole == Whole::BesideALargeRead) {
        ASSERT_TRUE(Fixtures::waitUntil([&] { return budget.reserved() == 0 && budget.waitingTurns() == 0; }));
        std::optional<PictureBytes::DecodeBudget::Reservation> large
            = budget.reserve(PictureBytes::kDecodeBudgetBytes - kWholeReadBytes / 2, true);
        ASSERT_TRUE(large);
        other.emplace(std::move(*large));
    }
    const bool readable = c.whole != Whole::TooLarge;
    const qint64 heldBefore = budget.held();

    EXPECT_TRUE(window->MenuAction(QLatin1String(c.menuItem), -1));
    if (other) {
        // Its turn comes once the other is done; nothing is said meanwhile.
        ASSERT_TRUE(Fixtures::waitUntil([&] { return budget.waitingTurns() == 1 || !window->statusLine().isEmpty(); }));
        EXPECT_EQ(window->statusLine(), QString());
        EXPECT_TRUE(dialogs.seen().isEmpty());
        other.reset();
    }
    const auto done = [&] {
        if (!readable)
            return !window->statusLine().isEmpty();
        if (QLatin1String(c.menuItem) == u"EditCopy")
            return !QGuiApplication::clipboard()->image().isNull();
        if (QLatin1String(c.menuItem) == u"FileExport")
            return QFile::exists(shot);
        return !dialogs.seen().isEmpty();
    };
    ASSERT_TRUE(Fixtures::waitUntil(done));
    Fixtures::settle();
    EXPECT_FALSE(*onGuiThread);
    EXPECT_EQ(window->statusLine(), QLatin1String(c.told));
    if (!readable) {
        EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull()) << "nothing smaller in its place";
        EXPECT_TRUE(dialogs.seen().isEmpty());
        return;
    }
    if (QLatin1String(c.menuItem) == u"EditCopy") {
        EXPECT_EQ(QGuiApplication::clipboard()->image().size(), full);
        // The clipboard holds the picture and its PNG until they are replaced.
        EXPECT_GE(budget.held() - heldBefore,
                  qint64(full.width()) * full.height() * 4 + ClipboardPicture::mostPngBytes(full, QImage::Format_RGB32));
        QGuiApplication::clipboard()->clear();
    } else if (QLatin1String(c.menuItem) == u"FileExport") {
        EXPECT_EQ(QImageReader(shot).size(), full);
    } else {
        EXPECT_EQ(dialogs.seen(), QStringList{"PrintDialog"});
    }
    // What the command kept is given back once it is over (the clipboard lets go of
    // what it held from the event loop).
    EXPECT_TRUE(Fixtures::waitUntil([&] { return budget.held() == heldBefore; }))
        << budget.held() << " held, " << heldBefore << " before";
    EXPECT_LT(window->imagen->currPicture().width(), full.width()) << "not kept";
}

INSTANTIATE_TEST_SUITE_P(Commands, WholeCommands, ::testing::ValuesIn(kWholeCommands),
                         [](const auto &info) { return std::string(info.param.name); });

// A command's refusal stays on the status line over the refresh's next words for a few
// seconds, or until the next command; then the refresh's word is back.
TEST_F(Commands, ARefusalStaysReadableOverTheRefresh)
{
    const struct
    {
        const char *name;
        bool enlarge;       // refused by the larger view, else by Copy
        qint64 later;       // on the window's clock, when the refresh comes
        bool nextCommand;   // a Copy that goes through comes first
        bool stays;
    } rows[] = {
        {"copy, refresh within the hold", false, HeldStatus::kHoldMs - 1, false, true},
        {"enlarge, refresh within the hold", true, 1000, false, true},
        {"copy, refresh after the hold", false, HeldStatus::kHoldMs, false, false},
        {"copy, the next command", false, 0, true, false},
    };
    server.setDefaultReply(Reply::ok(jpegOf(Qt::blue)));
    qint64 now = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TearOffWinBase *window = withPicture(cam(QStringLiteral("Harbour")), RefreshRate::kStopped);
        now = 0;
        window->statusHold().setClock([&now] { return now; });
        const QImage readable = window->picture();
        QImage held(QSize(1600, 1200).scaled(window->imagen->size(), Qt::KeepAspectRatio), QImage::Format_RGB32);
        held.fill(Qt::darkCyan);
        window->imagen->SetPicture(held, sourceOf({1600, 1200}, Whole::TooLarge,
                                                  std::make_shared<std::atomic<bool>>(false)));
        const QString refusal = row.enlarge ? QStringLiteral("This picture is too large to be shown larger.")
                                            : QStringLiteral("This picture is too large to be copied.");
        if (row.enlarge)
            Q_EMIT window->imagen->largerPictureRefused();
        else
            EXPECT_TRUE(window->MenuAction(QStringLiteral("EditCopy"), -1));
        ASSERT_TRUE(Fixtures::waitUntil([&] { return window->statusLine() == refusal; }));

        now += row.later;
        if (row.nextCommand) {
            window->imagen->SetPicture(readable);
            QGuiApplication::clipboard()->clear();
            EXPECT_TRUE(window->MenuAction(QStringLiteral("EditCopy"), -1));
            ASSERT_TRUE(Fixtures::waitUntil([] { return !QGuiApplication::clipboard()->image().isNull(); }));
        }
        QSignalSpy refreshed(&window->cycle(), &RefreshCycle::pictureReady);
        window->GetURLImage(window->url());
        // The refresh's last word is said as its picture is shown, before the wait ends.
        ASSERT_TRUE(Fixtures::waitUntil([&] { return refreshed.size() == 1 && !window->cycle().conexion().isBusy(); }));
        const QString refreshSaid = window->cycle().statusText();
        ASSERT_NE(refreshSaid, refusal);
        if (!row.stays) {
            EXPECT_EQ(window->statusLine(), refreshSaid);
            window->closeWindow();
            continue;
        }
        EXPECT_EQ(window->statusLine(), refusal);
        // The hold ends at its time with nothing more from the refresh: its last word is back.
        now = HeldStatus::kHoldMs - 1;
        TestHold::wake(window->statusHold());
        EXPECT_EQ(window->statusLine(), refusal) << "a moment before the hold's end";
        now = HeldStatus::kHoldMs;
        TestHold::wake(window->statusHold());
        EXPECT_EQ(window->statusLine(), refreshSaid) << "at the hold's end";
        EXPECT_FALSE(window->statusHold().isHolding());
        window->closeWindow();
    }
}

} // namespace

namespace {

// The save dialog of an export opens once the whole picture has been read off the GUI
// thread, from the decode pool's delivery: for real, in its own nested loop.
TEST_F(Commands, ExportOpensTheRealSaveDialogOnceTheWholePictureIsRead)
{
    const QSize full(1600, 1200);
    TearOffWinBase *window = withPicture(cam(QStringLiteral("Harbour")), RefreshRate::kStopped);
    const auto onGuiThread = std::make_shared<std::atomic<bool>>(false);
    QImage held(full.scaled(window->imagen->size(), Qt::KeepAspectRatio), QImage::Format_RGB32);
    held.fill(Qt::darkCyan);
    window->imagen->SetPicture(held, sourceOf(full, Whole::Readable, onGuiThread));
    const QString shot = folder.filePath(QStringLiteral("shot.png"));

    QTimer written;
    written.setInterval(5);
    QObject::connect(&written, &QTimer::timeout, [&] {
        if (QFile::exists(shot))
            QCoreApplication::exit(0);
    });
    const int code = ModalRun::run([window] { window->MenuAction(QStringLiteral("FileExport"), -1); },
                                   [] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()); },
                                   [&] {
                                       auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                                       dialog->selectFile(shot);
                                       QMetaObject::invokeMethod(dialog, "accept");
                                       written.start();
                                   });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(QImageReader(shot).size(), full);
    EXPECT_FALSE(*onGuiThread);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
