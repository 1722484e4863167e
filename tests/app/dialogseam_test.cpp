#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <ostream>

#include <QColorDialog>
#include <QEventLoop>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QUrl>

#include "app/alerta.h"
#include "modalrun.h"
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

using ModalRun::modalIs;

// Each kind of modal loop, put up for real with no script.
class EndingModalLoops : public ::testing::TestWithParam<ModalRun::Kind>
{};

// The quit's first step: the loop ends as cancelled, one asked for before the code
// after it has unwound is refused as cancelled without showing, and what follows the
// ending runs once, from the event loop, after that code.
TEST_P(EndingModalLoops, EndsTheLoopAsCancelledAndGoesOnOnceItHasReturned)
{
    const ModalRun::Kind &kind = GetParam();
    QStringList steps;
    bool cancelled = false;
    bool refusedMeanwhile = false;
    const int code = ModalRun::run(
        [&] {
            cancelled = kind.runCancelled();
            steps << QStringLiteral("returned");
            QDialog another;
            refusedMeanwhile = Runtime::DialogSeam::showModal(another) == QDialog::Rejected && !another.isVisible()
                               && Runtime::DialogSeam::getOpenFileName(nullptr, QStringLiteral("Open")).isEmpty();
        },
        kind.up,
        [&] {
            const bool ending = Runtime::DialogSeam::endModalLoops([&] {
                steps << QStringLiteral("then");
                QCoreApplication::exit(0);
            });
            EXPECT_TRUE(ending);
            EXPECT_TRUE(Runtime::DialogSeam::isEndingModalLoops());
        });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(refusedMeanwhile);
    EXPECT_EQ(steps, (QStringList{"returned", "then"}));
    EXPECT_FALSE(Runtime::DialogSeam::isEndingModalLoops());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EndingModalLoops,
    ::testing::Values(
        ModalRun::Kind{"Dialog",
                 [] {
                     QDialog dialog;
                     return Runtime::DialogSeam::showModal(dialog) == QDialog::Rejected;
                 },
                 ModalRun::modalUp},
        // An alert closes only by its buttons; a quit ends it all the same, with no button's reply.
        ModalRun::Kind{"Alert",
                 [] {
                     Alerta alert;
                     return alert.showQuestion(Alerta::Note, QStringLiteral("Delete?"), QStringLiteral("Cancel"),
                                               QStringLiteral("Delete"), QString())
                            == 0;
                 },
                 modalIs<Alerta>},
        ModalRun::Kind{"OpenChooser",
                 [] { return Runtime::DialogSeam::getOpenFileName(nullptr, QStringLiteral("Open")).isEmpty(); },
                 modalIs<QFileDialog>},
        ModalRun::Kind{"SaveChooser",
                 [] { return Runtime::DialogSeam::getSaveFileName(nullptr, QStringLiteral("Save")).isEmpty(); },
                 modalIs<QFileDialog>},
        ModalRun::Kind{"FolderChooser",
                 [] { return Runtime::DialogSeam::getExistingDirectory(nullptr, QStringLiteral("Folder")).isEmpty(); },
                 modalIs<QFileDialog>},
        ModalRun::Kind{"ColourPicker",
                 [] { return !Runtime::DialogSeam::getColor(Qt::red, nullptr, QStringLiteral("Colour")).isValid(); },
                 modalIs<QColorDialog>},
        ModalRun::Kind{"PopUpMenu",
                 [] {
                     QMenu menu;
                     menu.addAction(QStringLiteral("One"));
                     return Runtime::DialogSeam::execMenu(menu, QPoint(20, 20)) == nullptr;
                 },
                 [] { return QApplication::activePopupWidget() != nullptr; }},
        ModalRun::Kind{"EventLoop",
                 [] {
                     QEventLoop loop;
                     return Runtime::DialogSeam::execLoop(loop) == 0;
                 },
                 &Runtime::DialogSeam::isInNestedLoop}),
    ModalRun::kindName);

TEST(DialogSeam, NestedLoopsEndInnermostFirstAndTheQuitFollowsOnce)
{
    QStringList steps;
    int thenRuns = 0;
    const int code = ModalRun::run(
        [&] {
            QDialog outer;
            QTimer::singleShot(0, &outer, [&] {
                Alerta inner(&outer);
                inner.showStop(QStringLiteral("Inner"));
                steps << QStringLiteral("inner returned");
            });
            Runtime::DialogSeam::showModal(outer);
            steps << QStringLiteral("outer returned");
        },
        modalIs<Alerta>,
        [&] {
            Runtime::DialogSeam::endModalLoops([&] {
                ++thenRuns;
                steps << QStringLiteral("then");
                QCoreApplication::exit(0);
            });
        });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(thenRuns, 1);
    EXPECT_EQ(steps, (QStringList{"inner returned", "outer returned", "then"}));
}

TEST(DialogSeam, WithNoLoopRunningNothingIsEndedOrScheduled)
{
    bool ran = false;
    EXPECT_FALSE(Runtime::DialogSeam::endModalLoops([&] { ran = true; }));
    EXPECT_FALSE(Runtime::DialogSeam::isEndingModalLoops());
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    // A modal asked for afterwards is shown as usual.
    ScriptedDialogs dialogs;
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("later"));
    Runtime::DialogSeam::showModal(dialog);
    EXPECT_EQ(dialogs.seen(), QStringList{QStringLiteral("later")});
}

} // namespace

// A dialog closed by the user gives the keyboard to a window of the program on screen when
// its own window is not there (minimized with it): the next key the user types still
// reaches the program. With its window on screen, that window takes it back as ever; a
// dialog without a parent gives it back to the window that had it as the dialog opened,
// not to whichever other window of the program comes first. Each of the seven windows has
// the keyboard in turn as a parentless dialog opens: whichever the first would be, the
// others show it.
TEST(DialogSeam, AClosedDialogLeavesTheKeyboardWithAWindowOnScreen)
{
    constexpr int kWindows = 7;
    const struct
    {
        const char *name;
        bool parentMinimized;
        bool parentless; // the window stays on screen and has the keyboard, as no parent
    } rows[] = {
        {"its window minimized", true, false},
        {"its window on screen", false, false},
        {"no parent, opened from a window on screen", false, true},
    };
    for (const auto &row : rows) {
        for (int turn = 0; turn < (row.parentless ? kWindows : 1); ++turn) {
            SCOPED_TRACE(row.name);
            SCOPED_TRACE(turn);
            // Other windows on screen, any of which could take the keyboard.
            std::array<QWidget, kWindows> windows;
            for (QWidget &window : windows) {
                window.setWindowTitle(QStringLiteral("other"));
                window.show();
            }
            QWidget &parent = windows.at(turn);
            parent.setWindowTitle(QStringLiteral("parent"));
            parent.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));
            if (row.parentMinimized) {
                parent.showMinimized();
                ASSERT_TRUE(QTest::qWaitFor([&] { return parent.isMinimized(); }));
            }
            QDialog dialog(row.parentless ? nullptr : &parent);
            QTimer::singleShot(0, &dialog, [&] {
                dialog.activateWindow();
                QTest::qWaitFor([&] { return QApplication::activeWindow() == &dialog; });
                dialog.reject();
            });
            EXPECT_EQ(Runtime::DialogSeam::showModal(dialog), QDialog::Rejected);
            const auto expected = [&](const QWidget *active) {
                if (!row.parentMinimized)
                    return active == &parent;
                return active != &parent && std::any_of(windows.cbegin(), windows.cend(),
                                                        [active](const QWidget &other) { return active == &other; });
            };
            EXPECT_TRUE(QTest::qWaitFor([&] { return expected(QApplication::activeWindow()); }))
                << (QApplication::activeWindow() ? qPrintable(QApplication::activeWindow()->windowTitle()) : "none");
        }
    }
}
