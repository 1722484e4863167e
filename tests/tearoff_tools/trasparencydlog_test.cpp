#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include "app/scripteddialogs.h"
#include "faketoolwindow.h"
#include "tearoff_tools/teartools.h"
#include "tearoff_tools/trasparencydlog.h"

namespace {

QSlider *slider(QDialog &d) { return d.findChild<QSlider *>(QStringLiteral("TransSlider")); }
QString percText(QDialog &d) { return d.findChild<QLabel *>(QStringLiteral("percText"))->text(); }

TEST(TrasparencyDlog, OpacityFollowsTheSliderDownToItsMinimum)
{
    ScriptedDialogs script;
    FakeToolWindow window;
    window.fields.camTransparency = 40;
    window.fields.camRmveTrans = true;
    window.setWindowOpacity(1.0); // as the mouse over the window leaves it
    QStringList seen;
    script.then([&](QDialog &d) {
        seen << percText(d) << QString::number(window.windowOpacity(), 'f', 2);
        slider(d)->setValue(10);
        seen << percText(d) << QString::number(window.windowOpacity(), 'f', 2);
        slider(d)->setValue(0);
        seen << percText(d) << QString::number(slider(d)->value());
        slider(d)->setValue(55);
        seen << percText(d) << QString::number(window.windowOpacity(), 'f', 2);
        d.findChild<QCheckBox *>(QStringLiteral("RemoveCheck"))->setChecked(false);
        d.findChild<QPushButton *>(QStringLiteral("PushButton1"))->click();
        return d.result();
    });
    EXPECT_TRUE(TearTools::setTransparency(window));
    EXPECT_EQ(seen, QStringList({"40%", "0.40", "10%", "0.10", "10%", "10", "55%", "0.55"}));
    EXPECT_EQ(window.fields.camTransparency, 55);
    EXPECT_FALSE(window.fields.camRmveTrans);
}

// The sheet has no cancel: Escape ends it as OK does, and Return presses OK.
TEST(TrasparencyDlog, EscapeAndReturnEndTheSheetKeepingWhatIsShown)
{
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        ScriptedDialogs script;
        FakeToolWindow window;
        bool closedByKey = false;
        script.then([&](QDialog &d) {
            d.show();
            slider(d)->setValue(30);
            QTest::keyClick(&d, key);
            closedByKey = !d.isVisible();
            return d.result();
        });
        EXPECT_TRUE(TearTools::setTransparency(window)) << key;
        EXPECT_TRUE(closedByKey) << key;
        EXPECT_EQ(window.fields.camTransparency, 30) << key;
        EXPECT_NEAR(window.windowOpacity(), 0.30, 0.005) << key;
    }
}

TEST(TrasparencyDlog, StoredValuesOutsideTheRangeAreHeldWithinIt)
{
    const struct {
        const char *name;
        int stored;
        int kept;
        QString shown;
    } rows[] = {
        {"BelowTheMinimum", 3, 10, QStringLiteral("10%")},
        {"Negative", -40, 10, QStringLiteral("10%")},
        {"AboveOpaque", 250, 100, QStringLiteral("100%")},
        {"Opaque", 100, 100, QStringLiteral("100%")},
    };
    for (const auto &row : rows) {
        ScriptedDialogs script;
        FakeToolWindow window;
        window.fields.camTransparency = row.stored;
        window.setWindowOpacity(0.5);
        QString shown;
        script.then([&](QDialog &d) {
            shown = percText(d);
            return ScriptedDialogs::press(QStringLiteral("PushButton1"))(d);
        });
        TearTools::setTransparency(window);
        EXPECT_EQ(shown, row.shown) << row.name;
        EXPECT_EQ(window.fields.camTransparency, row.kept) << row.name;
        // Opening an untouched opaque window leaves its alpha alone. Opacity is kept in
        // 256 steps.
        EXPECT_NEAR(window.windowOpacity(), row.stored == 100 ? 0.5 : row.kept / 100.0, 0.005) << row.name;
    }
}

// The sheet in its real modal loop, within its window, ended from a timer.
TEST(TrasparencyDlog, RunsModalWithinItsWindow)
{
    FakeToolWindow window;
    window.show();
    bool windowModal = false;
    QTimer::singleShot(0, &window, [&] {
        auto *sheet = window.findChild<TrasparencyDlog *>();
        ASSERT_NE(sheet, nullptr);
        windowModal = sheet->isVisible() && sheet->windowModality() == Qt::WindowModal;
        slider(*sheet)->setValue(70);
        sheet->findChild<QPushButton *>(QStringLiteral("PushButton1"))->click();
    });
    EXPECT_TRUE(TearTools::setTransparency(window));
    EXPECT_TRUE(windowModal);
    EXPECT_EQ(window.fields.camTransparency, 70);
    EXPECT_TRUE(window.findChildren<TrasparencyDlog *>().isEmpty());
}

} // namespace
