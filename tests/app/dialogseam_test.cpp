#include <gtest/gtest.h>

#include <QDialog>
#include <QUrl>

#include "runtime/dialogseam.h"
#include "scripteddialogs.h"

namespace {

TEST(DialogSeam, KnowsWhileAModalIsUp)
{
    ScriptedDialogs dialogs;
    bool during = false;
    dialogs.then([&](QDialog &dialog) {
        during = Runtime::DialogSeam::isShowingModal();
        dialog.accept();
        return dialog.result();
    });
    QDialog dialog;
    EXPECT_EQ(Runtime::DialogSeam::showModal(dialog), QDialog::Accepted);
    EXPECT_TRUE(during);
    EXPECT_FALSE(Runtime::DialogSeam::isShowingModal());
}

TEST(DialogSeam, AModalWithoutAnAnswerIsDismissedNotWaitedFor)
{
    ScriptedDialogs dialogs;
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("unexpected"));
    EXPECT_EQ(Runtime::DialogSeam::showModal(dialog), QDialog::Rejected);
    EXPECT_EQ(dialogs.seen(), QStringList{QStringLiteral("unexpected")});
}

TEST(DialogSeam, HandsOnlyWebAndMailAddressesToOtherPrograms)
{
    ScriptedDialogs dialogs;
    EXPECT_TRUE(Runtime::DialogSeam::openUrl(QUrl(QStringLiteral("https://ffmpeg.org/download.html"))));
    EXPECT_TRUE(Runtime::DialogSeam::openUrl(QUrl(QStringLiteral("HTTP://example.org/"))));
    EXPECT_TRUE(Runtime::DialogSeam::openUrl(QUrl(QStringLiteral("mailto:cams@example.org"))));
    EXPECT_FALSE(Runtime::DialogSeam::openUrl(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(Runtime::DialogSeam::openUrl(QUrl(QStringLiteral("javascript:alert(1)"))));
    EXPECT_FALSE(Runtime::DialogSeam::openUrl(QUrl(QStringLiteral("smb://host/share"))));
    EXPECT_EQ(dialogs.urls().size(), 3);
}

} // namespace
