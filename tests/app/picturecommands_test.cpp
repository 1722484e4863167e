/*
 * Tests the page-layout codec and the picture commands: copying to the clipboard, exporting to a
 * file, printing and page setup. The PrintLayout tests check three things: layouts survive a trip
 * through encode and decode, old or damaged settings fall back one key at a time, and
 * centredOrigin does its arithmetic correctly. The PictureCommands fixture builds on MenuFixture
 * and gives each test its own temporary folder; it also runs poppler tools to inspect printed
 * PDFs. A ScriptedDialogs object answers file choosers and modal dialogs and records which dialogs
 * appeared, so each test creates one before it triggers a command.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/printlayout.h"
#include "common/killedwrite.h"
#include "menufixture.h"
#include "scripteddialogs.h"
#include "shared/realeasyprefs.h"

namespace {

// Solid-colour test picture in a 32-bit RGB format, so a pixel's colour reads back as it was
// filled.
QImage picture(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Builds a stored page setting in the form the decoder reads: newline-separated key=value lines,
// Base64-encoded into a Latin-1 string.
QString setting(const QByteArray &lines)
{
    return QString::fromLatin1(lines.toBase64());
}

TEST(PrintLayout, SettingsReadBackAsTheyWereWritten)
{
    // The rows are a named paper with equal margins, a named paper in landscape with no margins,
    // and a custom 400x500-point size matched exactly. The custom size has four different margins,
    // so a swapped side would show.
    const struct {
        const char *name;
        QPageLayout layout;
    } rows[] = {
        {"A4Upright", QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(18, 18, 18, 18))},
        {"LetterLandscape", QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0))},
        {"OwnPaper", QPageLayout(QPageSize(QSizeF(400, 500), QPageSize::Point, QString(), QPageSize::ExactMatch),
                                 QPageLayout::Portrait, QMarginsF(10, 20, 30, 40))},
    };
    for (const auto &row : rows) {
        // Decoding what encode wrote must give an equivalent page size, the same orientation and
        // the same margins in points.
        const QPageLayout back = PrintLayout::decode(PrintLayout::encode(row.layout));
        EXPECT_TRUE(back.pageSize().isEquivalentTo(row.layout.pageSize())) << row.name;
        EXPECT_EQ(back.orientation(), row.layout.orientation()) << row.name;
        EXPECT_EQ(back.margins(QPageLayout::Point), row.layout.margins(QPageLayout::Point)) << row.name;
        // The encoded form must hold no newline, so it stays a single line.
        EXPECT_FALSE(PrintLayout::encode(row.layout).contains(u'\n')) << row.name;
    }
}

TEST(PrintLayout, OlderAndDamagedSettingsFallBackKeyByKey)
{
    // Each row gives a stored setting and the paper and orientation the decoder must settle on. A
    // key that is missing or unreadable falls back to its own default (A4, portrait), while the
    // readable keys still apply.
    const struct {
        const char *name;
        QString setting;
        QPageSize::PageSizeId paper;
        QPageLayout::Orientation orientation;
    } rows[] = {
        // What earlier runs stored: paper and orientation only.
        {"Earlier", setting("PageSize=Letter\nOrientation=Landscape\n"), QPageSize::Letter, QPageLayout::Landscape},
        {"UnknownKeysIgnored", setting("Tray=2\nPageSize=A5\n"), QPageSize::A5, QPageLayout::Portrait},
        {"UnknownPaper", setting("PageSize=Napkin\nOrientation=Landscape\n"), QPageSize::A4, QPageLayout::Landscape},
        {"NotBase64", QStringLiteral("%%%"), QPageSize::A4, QPageLayout::Portrait},
        {"NegativeMargins", setting("PageSize=A4\nMarginsPt=-5,1,1,1\n"), QPageSize::A4, QPageLayout::Portrait},
    };
    // The current default locale is saved here and restored after the loop, so later tests see it
    // unchanged.
    const QLocale before;
    // Decoding runs under a German default locale, whose decimal separator is a comma, the same
    // character that separates the MarginsPt values; the results must not depend on it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const auto &row : rows) {
        const QPageLayout layout = PrintLayout::decode(row.setting);
        EXPECT_EQ(layout.pageSize().id(), row.paper) << row.name;
        EXPECT_EQ(layout.orientation(), row.orientation) << row.name;
        // Margins are never negative after decoding; the NegativeMargins row checks that a stored
        // -5 is not taken over as it stands.
        EXPECT_GE(layout.margins().left(), 0) << row.name;
    }
    // The setting used when nothing is stored decodes to A4 paper.
    EXPECT_EQ(PrintLayout::decode(PrintLayout::defaultSetting()).pageSize().id(), QPageSize::A4);
    QLocale::setDefault(before);
}

TEST(PrintLayout, PicturesAreCentredUnscaled)
{
    // Each row gives the printable surface in points, the picture size in pixels, and the expected
    // top-left when the picture is drawn at one pixel per point. The origin is half the leftover
    // space on each axis: (612-320)/2 = 146 and (792-240)/2 = 276. A picture wider than the page
    // gets a negative origin: (612-1000)/2 = -194. Fractional halves such as 247.15 and 371.45
    // come out as 247 and 371.
    const struct {
        QSizeF surface;
        QSize picture;
        QPoint origin;
    } rows[] = {
        {{612, 792}, {320, 240}, {146, 276}},
        {{612, 792}, {1000, 100}, {-194, 346}}, // wider than the page: cut alike on both sides
        {{612, 792}, {612, 792}, {0, 0}},
        {{595.3, 841.9}, {101, 99}, {247, 371}},
    };
    for (const auto &row : rows)
        EXPECT_EQ(PrintLayout::centredOrigin(row.surface, row.picture), row.origin) << row.picture.width();
}

class PictureCommands : public MenuFixture
{
protected:
    // Full path of a name inside this test's temporary folder, which is removed together with the
    // fixture.
    QString path(const QString &name) const { return m_files.filePath(name); }

    // Runs a poppler tool on the file; its standard output.
    static QByteArray run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.start(program, arguments);
        // Waits up to 30 seconds. A nonzero exit fails the test and shows the tool's error output,
        // but the standard output is still returned so the test can go on.
        EXPECT_TRUE(process.waitForFinished(30000)) << qPrintable(program);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
        return process.readAllStandardOutput();
    }

    QTemporaryDir m_files;
};

TEST_F(PictureCommands, CopyPutsThePictureOnTheClipboard)
{
    // The picture goes to the system clipboard as an image, keeping its size and its pixels.
    App::CopyWebCam(picture({20, 10}, Qt::green));
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(20, 10));
    EXPECT_EQ(QGuiApplication::clipboard()->image().pixelColor(3, 3), QColor(Qt::green));
}

TEST_F(PictureCommands, ExportWritesTheFormatTheNameAsksFor)
{
    // The extension alone picks the format, without regard to case: "shot.JPG" must be written as
    // JPEG.
    const struct {
        const char *file;
        QByteArray format;
    } rows[] = {{"shot.png", "png"}, {"shot.JPG", "jpeg"}, {"shot.bmp", "bmp"}};
    for (const auto &row : rows) {
        // A fresh script for each row, so seen() and choosers() hold only this export's dialogs;
        // the chooser answers with the row's path.
        ScriptedDialogs dialogs;
        dialogs.answerFileChoosersWith({path(QLatin1String(row.file))});
        EXPECT_TRUE(App::ExportWebCam(picture({30, 20}, Qt::red), nullptr, QStringLiteral("Harbour"))) << row.file;
        QImageReader reader(path(QLatin1String(row.file)));
        EXPECT_EQ(reader.format(), row.format) << row.file;
        EXPECT_EQ(reader.read().size(), QSize(30, 20)) << row.file;
        // A successful export shows no message dialog, and the only file chooser it opens is
        // titled Export Picture.
        EXPECT_TRUE(dialogs.seen().isEmpty()) << row.file;
        EXPECT_EQ(dialogs.choosers(), QStringList{"Export Picture"});
    }
}

// The first export proposes the name in the Pictures folder, not where the program was
// started; the next one in the folder the last picture went to.
TEST_F(PictureCommands, ExportStartsInThePicturesFolderThenWhereTheLastWent)
{
    // Clears the remembered export folder, so the first chooser has no earlier folder to propose.
    REALEasyPrefs::DeletePref(QStringLiteral("ExportFolder"));
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    ASSERT_TRUE(QDir().mkpath(pictures));
    ScriptedDialogs dialogs;
    // The first chooser answers first.png in the temporary folder. The second answers an empty
    // path, which the export treats as a cancel, so it returns false.
    dialogs.answerFileChoosersWith({path(QStringLiteral("first.png")), QString()});
    EXPECT_TRUE(App::ExportWebCam(picture({8, 8}, Qt::red), nullptr, QStringLiteral("Harbour")));
    EXPECT_FALSE(App::ExportWebCam(picture({8, 8}, Qt::red), nullptr, QStringLiteral("Harbour")));
    // Both proposals use the base name given as the third argument plus .png: first in the
    // Pictures folder, then in the folder where first.png went.
    EXPECT_EQ(dialogs.chooserFolders(),
              QStringList({QDir(pictures).filePath(QStringLiteral("Harbour.png")), path(QStringLiteral("Harbour.png"))}));
}

TEST_F(PictureCommands, AFailedExportIsToldAndACancelIsSilent)
{
    ScriptedDialogs dialogs;
    // Giving no answer at all acts as a cancel: the export returns false and shows no message.
    dialogs.answerFileChoosersWith({});
    EXPECT_FALSE(App::ExportWebCam(picture({30, 20}, Qt::red)));
    EXPECT_TRUE(dialogs.seen().isEmpty());

    const QString locked = path(QStringLiteral("locked"));
    QDir().mkpath(locked);
    // The owner may only read and enter the folder. Root can still write there, so permissionsHold
    // tells whether that row means anything.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    const bool permissionsHold = !QFileInfo(locked).isWritable(); // not for root
    QDir().mkpath(path(QStringLiteral("a folder")));
    // Four ways the chosen path can fail: a folder without write permission, a folder that does
    // not exist, a path that is itself a folder, and a name with no extension to pick a format
    // from. Each must show the ExportError message and leave no file at the target.
    const struct {
        const char *name;
        QString target;
    } rows[] = {
        {"ReadOnlyFolder", locked + QStringLiteral("/shot.png")},
        {"MissingFolder", path(QStringLiteral("missing/shot.png"))},
        {"AFolderOfThatName", path(QStringLiteral("a folder"))},
        {"NoPictureKind", path(QStringLiteral("shot"))},
    };
    for (const auto &row : rows) {
        // Skips the read-only row when permissions are not enforced for this user.
        if (!permissionsHold && row.target.startsWith(locked))
            continue;
        ScriptedDialogs failing;
        failing.answerFileChoosersWith({row.target});
        EXPECT_FALSE(App::ExportWebCam(picture({30, 20}, Qt::red))) << row.name;
        EXPECT_EQ(failing.seen(), QStringList{"ExportError"}) << row.name;
        EXPECT_FALSE(QFileInfo(row.target).isFile()) << row.name;
    }
    // Gives the write permission back, so QTemporaryDir can delete the folder.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The folder of an export is the user's, where no launch looks for leftovers: an export
// killed where a rename would put its file in place leaves the picture whole and nothing
// beside it.
TEST_F(PictureCommands, AnExportKilledAtItsRenameLeavesNothingBesideThePicture)
{
    const QString folder = path(QStringLiteral("Exports"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + QStringLiteral("/Harbour.png");
    // The export runs inside writeKilledBeforeRename. Afterwards the folder listing must hold only
    // Harbour.png; hidden and system entries are included so that a dot-named leftover would show.
    // That file must also read back as the full 30x20 picture.
    EXPECT_FALSE(writeKilledBeforeRename([&target] {
        ScriptedDialogs dialogs;
        dialogs.answerFileChoosersWith({target});
        (void)App::ExportWebCam(picture({30, 20}, Qt::red), nullptr, QStringLiteral("Harbour"));
    })) << "never renamed";
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"Harbour.png"});
    EXPECT_EQ(QImageReader(target).read().size(), QSize(30, 20));
}

// A picture printed to a PDF file: one page, the picture at its own size, a pixel a
// point, centred on the page.
TEST_F(PictureCommands, PrintingCentresThePictureOnOnePage)
{
    // Letter paper, portrait, no margins: the printable surface is the whole 612x792-point page,
    // so the expected origin matches the centredOrigin row (146, 276).
    m_app->pageSettings = setting("PageSize=Letter\nOrientation=Portrait\nMarginsPt=0,0,0,0\n");
    const QString pdf = path(QStringLiteral("print.pdf"));
    ScriptedDialogs dialogs;
    // The script for the print dialog points the printer at a PDF file in the temporary folder,
    // then accepts the dialog.
    dialogs.then([&](QDialog &dialog) {
        QPrinter *printer = static_cast<QPrintDialog &>(dialog).printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        return int(QDialog::Accepted);
    });
    App::PrintWebCam(picture({320, 240}, Qt::red));
    EXPECT_EQ(dialogs.seen(), QStringList{"PrintDialog"});

    // pdfinfo reports the page count. pdftoppm renders at 72 dpi, so one point becomes one pixel
    // and page.png comes out at 612x792.
    const QByteArray info = run(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains("Pages:           1")) << info.constData();
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), pdf, path(QStringLiteral("page"))});
    const QImage page(path(QStringLiteral("page.png")));
    ASSERT_EQ(page.size(), QSize(612, 792));
    // Bounding box of strongly red pixels, built by uniting one-pixel rectangles; the thresholds
    // and the 2-pixel tolerances below allow for soft edges from rendering.
    QRect red;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                red |= QRect(x, y, 1, 1);
        }
    }
    EXPECT_LE((red.topLeft() - QPoint(146, 276)).manhattanLength(), 2) << red.x() << "," << red.y();
    EXPECT_LE(std::abs(red.width() - 320) + std::abs(red.height() - 240), 2);
}

TEST_F(PictureCommands, PrintingWithoutAPictureOrCancelledPrintsNothing)
{
    ScriptedDialogs dialogs;
    // An empty picture stops the print before any dialog opens.
    App::PrintWebCam(QImage());
    EXPECT_TRUE(dialogs.seen().isEmpty());
    App::PrintWebCam(picture({10, 10}, Qt::red)); // rejected by the script
    EXPECT_EQ(dialogs.seen(), QStringList{"PrintDialog"});
}

// A confirmed page setup reaches the next print and the preferences at quit; a
// cancelled one leaves the kept setting byte for byte.
TEST_F(PictureCommands, PageSetupIsKeptAcrossARelaunchAndCancelChangesNothing)
{
    // Starts from a fresh preference file, so the NewPageSettings value read at the end can only
    // come from this test's quit.
    REALEasyPrefs::ResetForTests();
    REALEasyPrefs::InitPrefFile(QStringLiteral("Oculora Prefs."), QStringLiteral("Oculora"));
    m_app->pageSettings = PrintLayout::defaultSetting();
    const QString before = m_app->pageSettings;
    // Changes the orientation inside the page setup dialog; only the result the script returns
    // decides whether the change is kept.
    const auto turnLandscape = [](QDialog &dialog) {
        static_cast<QPageSetupDialog &>(dialog).printer()->setPageOrientation(QPageLayout::Landscape);
    };
    {
        ScriptedDialogs dialogs;
        dialogs.then([&](QDialog &dialog) {
            turnLandscape(dialog);
            return int(QDialog::Rejected);
        });
        // choose triggers the FilePageSetup menu item through MenuFixture. A rejected dialog must
        // leave the stored string unchanged.
        choose("FilePageSetup");
        EXPECT_EQ(dialogs.seen(), QStringList{"PageSetupDialog"});
        EXPECT_EQ(m_app->pageSettings, before);
    }
    {
        ScriptedDialogs dialogs;
        dialogs.then([&](QDialog &dialog) {
            turnLandscape(dialog);
            return int(QDialog::Accepted);
        });
        choose("FilePageSetup");
        EXPECT_EQ(PrintLayout::decode(m_app->pageSettings).orientation(), QPageLayout::Landscape);
    }
    // Starts as portrait, so the check fails if the print dialog never opens or its printer does
    // not carry the landscape setting.
    QPageLayout::Orientation printed = QPageLayout::Portrait;
    {
        ScriptedDialogs dialogs;
        dialogs.then([&](QDialog &dialog) {
            printed = static_cast<QPrintDialog &>(dialog).printer()->pageLayout().orientation();
            return int(QDialog::Rejected);
        });
        App::PrintWebCam(picture({10, 10}, Qt::red));
    }
    EXPECT_EQ(printed, QPageLayout::Landscape);

    const QString kept = m_app->pageSettings;
    // Close writes the setting out. The preference file is then reopened to read the value back,
    // and reset again so later tests start clean.
    m_app->Close();
    REALEasyPrefs::ResetForTests();
    REALEasyPrefs::InitPrefFile(QStringLiteral("Oculora Prefs."), QStringLiteral("Oculora"));
    EXPECT_EQ(REALEasyPrefs::GetPrefString(QStringLiteral("NewPageSettings"), QString()), kept);
    REALEasyPrefs::ResetForTests();
}

} // namespace
