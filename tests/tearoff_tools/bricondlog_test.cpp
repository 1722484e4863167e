/*
 * Tests the brightness/contrast sheet by queueing a scripted answer for its modal run. The answer
 * drives the controls by object name and returns the dialog's result as the run's outcome. The run
 * helper builds the dialog over a fake tool window holding a gradient picture and calls SetBriCon.
 * SetBriCon reports whether the user confirmed and writes the slider values back through its
 * reference arguments. Expected previews are rebuilt with the same picture effects, brightness
 * first and then contrast. Further tests cover TearTools::setBrightnessContrast, which applies
 * only confirmed changes, says when there is no picture, and survives its window being deleted
 * mid-run.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include "app/scripteddialogs.h"
#include "common/accessibletree.h"
#include "faketoolwindow.h"
#include "shared/pictureeffects.h"
#include "tearoff_tools/bricondlog.h"
#include "tearoff_tools/teartools.h"

namespace {

QImage samplePicture()
{
    // Every channel varies with position, so any pixel the effects touch shows up. The largest
    // values are red 47·5=235, green 31·7=217 and blue (47+31)·3=234, all within 0–255.
    QImage picture(48, 32, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 5, y * 7, (x + y) * 3));
    return picture;
}

QImage adjusted(const QImage &picture, int bri, int con)
{
    // The order matters: brightness is applied before contrast, matching what the preview is
    // compared against.
    return PictureEffects::Contrast(PictureEffects::Brightness(picture, bri), con);
}

QSlider *slider(QDialog &d, const char *name) { return d.findChild<QSlider *>(QLatin1String(name)); }
QString text(QDialog &d, const char *name) { return d.findChild<QLabel *>(QLatin1String(name))->text(); }
void press(QDialog &d, const char *name) { d.findChild<QPushButton *>(QLatin1String(name))->click(); }

class BriCon : public ::testing::Test
{
protected:
    BriCon() { m_window.picture = samplePicture(); }

    // Runs the dialog on the window's values; what the sheet does is in answer.
    bool run(std::function<void(BriConDlog &)> answer, int &bri, int &con)
    {
        // Whatever the answer leaves as the dialog's result becomes the value the scripted modal
        // run returns, which in turn decides SetBriCon's confirmation.
        m_script.then([answer = std::move(answer)](QDialog &d) {
            answer(static_cast<BriConDlog &>(d));
            return d.result();
        });
        BriConDlog dialog(&m_window);
        return dialog.SetBriCon(m_window, bri, con);
    }

    ScriptedDialogs m_script;
    FakeToolWindow m_window;
};

TEST_F(BriCon, OpensWithTheWindowValuesOverItsUnadjustedPicture)
{
    const struct {
        const char *name;
        int bri, con;
        int shownBri, shownCon;
    } rows[] = {
        {"Neutral", 0, 0, 0, 0},
        {"Brightened", 20, 0, 20, 0},
        {"Both", -35, 60, -35, 60},
        {"HeldWithinTheRange", 250, -101, 100, -100},
    };
    for (const auto &row : rows) {
        int bri = row.bri, con = row.con;
        QStringList texts;
        QImage preview;
        // Starting at -1 makes the count check fail if the scripted answer never ran.
        int made = -1;
        run(
            [&](BriConDlog &d) {
                texts = {text(d, "briText"), text(d, "conText")};
                preview = d.previewPicture();
                made = d.previewsMade();
                press(d, "canBut");
            },
            bri, con);
        EXPECT_EQ(texts, QStringList({QString::number(row.shownBri), QString::number(row.shownCon)})) << row.name;
        EXPECT_EQ(preview, adjusted(m_window.picture, row.shownBri, row.shownCon)) << row.name;
        // Only a slider moved off 0 makes the preview; at 0 the picture itself is shown.
        EXPECT_EQ(made, (row.shownBri != 0) + (row.shownCon != 0)) << row.name;
    }
}

// A window manager here shows the sheet's title too: it reads as the header does.
TEST_F(BriCon, TheTitleReadsAsTheHeader)
{
    BriConDlog dialog(&m_window);
    EXPECT_EQ(dialog.windowTitle(), u"Brightness/Contrast");
    EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("titleText"))->text(), dialog.windowTitle());
}

// Each slider is read by what it sets, not by the title of the group that holds it.
TEST_F(BriCon, AScreenReaderReadsEveryControlByName)
{
    int bri = 0, con = 0;
    // A non-empty start means an answer that never ran cannot pass as "no nameless controls".
    QStringList nameless{QStringLiteral("not read")};
    QStringList misread;
    run(
        [&](BriConDlog &d) {
            nameless = AccessibleTree::namelessShown(&d);
            misread = AccessibleTree::misread({
                {"brightness", slider(d, "briSlider"), QAccessible::Slider, QStringLiteral("Brightness")},
                {"contrast", slider(d, "conSlider"), QAccessible::Slider, QStringLiteral("Contrast")},
            });
            press(d, "canBut");
        },
        bri, con);
    EXPECT_EQ(nameless, QStringList());
    EXPECT_EQ(misread, QStringList());
}

TEST_F(BriCon, ASliderMovedAwayAndBackGivesThePictureBackPixelForPixel)
{
    int bri = 0, con = 0;
    QImage back;
    run(
        [&](BriConDlog &d) {
            // Each slider passes through both extremes before returning to 0, so any adjustment
            // that is not undone would show in the final preview.
            for (int value : {-100, 40, 100, 0})
                slider(d, "briSlider")->setValue(value);
            for (int value : {-60, 100, 0})
                slider(d, "conSlider")->setValue(value);
            back = d.previewPicture();
            EXPECT_EQ(text(d, "briText"), QStringLiteral("0"));
            press(d, "subBut");
        },
        bri, con);
    EXPECT_EQ(back, m_window.picture);
    // The format is checked too, so a preview that matches in pixels but was converted to another
    // image format still fails.
    EXPECT_EQ(back.format(), m_window.picture.format());
}

TEST_F(BriCon, ResetRecomputesOncePerSliderOffZeroAndNeverAtZero)
{
    // Both values start off zero, so the first reset recomputes twice, once per slider. The second
    // reset finds both sliders already at 0 and recomputes nothing.
    int bri = 30, con = -10;
    int afterFirstReset = -1, afterSecondReset = -1, before = -1;
    QStringList texts;
    QImage preview;
    run(
        [&](BriConDlog &d) {
            before = d.previewsMade();
            press(d, "ResetButton");
            afterFirstReset = d.previewsMade();
            press(d, "ResetButton");
            afterSecondReset = d.previewsMade();
            texts = {text(d, "briText"), text(d, "conText")};
            preview = d.previewPicture();
            press(d, "canBut");
        },
        bri, con);
    EXPECT_EQ(afterFirstReset - before, 2);
    EXPECT_EQ(afterSecondReset, afterFirstReset);
    EXPECT_EQ(texts, QStringList({"0", "0"}));
    EXPECT_EQ(preview, m_window.picture);
}

TEST_F(BriCon, CancelHandsBackTheMovedValuesButConfirmsNothing)
{
    const struct {
        const char *name;
        int key;
        const char *button;
        bool confirmed;
    } rows[] = {
        {"CancelButton", 0, "canBut", false},
        {"Escape", Qt::Key_Escape, nullptr, false},
        {"OkButton", 0, "subBut", true},
        {"Return", Qt::Key_Return, nullptr, true},
    };
    for (const auto &row : rows) {
        // Starting at 5,5 and moving to -35,12 shows that the references receive the moved values
        // on every path; only the return value tells confirm from cancel.
        int bri = 5, con = 5;
        const bool confirmed = run(
            [&](BriConDlog &d) {
                d.show();
                slider(d, "briSlider")->setValue(-35);
                slider(d, "conSlider")->setValue(12);
                if (row.button)
                    press(d, row.button);
                else
                    QTest::keyClick(&d, Qt::Key(row.key));
            },
            bri, con);
        EXPECT_EQ(confirmed, row.confirmed) << row.name;
        EXPECT_EQ(bri, -35) << row.name;
        EXPECT_EQ(con, 12) << row.name;
    }
}

TEST_F(BriCon, TheWindowTakesOnlyConfirmedChanges)
{
    const struct {
        const char *name;
        int bri, con;
        const char *button;
        bool taken;
    } rows[] = {
        {"OkWithoutChange", 10, -10, "subBut", false},
        {"OkAfterContrastOnly", 10, 40, "subBut", true},
        {"CancelAfterChange", 0, 40, "canBut", false},
    };
    for (const auto &row : rows) {
        m_window.fields.camBrightness = 10;
        m_window.fields.camContrast = -10;
        // setBrightnessContrast builds its own dialog, so the answer is queued on the script
        // directly instead of going through run.
        m_script.then([&](QDialog &d) {
            slider(d, "briSlider")->setValue(row.bri);
            slider(d, "conSlider")->setValue(row.con);
            press(d, row.button);
            return d.result();
        });
        EXPECT_EQ(TearTools::setBrightnessContrast(m_window), row.taken) << row.name;
        EXPECT_EQ(m_window.fields.camBrightness, row.taken ? row.bri : 10) << row.name;
        EXPECT_EQ(m_window.fields.camContrast, row.taken ? row.con : -10) << row.name;
    }
}

TEST_F(BriCon, AWindowWithoutAPictureIsToldToWait)
{
    // A null image means no sheet is shown; the script records only the "NoPicture" notice.
    m_window.picture = QImage();
    EXPECT_FALSE(TearTools::setBrightnessContrast(m_window));
    EXPECT_EQ(m_script.seen(), QStringList{QStringLiteral("NoPicture")});
}

// The real modal loop: the window goes while its sheet is up; nothing of either is
// touched after.
TEST(BriConLoop, AWindowThatClosesUnderItsSheetEndsIt)
{
    auto *window = new FakeToolWindow;
    window->picture = samplePicture();
    window->show();
    // The QPointer turns null when the window is deleted, which proves the deletion happened
    // without the test touching the freed object.
    QPointer<QWidget> gone(window);
    // A zero-delay timer fires only once the event loop runs, which here is the sheet's modal
    // loop. The sheet is therefore already a child of the window when the window is deleted.
    QTimer::singleShot(0, [window] {
        ASSERT_NE(window->findChild<BriConDlog *>(), nullptr);
        delete window;
    });
    // Ending the sheet this way counts as not confirmed.
    EXPECT_FALSE(TearTools::setBrightnessContrast(*window));
    EXPECT_TRUE(gone.isNull());
}

} // namespace
