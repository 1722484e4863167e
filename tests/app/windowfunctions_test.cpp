#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "app/carbondeclares.h"
#include "app/qtdlog.h"
#include "app/utilidades.h"
#include "controls/curllinkbutton.h"
#include "runtime/dialogseam.h"
#include "scripteddialogs.h"

namespace {

TEST(WindowFunctions, AHiddenWindowIsNeverMoved)
{
    QWidget window;
    window.setGeometry(-9000, -9000, 200, 100);
    Utilidades::SetWindowOnScreen(&window);
    EXPECT_EQ(window.geometry(), QRect(-9000, -9000, 200, 100));
}

TEST(WindowFunctions, IgnoringClicksAndBackLeavesTheOtherFlags)
{
    QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    const Qt::WindowFlags before = window.windowFlags();
    Utilidades::SetWindowIgnoreClicks(&window, true);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    Utilidades::SetWindowIgnoreClicks(&window, false);
    EXPECT_EQ(window.windowFlags(), before);
}

TEST(WindowFunctions, SelectAllStopsAt32000Characters)
{
    QLineEdit field;
    field.setMaxLength(40000);
    field.setText(QString(33000, u'x'));
    Utilidades::EditFieldSelectAll(&field);
    EXPECT_EQ(field.selectionStart(), 0);
    EXPECT_EQ(field.selectedText().size(), 32000);
    field.setText(QStringLiteral("cam"));
    Utilidades::EditFieldSelectAll(&field);
    EXPECT_EQ(field.selectedText(), u"cam");
}

TEST(WindowFunctions, GrowTabFixesOrFreesTheSize)
{
    QDialog dialog;
    dialog.resize(300, 200);
    CarbonDeclares::SetWindowGrowTab(&dialog, false);
    EXPECT_EQ(dialog.minimumSize(), QSize(300, 200));
    EXPECT_EQ(dialog.maximumSize(), QSize(300, 200));
    CarbonDeclares::SetWindowGrowTab(&dialog, true);
    EXPECT_EQ(dialog.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_TRUE(dialog.isSizeGripEnabled());
}

TEST(WindowFunctions, TabDataLabelsTheTabByNumberFromOne)
{
    QTabWidget panel;
    for (int i = 0; i < 4; ++i)
        panel.addTab(new QWidget, QString());
    TabUtils::SetTabData(&panel, 1, QStringLiteral("Info"), 1250);
    TabUtils::SetTabData(&panel, 4, QStringLiteral("Password"), 1252);
    TabUtils::SetTabData(&panel, 5, QStringLiteral("None"), 1250); // no fifth tab: nothing happens
    EXPECT_EQ(panel.tabText(0), u"Info");
    EXPECT_EQ(panel.tabText(3), u"Password");
    EXPECT_EQ(panel.tabText(1), QString());
}

TEST(WindowFunctions, FileReferenceOnlyForItemsOnDisk)
{
    EXPECT_FALSE(CarbonDeclares::FolderItemToFSRef(QStringLiteral("/")).isEmpty());
    EXPECT_TRUE(CarbonDeclares::FolderItemToFSRef(QStringLiteral("/no/such/sound.oga")).isEmpty());
}

TEST(WindowFunctions, RevealWithoutAFileManagerServiceOpensTheFolderThatHoldsTheItem)
{
    // No session bus: the file manager cannot be asked to select the item.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    ScriptedDialogs dialogs;
    Utilidades::RevealFileFinder(QStringLiteral("/tmp/Oculora User Cams/Harbour"));
    EXPECT_EQ(dialogs.folders(), QStringList{QStringLiteral("/tmp/Oculora User Cams")});
}

TEST(MovieSupportDialog, TheLinkOpensTheDownloadPageAndContinueCloses)
{
    ScriptedDialogs dialogs;
    bool stillOpenAfterLink = false;
    dialogs.then([&](QDialog &dialog) {
        dialog.show();
        auto *link = dialog.findChild<CURLLinkButton *>(QStringLiteral("Canvas2"));
        link->setUrlOpener(&Runtime::DialogSeam::openUrl);
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(5, link->height() / 2));
        stillOpenAfterLink = dialog.isVisible();
        dialog.findChild<QPushButton *>(QStringLiteral("PushButton1"))->click();
        return dialog.result();
    });
    qtDlog dialog;
    dialog.ShowModal();
    EXPECT_TRUE(stillOpenAfterLink);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialogs.urls(), QStringList{QString::fromLatin1(qtDlog::kDownloadAddress)});
    EXPECT_FALSE(dialog.findChild<QLabel *>(QStringLiteral("Canvas1"))->pixmap().isNull());
}

} // namespace
