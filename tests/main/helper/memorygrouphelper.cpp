// Run by the memory group test inside a control group that limits its memory, on the xcb
// platform, with the addresses of the pictures it is given: the program's windows read
// large pictures once a second while a window's picture is copied, exported, printed and
// shown larger. Its own checks decide its exit code; the kernel killing it for its
// memory is the fault the test looks for.
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>

#include "app/app.h"
#include "app/clipboardpicture.h"
#include "app/scripteddialogs.h"
#include "decodebudget.h"
#include "controls/cpictscroller.h"
#include "fixtures/scriptedserver.h"
#include "shared/realeasyprefs.h"
#include "shared/refreshrate.h"
#include "tearoff/tearoffwin.h"

#include "main/programparts.h"

namespace {

constexpr int kWaitMs = 120000;

// "address width height" for each picture, the first for the commands.
struct Picture
{
    QString address;
    QSize size;
};

QList<Picture> givenPictures()
{
    QList<Picture> pictures;
    for (const QString &line : qEnvironmentVariable("OCULORA_MEMORY_PICTURES").split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u' ');
        if (fields.size() == 3)
            pictures.append({fields[0], QSize(fields[1].toInt(), fields[2].toInt())});
    }
    return pictures;
}

class MemoryGroupRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // As the program's start sets it.
        PictureBytes::DecodeBudget::process().setQtLimitFollows();
        REALEasyPrefs::ResetForTests();
        REALEasyPrefs::InitPrefFile(QStringLiteral("Oculora Prefs."), QStringLiteral("Oculora"));
        m_app.registerApplication();
        m_app.TearOffWebCams = m_folder.path();
    }
    void TearDown() override
    {
        m_app.CloseAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        REALEasyPrefs::ResetForTests();
    }

    TearOffWinBase *tearOff(const QString &name, const QString &address, int rate)
    {
        auto *window = new TearOffWin;
        window->ViewWebCam(
            std::make_shared<CWebCam>(address, 0, name, QStringLiteral("info"), QString(), QString()), {}, rate);
        return window;
    }

    QTemporaryDir m_folder;
    ProgramParts m_parts;
    App m_app{m_parts};
};

// Each command on the picture of each window with commands is done, or the window says
// the picture is too large for it; those whose whole picture fits are all done.
TEST_F(MemoryGroupRun, EveryCommandIsDoneOrToldBesideLargeReads)
{
    const QList<Picture> pictures = givenPictures();
    ASSERT_GE(pictures.size(), 3);
    // The first two for the commands: one the limit has room for, one it may not have.
    QList<TearOffWinBase *> commanded;
    for (int i = 0; i < 2; ++i)
        commanded.append(tearOff(QStringLiteral("Commands %1").arg(i), pictures[i].address, RefreshRate::kStopped));
    for (int i = 2; i < pictures.size(); ++i)
        tearOff(QStringLiteral("Large %1").arg(i), pictures[i].address, RefreshRate::kImmediately);
    for (TearOffWinBase *window : std::as_const(commanded))
        ASSERT_TRUE(Fixtures::waitUntil([&] { return !window->picture().isNull(); }, kWaitMs));

    for (int i = 0; i < 2; ++i) {
        TearOffWinBase *window = commanded[i];
        const QSize full = pictures[i].size;
        const bool mustBeDone = i == 0;
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(full.width()).arg(full.height()).toStdString());
        const auto told = [window](App::PictureCommand command) {
            return window->statusLine() == App::pictureTooLargeText(command);
        };
        const auto run = [&](App::PictureCommand command, const char *item, const std::function<bool()> &done) {
            SCOPED_TRACE(item);
            window->statusText->clear();
            EXPECT_TRUE(window->MenuAction(QLatin1String(item), -1));
            ASSERT_TRUE(Fixtures::waitUntil([&] { return done() || told(command); }, kWaitMs));
            std::printf("%s of %dx%d: %s\n", item, full.width(), full.height(), done() ? "done" : "told");
            std::fflush(stdout);
            if (mustBeDone)
                EXPECT_TRUE(done());
        };

        QGuiApplication::clipboard()->clear();
        run(App::PictureCommand::Copy, "EditCopy", [&] {
            const auto *copied = qobject_cast<const ClipboardPicture *>(QGuiApplication::clipboard()->mimeData());
            // Its PNG made too, which other programs are given.
            return copied && copied->png().size() > 0 && QGuiApplication::clipboard()->image().size() == full;
        });

        ScriptedDialogs dialogs;
        const QString exported = m_folder.filePath(QStringLiteral("export%1.png").arg(i));
        dialogs.answerFileChoosersWith({exported});
        run(App::PictureCommand::Export, "FileExport",
            [&] { return QFileInfo::exists(exported) && QImageReader(exported).size() == full; });

        const QString printed = m_folder.filePath(QStringLiteral("print%1.pdf").arg(i));
        dialogs.then([&](QDialog &dialog) {
            // Accepted as the user does, then onto a file: the machine has no printer.
            dialog.accept();
            QPrinter *printer = static_cast<QPrintDialog &>(dialog).printer();
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(printed);
            return int(QDialog::Accepted);
        });
        run(App::PictureCommand::Print, "FilePrint", [&] {
            return dialogs.seen().contains(QStringLiteral("PrintDialog")) && QFileInfo(printed).size() > 0;
        });

        window->statusText->clear();
        window->imagen->SetFitPicture(false);
        ASSERT_TRUE(Fixtures::waitUntil(
            [&] { return !window->imagen->pictureReadPending() || told(App::PictureCommand::Enlarge); }, kWaitMs));
        const bool larger = window->imagen->currPicture().size() == full;
        std::printf("Larger view of %dx%d: %s\n", full.width(), full.height(), larger ? "done" : "told");
        std::fflush(stdout);
        EXPECT_TRUE(larger || told(App::PictureCommand::Enlarge));
        if (mustBeDone)
            EXPECT_TRUE(larger);
        window->imagen->SetFitPicture(true);
    }
    QGuiApplication::clipboard()->clear();
}

} // namespace
