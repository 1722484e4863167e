#include <gtest/gtest.h>

#include <functional>

#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QStandardPaths>
#include <QFile>
#include <QKeyCombination>
#include <QFontInfo>
#include <QLabel>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include "controls/cpicturebutton.h"
#include "controls/macfont.h"
#include "runtime/dialogseam.h"
#include "shared/realeasyprefs.h"
#include "tearoff_tools/movsettingsdlog.h"
#include "common/accessibletree.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// Plays the user: each modal run is answered by the next step, each save chooser by the
// next path (empty: cancelled).
class User final : public Runtime::DialogScript
{
public:
    User() : m_scope(this) {}
    std::function<int(QDialog &)> onModal;
    QStringList savePaths;
    QStringList modalsSeen;
    QStringList offered; // the names the save chooser proposed

    int answerModal(QDialog &dialog) override
    {
        modalsSeen.append(dialog.objectName());
        if (dialog.objectName() == QLatin1String("Alerta")) {
            dialog.accept();
            return QDialog::Accepted;
        }
        if (onModal)
            return onModal(dialog);
        dialog.reject();
        return QDialog::Rejected;
    }
    QString answerFileChooser(const QString &, const QString &folder, bool) override
    {
        offered.append(folder);
        return savePaths.isEmpty() ? QString() : savePaths.takeFirst();
    }

private:
    Runtime::ScopedDialogScript m_scope;
};

template <typename T> T *child(QDialog &dialog, const char *name)
{
    return dialog.findChild<T *>(QLatin1String(name));
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class MovSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }

    QTemporaryDir m_dir;
    User m_user;
};

// The slider's text and the two buttons at its ends, by value.
TEST_F(MovSettingsTest, SliderTextsAndButtons)
{
    struct Case {
        int value;
        const char *text;
        bool slowerEnabled; // the left button, captioned "Slower"
        bool fasterEnabled; // the right one, captioned "Faster"
    };
    const Case cases[] = {
        {1, "1 Frame will be 1 Movie Second", false, true},
        {2, "2 Frames will be 1 Movie Second", true, true},
        {30, "30 Frames will be 1 Movie Second", true, false},
    };
    m_user.onModal = [&](QDialog &dialog) {
        auto *slider = child<QSlider>(dialog, "lapseSlider");
        EXPECT_EQ(slider->minimum(), 1);
        EXPECT_EQ(slider->maximum(), 30);
        EXPECT_EQ(slider->value(), 1);
        auto *left = child<CPictureButton>(dialog, "fasterBut");
        auto *right = child<CPictureButton>(dialog, "slowerBut");
        EXPECT_EQ(left->Text, QStringLiteral("Slower"));
        EXPECT_EQ(right->Text, QStringLiteral("Faster"));
        for (const Case &c : cases) {
            slider->setValue(c.value);
            auto *lapse = child<QLabel>(dialog, "lapseField");
            EXPECT_EQ(lapse->text(), QLatin1String(c.text)) << c.value;
            // Drawn whole at any screen resolution.
            EXPECT_LE(QFontMetrics(lapse->font()).horizontalAdvance(lapse->text()), lapse->width()) << c.value;
            EXPECT_EQ(left->isEnabled(), c.slowerEnabled) << c.value;
            EXPECT_EQ(right->isEnabled(), c.fasterEnabled) << c.value;
        }
        auto *compress = child<QPushButton>(dialog, "compressBut");
        EXPECT_LT(QFontMetrics(compress->font()).horizontalAdvance(compress->text()), compress->width() - 8);
        // The buttons step the slider by one.
        auto &dlog = static_cast<movSettingsDlog &>(dialog);
        slider->setValue(5);
        EXPECT_FALSE(dlog.fasterBut_MouseUp());
        EXPECT_EQ(slider->value(), 4);
        dlog.slowerBut_MouseUp();
        dlog.slowerBut_MouseUp();
        EXPECT_EQ(slider->value(), 6);
        dlog.cancelBut_Action();
        return QDialog::Rejected;
    };
    movSettingsDlog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Movie Settings"));
    EXPECT_EQ(dialog.SetMovSettings(QStringLiteral("Cam"), 64, 48), nullptr);
}

// Neither Start nor Return nor Escape ends the dialog before a file is chosen.
TEST_F(MovSettingsTest, StartIsRefusedBeforeAFile)
{
    m_user.onModal = [&](QDialog &dialog) {
        auto *start = child<QPushButton>(dialog, "startBut");
        EXPECT_FALSE(start->isEnabled());
        EXPECT_TRUE(start->isDefault());
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Return);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), 0);
        static_cast<movSettingsDlog &>(dialog).cancelBut_Action();
        return dialog.result();
    };
    movSettingsDlog dialog;
    EXPECT_EQ(dialog.SetMovSettings(QStringLiteral("Cam"), 64, 48), nullptr);
}

// Only Start and Cancel end the dialog: Escape and Close Window leave it open with the
// movie file it made, which Start then hands over.
TEST_F(MovSettingsTest, EscapeAndCloseWindowLeaveItOpen)
{
    const struct
    {
        const char *name;
        QKeyCombination key;
    } rows[] = {
        {"Escape", QKeyCombination(Qt::Key_Escape)},
        {"CtrlW", QKeyCombination(Qt::ControlModifier, Qt::Key_W)},
    };
    for (const auto &row : rows) {
        QFile::remove(path("cam.mov"));
        m_user.savePaths = {path("cam.mov")};
        m_user.onModal = [&](QDialog &dialog) {
            static_cast<movSettingsDlog &>(dialog).FileBut_Action();
            dialog.show();
            QTest::keyClick(child<QPlainTextEdit>(dialog, "filePath"), row.key.key(), row.key.keyboardModifiers());
            QTest::keyClick(&dialog, row.key.key(), row.key.keyboardModifiers());
            QCoreApplication::processEvents(); // a menu item runs once its key has its answer
            EXPECT_TRUE(dialog.isVisible()) << row.name;
            EXPECT_EQ(dialog.result(), 0) << row.name;
            EXPECT_TRUE(QFile::exists(path("cam.mov"))) << row.name;
            EXPECT_EQ(child<QPlainTextEdit>(dialog, "filePath")->toPlainText(), path("cam.mov")) << row.name;
            child<QPushButton>(dialog, "startBut")->click();
            return dialog.result();
        };
        movSettingsDlog dialog;
        EXPECT_NE(dialog.SetMovSettings(QStringLiteral("Cam"), 64, 48), nullptr) << row.name;
        EXPECT_TRUE(QFile::exists(path("cam.mov"))) << row.name;
    }
}

// Each group's title marks a letter that takes the focus to the control it frames, and
// Cancel marks one too: with Escape no way out, Alt and its letter is the keys' Cancel.
TEST_F(MovSettingsTest, AltAndAGroupsLetterReachItsControlAndAltAndCancelsLetterCancels)
{
    const struct
    {
        const char *name;
        Qt::Key key;
        const char *control;
    } rows[] = {
        {"TimeScale", Qt::Key_I, "lapseSlider"},
        {"MovieFile", Qt::Key_M, "filePath"},
        {"CompressionSettings", Qt::Key_P, "compressBut"},
    };
    m_user.savePaths = {path("cam.mov")};
    bool cancelled = false;
    m_user.onModal = [&](QDialog &dialog) {
        static_cast<movSettingsDlog &>(dialog).FileBut_Action();
        dialog.show();
        dialog.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        child<QPushButton>(dialog, "startBut")->setFocus();
        for (const auto &row : rows) {
            SCOPED_TRACE(row.name);
            auto *control = child<QWidget>(dialog, row.control);
            EXPECT_TRUE(control && control->isEnabled());
            QTest::keyClick(&dialog, row.key, Qt::AltModifier);
            EXPECT_EQ(dialog.focusWidget(), control);
        }
        QTest::keyClick(&dialog, Qt::Key_A, Qt::AltModifier);
        // A button's letter clicks it as a click is seen: pressed, then let go.
        cancelled = QTest::qWaitFor([&dialog] { return !dialog.isVisible(); }, 10000)
                    && dialog.result() == QDialog::Rejected;
        if (!cancelled)
            static_cast<movSettingsDlog &>(dialog).cancelBut_Action();
        return dialog.result();
    };
    movSettingsDlog dialog;
    EXPECT_EQ(dialog.SetMovSettings(QStringLiteral("Cam"), 64, 48), nullptr);
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(QFile::exists(path("cam.mov"))) << "Cancel leaves no file it made";
}

// Cancel and Start are in the system font at 12 points, larger than the dialog's Geneva 9,
// made only as small as their place needs.
TEST_F(MovSettingsTest, TheButtonsAreInTheSystemFontAt12Points)
{
    const QFont system12 = MacFont::font(QStringLiteral("System"), 12);
    const QFont geneva9 = MacFont::font(QStringLiteral("Geneva"), 9);
    for (const bool compact : {false, true}) {
        movSettingsDlog dialog(nullptr, compact);
        for (const char *name : {"cancelBut", "startBut"}) {
            auto *button = child<QPushButton>(dialog, name);
            QPushButton fresh(button->text());
            fresh.setGeometry(button->geometry());
            fresh.setFont(system12);
            MacFont::fitText(fresh);
            EXPECT_EQ(button->font(), fresh.font()) << name;
            EXPECT_EQ(button->font().family(), system12.family()) << name;
            EXPECT_GT(QFontInfo(button->font()).pixelSize(), QFontInfo(geneva9).pixelSize()) << name;
        }
    }
}

// Select… makes the file; a second Select… deletes the first; Cancel leaves none; a file
// chosen for replacing is untouched by Cancel.
TEST_F(MovSettingsTest, FilesTheDialogMakesGoOnCancelAndAReplacedOneSurvives)
{
    REALEasyPrefs::DeletePref(QStringLiteral("MovieFolder"));
    QFile existing(path("old.mov"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("precious");
    existing.close();

    m_user.savePaths = {path("first.mov"), path("second.mov"), path("old.mov")};
    m_user.onModal = [&](QDialog &dialog) {
        auto &dlog = static_cast<movSettingsDlog &>(dialog);
        dlog.FileBut_Action();
        EXPECT_TRUE(QFile::exists(path("first.mov")));
        EXPECT_TRUE(child<QPushButton>(dialog, "startBut")->isEnabled());
        EXPECT_TRUE(child<QPushButton>(dialog, "compressBut")->isEnabled());
        EXPECT_EQ(child<QPlainTextEdit>(dialog, "filePath")->toPlainText(), path("first.mov"));
        dlog.FileBut_Action();
        EXPECT_FALSE(QFile::exists(path("first.mov")));
        EXPECT_TRUE(QFile::exists(path("second.mov")));
        dlog.FileBut_Action();
        EXPECT_FALSE(QFile::exists(path("second.mov")));
        // A cancelled chooser leaves no file and Start disabled.
        dlog.FileBut_Action();
        EXPECT_FALSE(child<QPushButton>(dialog, "startBut")->isEnabled());
        EXPECT_TRUE(child<QPlainTextEdit>(dialog, "filePath")->toPlainText().isEmpty());
        dlog.cancelBut_Action();
        return dialog.result();
    };
    {
        movSettingsDlog dialog;
        EXPECT_EQ(dialog.SetMovSettings(QStringLiteral("Cam"), 64, 48), nullptr);
    }
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.mov")});
    EXPECT_EQ(readAll(path("old.mov")), QByteArray("precious"));
    // The first chooser proposes the name in the user's movies folder, or at home without
    // one, never in the folder the program was started from; the next where the last went.
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    const QString home = QFileInfo(movies).isDir() ? movies : QDir::homePath();
    ASSERT_GE(m_user.offered.size(), 2);
    EXPECT_EQ(m_user.offered.at(0), QDir(home).filePath(QStringLiteral("Cam.mov")));
    EXPECT_EQ(m_user.offered.at(1), path("Cam.mov"));

    // Chosen for replacing, then Cancel: still the old file.
    m_user.savePaths = {path("old.mov")};
    m_user.onModal = [&](QDialog &dialog) {
        auto &dlog = static_cast<movSettingsDlog &>(dialog);
        dlog.FileBut_Action();
        dlog.cancelBut_Action();
        return dialog.result();
    };
    movSettingsDlog again;
    EXPECT_EQ(again.SetMovSettings(QStringLiteral("Cam"), 64, 48), nullptr);
    EXPECT_EQ(readAll(path("old.mov")), QByteArray("precious"));
}

// A path longer than the box shows from its first "/" on, wrapped, never scrolled past.
TEST_F(MovSettingsTest, TheFileBoxShowsThePathFromItsStart)
{
    const QString deep = path("a folder with a rather long name/and another one below it");
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString chosen = deep + QStringLiteral("/Harbour Webcam of Port Louis.mov");
    m_user.savePaths = {chosen};
    m_user.onModal = [&](QDialog &dialog) {
        auto &dlog = static_cast<movSettingsDlog &>(dialog);
        dialog.show();
        dlog.FileBut_Action();
        auto *box = child<QPlainTextEdit>(dialog, "filePath");
        EXPECT_EQ(box->toPlainText(), chosen);
        QTextCursor first(box->document());
        first.movePosition(QTextCursor::Start);
        const QRect at = box->cursorRect(first);
        EXPECT_TRUE(box->viewport()->rect().contains(at.center())) << at.x() << "," << at.y();
        EXPECT_LT(at.left(), box->fontMetrics().horizontalAdvance(u'/'));
        dlog.cancelBut_Action();
        return dialog.result();
    };
    movSettingsDlog dialog;
    EXPECT_EQ(dialog.SetMovSettings(QStringLiteral("Cam"), 64, 48), nullptr);
}

// Start hands back a recording at the chosen time scale, with the chosen codec.
TEST_F(MovSettingsTest, StartHandsBackTheRecordingAtTheChosenTimeScale)
{
    if (MovieWriter::availableCodecs().isEmpty())
        GTEST_SKIP() << "no movie encoder";
    m_user.savePaths = {path("rec.mov")};
    m_user.onModal = [&](QDialog &dialog) {
        auto &dlog = static_cast<movSettingsDlog &>(dialog);
        // A time scale set before the file is chosen counts too.
        child<QSlider>(dialog, "lapseSlider")->setValue(4);
        dlog.FileBut_Action();
        dlog.setCompression(MovieWriter::availableCodecs().last(), 80);
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Return);
        return dialog.result();
    };
    movSettingsDlog dialog;
    std::unique_ptr<MovieWriter> movie = dialog.SetMovSettings(QStringLiteral("Cam"), 64, 48);
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(movie->isOpen());
    EXPECT_EQ(movie->fileName(), path("rec.mov"));
    EXPECT_EQ(movie->trackSize(), QSize(64, 48));
    QImage frame(64, 48, QImage::Format_RGB32);
    frame.fill(Qt::red);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(movie->append(frame));
    EXPECT_TRUE(movie->finish());

    AVFormatContext *format = nullptr;
    ASSERT_EQ(avformat_open_input(&format, QFile::encodeName(path("rec.mov")).constData(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
    const AVStream *stream = format->streams[0];
    EXPECT_NEAR(double(stream->duration) * av_q2d(stream->time_base), 2.0, 0.01); // 8 frames at 4 a second
    avformat_close_input(&format);
}

// A movie that cannot be made is told, leaves no file and Start disabled.
TEST_F(MovSettingsTest, AMovieThatCannotBeMadeIsTold)
{
    const QString chosen[] = {path("missing/folder/rec.mov"), m_dir.filePath(QString(300, u'x') + u".mov")};
    for (const QString &file : chosen) {
        m_user.modalsSeen.clear();
        m_user.savePaths = {file};
        m_user.onModal = [&](QDialog &dialog) {
            static_cast<movSettingsDlog &>(dialog).FileBut_Action();
            EXPECT_FALSE(child<QPushButton>(dialog, "startBut")->isEnabled());
            static_cast<movSettingsDlog &>(dialog).cancelBut_Action();
            return dialog.result();
        };
        movSettingsDlog dialog;
        EXPECT_EQ(dialog.SetMovSettings(QStringLiteral("Cam"), 64, 48), nullptr) << file.size();
        EXPECT_TRUE(m_user.modalsSeen.contains(QStringLiteral("Alerta"))) << file.size();
        EXPECT_TRUE(QDir(m_dir.path()).isEmpty()) << file.size();
    }
}

TEST(MovSettingsName, ProposedFileNames)
{
    const struct {
        const char *title;
        const char *proposed;
    } cases[] = {
        {"Harbour", "Harbour.mov"},
        {"Harbour.mov", "Harbour.mov"},
        {"North/South", "North-South.mov"},
        {"..", "Movie.mov"},
        {".hidden", "hidden.mov"},
        {"tab\there", "tab-here.mov"},
        {"127.0.0.1:8080/cam.jpg", "127.0.0.1:8080-cam.jpg.mov"},
        {"Clip.QT", "Clip.QT"},
        {"Night.moov", "Night.moov"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(movSettingsDlog::proposedFileName(QString::fromUtf8(c.title)), QString::fromUtf8(c.proposed)) << c.title;
    EXPECT_LE(movSettingsDlog::proposedFileName(QString(300, u'é')).toUtf8().size(), 255);
    // Cut between characters, never inside one.
    EXPECT_EQ(movSettingsDlog::proposedFileName(QString(249, u'a') + QStringLiteral("\U0001F600")),
              QString(249, u'a') + QStringLiteral(".mov"));
}

// The frame-rate slider, the movie's file and the panels are read by what they set.
TEST_F(MovSettingsTest, AScreenReaderReadsEveryControlByName)
{
    QStringList nameless{QStringLiteral("not read")};
    QStringList misread;
    m_user.onModal = [&](QDialog &dialog) {
        nameless = AccessibleTree::nameless(&dialog);
        misread = AccessibleTree::misread({
            {"slider", child<QSlider>(dialog, "lapseSlider"), QAccessible::Slider,
             QStringLiteral("Time Scale (Frames/Second)")},
            {"file", child<QPlainTextEdit>(dialog, "filePath"), QAccessible::EditableText, QStringLiteral("Movie File")},
            {"rate panel", child<QGroupBox>(dialog, "GroupBox1"), QAccessible::Grouping,
             QStringLiteral("Time Scale (Frames/Second)")},
            {"file panel", child<QGroupBox>(dialog, "GroupBox3"), QAccessible::Grouping, QStringLiteral("Movie File")},
            {"compression panel", child<QGroupBox>(dialog, "GroupBox2"), QAccessible::Grouping,
             QStringLiteral("Compression Settings")},
        });
        return QDialog::Rejected;
    };
    movSettingsDlog dialog;
    EXPECT_EQ(dialog.SetMovSettings(QStringLiteral("Cam"), 64, 48), nullptr);
    EXPECT_EQ(nameless, QStringList());
    EXPECT_EQ(misread, QStringList());
}

// The compression settings' controls are read by their labels, not by the row shown.
TEST(CompressionDlog, AScreenReaderReadsEveryControlByName)
{
    CompressionDlog dialog{MovieWriter::Settings{}};
    EXPECT_EQ(AccessibleTree::nameless(&dialog), QStringList());
    EXPECT_EQ(AccessibleTree::misread({
                  {"compressor", dialog.findChild<QComboBox *>(QStringLiteral("codecMenu")), QAccessible::ComboBox,
                   QStringLiteral("Compressor")},
                  {"quality", dialog.findChild<QSlider *>(QStringLiteral("qualitySlider")), QAccessible::Slider,
                   QStringLiteral("Quality:")},
              }),
              QStringList());
}

} // namespace
