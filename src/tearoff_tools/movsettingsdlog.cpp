#include "tearoff_tools/movsettingsdlog.h"

#include <algorithm>

#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>

#include "app/alerta.h"
#include "controls/controlresources.h"
#include "controls/cpicturebutton.h"
#include "controls/labelledcombobox.h"
#include "controls/macfont.h"
#include "runtime/dialogseam.h"
#include "shared/chooserfolder.h"
#include "shared/textcharacters.h"

namespace {

// Smaller than this, a path would be hard to read: the box scrolls instead.
constexpr int kSmallestPathPixels = 8;

const QString kGroupIndent = QStringLiteral("       ");

QLabel *iconArea(QWidget *parent, const QRect &bounds, int colorIcon, const char *name)
{
    auto *area = new QLabel(parent);
    area->setObjectName(QLatin1String(name));
    area->setGeometry(bounds);
    const QImage icon = ControlResources::colorIcon(colorIcon);
    if (!icon.isNull())
        area->setPixmap(QPixmap::fromImage(icon.scaled(bounds.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    return area;
}

// A group's title frames controls that stand beside it in the dialog, not inside it:
// the title's marked letter takes the focus to the control it names.
class GroupLetter final : public QObject
{
public:
    GroupLetter(QGroupBox *group, QWidget *control) : QObject(group), m_control(control)
    {
        group->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The group's one shortcut is its title's letter.
        if (event->type() != QEvent::Shortcut)
            return false;
        if (m_control && m_control->isEnabled())
            m_control->setFocus(Qt::ShortcutFocusReason);
        return true;
    }

private:
    QPointer<QWidget> m_control;
};

QString lapseText(int value)
{
    return QString::number(value)
         + (value > 1 ? QStringLiteral(" Frames will be 1 Movie Second") : QStringLiteral(" Frame will be 1 Movie Second"));
}

} // namespace

movSettingsDlog::movSettingsDlog(QWidget *parent, bool compact) : QDialog(parent)
{
    setObjectName(compact ? QStringLiteral("movSettingsDlog9") : QStringLiteral("movSettingsDlog"));
    setWindowTitle(tr("Movie Settings"));
    setFixedSize(295, 285);
    // The sheet belongs to its torn-off window; the older systems' dialog stops the program.
    setWindowModality(parent && !compact ? Qt::WindowModal : Qt::ApplicationModal);
    setWindowFlag(Qt::WindowCloseButtonHint, false);

    const QFont geneva = MacFont::font(QStringLiteral("Geneva"), 9);
    const QFont system = MacFont::font(QStringLiteral("System"), 12);

    // Each title leaves room at its start for the group's picture; a screen reader reads
    // the title alone.
    const auto group = [this, &geneva](const QString &title, const char *name, const QRect &bounds) {
        auto *box = new QGroupBox(kGroupIndent + title, this);
        box->setObjectName(QLatin1String(name));
        box->setAccessibleName(QString(title).remove(u'&'));
        box->setGeometry(bounds);
        box->setFont(geneva);
        return box;
    };
    QGroupBox *lapseGroup = group(tr("T&ime Scale (Frames/Second)"), "GroupBox1", QRect(6, 5, 283, 84));
    QGroupBox *fileGroup = group(tr("&Movie File"), "GroupBox3", QRect(6, 101, 283, 72));
    QGroupBox *compressGroup = group(tr("Com&pression Settings"), "GroupBox2", QRect(6, 187, 283, 57));

    // Each group's picture is named as its group.
    iconArea(this, QRect(19, 5, 12, 12), 135, "Canvas1")->setAccessibleName(tr("Time Scale (Frames/Second)"));
    iconArea(this, QRect(19, 100, 16, 16), 138, "Canvas2")->setAccessibleName(tr("Movie File"));
    iconArea(this, QRect(20, 186, 14, 14), 139, "Canvas3")->setAccessibleName(tr("Compression Settings"));

    // Controls are placed in window coordinates, as the group boxes only frame them.
    m_lapseField = new QLabel(lapseText(1), this);
    m_lapseField->setObjectName(QStringLiteral("lapseField"));
    m_lapseField->setGeometry(55, 33, 183, 16);
    // The widest of the texts fits (the layout was drawn for 72 dpi).
    m_lapseField->setFont(MacFont::fitted(geneva, {lapseText(30)}, 183));
    m_lapseField->setAlignment(Qt::AlignCenter);

    m_lapseSlider = new QSlider(Qt::Horizontal, this);
    m_lapseSlider->setObjectName(QStringLiteral("lapseSlider"));
    m_lapseSlider->setAccessibleName(tr("Time Scale (Frames/Second)"));
    m_lapseSlider->setGeometry(55, 54, 183, 16);
    m_lapseSlider->setMinimum(1);
    m_lapseSlider->setSingleStep(1);
    m_lapseSlider->setPageStep(10);

    // The left button lowers the rate (the movie plays slower), the right one raises it.
    m_fasterBut = new CPictureButton(this);
    m_fasterBut->setObjectName(QStringLiteral("fasterBut"));
    m_fasterBut->setGeometry(15, 36, 36, 36);
    connect(m_fasterBut, &CPictureButton::Open, this, [this] {
        m_fasterBut->Image = ControlResources::colorIcon(141);
        m_fasterBut->ImageTransparent = true;
        m_fasterBut->Text = tr("Slower");
        m_fasterBut->Disable();
    });
    m_fasterBut->MouseUp = [this](int, int) { return fasterBut_MouseUp(); };
    m_fasterBut->open();

    m_slowerBut = new CPictureButton(this);
    m_slowerBut->setObjectName(QStringLiteral("slowerBut"));
    m_slowerBut->setGeometry(243, 36, 36, 36);
    connect(m_slowerBut, &CPictureButton::Open, this, [this] {
        m_slowerBut->Image = ControlResources::colorIcon(140);
        m_slowerBut->ImageTransparent = true;
        m_slowerBut->Text = tr("Faster");
        m_slowerBut->Enable();
    });
    m_slowerBut->MouseUp = [this](int, int) { return slowerBut_MouseUp(); };
    m_slowerBut->open();

    m_fileBut = new QPushButton(tr("&Select…"), this);
    m_fileBut->setObjectName(QStringLiteral("FileBut"));
    m_fileBut->setGeometry(18, 123, 52, 18);
    m_fileBut->setFont(geneva);
    m_fileBut->setAutoDefault(false);
    MacFont::fitText(*m_fileBut);

    // Two lines high: the path wraps anywhere, so that it shows from its first "/" on.
    m_filePath = new QPlainTextEdit(this);
    m_filePath->setObjectName(QStringLiteral("filePath"));
    m_filePath->setAccessibleName(tr("Movie File"));
    m_filePath->setGeometry(79, 124, 197, 40);
    m_filePath->setFont(geneva);
    m_pathFont = geneva;
    m_filePath->setReadOnly(true);
    m_filePath->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_filePath->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_filePath->document()->setDocumentMargin(1);

    m_compressBut = new QPushButton(tr("Set &Compression Settings…"), this);
    m_compressBut->setObjectName(QStringLiteral("compressBut"));
    m_compressBut->setGeometry(71, 211, 150, 22);
    m_compressBut->setFont(MacFont::fitted(geneva, {QString(m_compressBut->text()).remove(u'&')}, 150 - 16));
    m_compressBut->setAutoDefault(false);
    m_compressBut->setEnabled(false);

    m_cancelBut = new QPushButton(tr("C&ancel"), this);
    m_cancelBut->setObjectName(QStringLiteral("cancelBut"));
    m_cancelBut->setGeometry(149, 256, 60, 20);
    m_cancelBut->setFont(system);
    m_cancelBut->setAutoDefault(false);
    MacFont::fitText(*m_cancelBut);

    m_startBut = new QPushButton(tr("S&tart"), this);
    m_startBut->setObjectName(QStringLiteral("startBut"));
    m_startBut->setGeometry(223, 256, 60, 20);
    m_startBut->setFont(system);
    m_startBut->setDefault(true);
    m_startBut->setEnabled(false);
    MacFont::fitText(*m_startBut);

    new GroupLetter(lapseGroup, m_lapseSlider);
    new GroupLetter(fileGroup, m_filePath);
    new GroupLetter(compressGroup, m_compressBut);

    connect(m_lapseSlider, &QSlider::valueChanged, this, &movSettingsDlog::lapseSlider_ValueChanged);
    connect(m_fileBut, &QPushButton::clicked, this, &movSettingsDlog::FileBut_Action);
    connect(m_compressBut, &QPushButton::clicked, this, &movSettingsDlog::compressBut_Action);
    connect(m_cancelBut, &QPushButton::clicked, this, &movSettingsDlog::cancelBut_Action);
    connect(m_startBut, &QPushButton::clicked, this, &movSettingsDlog::startBut_Action);
}

movSettingsDlog::~movSettingsDlog()
{
    // However the dialog ends, a file it made and did not hand over goes.
    if (!okPressed)
        dropFile();
}

QString movSettingsDlog::proposedFileName(const QString &name)
{
    QString proposed;
    proposed.reserve(name.size() + 4);
    for (const QChar c : name)
        proposed.append(c == u'/' || c.unicode() < 0x20 || c.unicode() == 0x7f ? QChar(u'-') : c);
    proposed = proposed.trimmed();
    while (proposed.startsWith(u'.'))
        proposed.remove(0, 1);
    if (proposed.isEmpty())
        proposed = QStringLiteral("Movie");
    // Room for the extension within the file system's 255 bytes.
    proposed = TextCharacters::leftBytes(proposed, 250);
    // A title often ends like its picture's address ("cam.jpg"): the movie would then be
    // named, and taken by every program, for a picture.
    static const QStringList movieSuffixes{QStringLiteral("mov"), QStringLiteral("moov"), QStringLiteral("qt")};
    if (!movieSuffixes.contains(QFileInfo(proposed).suffix(), Qt::CaseInsensitive))
        proposed += QStringLiteral(".mov");
    return proposed;
}

std::unique_ptr<MovieWriter> movSettingsDlog::SetMovSettings(const QString &name, int width, int height)
{
    movWidth = width;
    movHeight = height;
    movName = name;
    m_lapseSlider->setMaximum(30);
    m_lapseSlider->setValue(1);
    lapseSlider_ValueChanged(m_lapseSlider->value());

    Runtime::DialogSeam::showModal(*this);
    if (isVisible())
        hide();

    std::unique_ptr<MovieWriter> movie;
    if (okPressed)
        movie = std::move(m_movie);
    else
        dropFile();
    currMovFile.clear();
    return movie;
}

void movSettingsDlog::setCompression(MovieWriter::Codec codec, int quality)
{
    m_settings.codec = codec;
    m_settings.quality = std::clamp(quality, 0, 100);
}

void movSettingsDlog::startBut_Action()
{
    if (currMovFile.isEmpty())
        return;
    // The file chosen for replacing is replaced only now.
    auto movie = std::make_unique<MovieWriter>();
    MovieWriter::Settings settings = m_settings;
    settings.framesPerSecond = m_lapseSlider->value();
    if (!movie->open(currMovFile, QSize(movWidth, movHeight), settings)) {
        const QString reason = movie->error();
        // open() left no file; the empty file we made goes too, and the dialog is back to
        // the state without a file.
        if (m_madeFile)
            QFile::remove(currMovFile);
        const QString file = QFileInfo(currMovFile).fileName();
        currMovFile.clear();
        m_madeFile = false;
        showFileState();
        Alerta alert(this);
        alert.showStop(tr("The movie \"%1\" could not be created.\r%2").arg(file, reason));
        return;
    }
    m_movie = std::move(movie);
    okPressed = true;
    m_madeFile = false;
    m_ending = true;
    accept();
}

void movSettingsDlog::cancelBut_Action()
{
    okPressed = false;
    dropFile();
    m_ending = true;
    reject();
}

void movSettingsDlog::FileBut_Action()
{
    dropFile();
    const QString chosen = Runtime::DialogSeam::getSaveFileName(
        this, tr("Save Movie As"), ChooserFolder::proposedPath(ChooserFolder::Kind::Movie, proposedFileName(movName)),
        tr("QuickTime Movie (*.mov *.moov *.qt)"));
    if (!chosen.isEmpty()) {
        ChooserFolder::remember(ChooserFolder::Kind::Movie, chosen);
        currMovFile = QFileInfo(chosen).absoluteFilePath();
        // A new file starts from the default compression.
        m_settings = MovieWriter::Settings{};
        if (!QFileInfo::exists(currMovFile)) {
            QFile emptyFile(currMovFile);
            if (!emptyFile.open(QIODevice::WriteOnly)) {
                const QString file = QFileInfo(currMovFile).fileName();
                currMovFile.clear();
                showFileState();
                Alerta alert(this);
                alert.showStop(tr("The movie \"%1\" could not be created.\r%2").arg(file, emptyFile.errorString()));
                return;
            }
            m_madeFile = true;
        }
    }
    showFileState();
}

void movSettingsDlog::compressBut_Action()
{
    CompressionDlog dialog(m_settings, this);
    if (Runtime::DialogSeam::showModal(dialog) == QDialog::Accepted)
        setCompression(dialog.codec(), dialog.quality());
}

void movSettingsDlog::lapseSlider_ValueChanged(int value)
{
    m_lapseField->setText(lapseText(value));
    if (value == 1)
        m_fasterBut->Disable();
    else
        m_fasterBut->Enable();
    if (value == m_lapseSlider->maximum())
        m_slowerBut->Disable();
    else
        m_slowerBut->Enable();
    m_settings.framesPerSecond = value;
}

bool movSettingsDlog::fasterBut_MouseUp()
{
    m_lapseSlider->setValue(m_lapseSlider->value() - 1);
    return false;
}

bool movSettingsDlog::slowerBut_MouseUp()
{
    m_lapseSlider->setValue(m_lapseSlider->value() + 1);
    return false;
}

void movSettingsDlog::keyPressEvent(QKeyEvent *event)
{
    // No button answers Escape, and only Start and Cancel end the dialog.
    if (event->key() == Qt::Key_Escape || event->matches(QKeySequence::Close)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void movSettingsDlog::closeEvent(QCloseEvent *event)
{
    // The dialog has no close box; only Start and Cancel end it.
    if (!m_ending) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void movSettingsDlog::dropFile()
{
    if (currMovFile.isEmpty())
        return;
    m_movie.reset();
    if (m_madeFile)
        QFile::remove(currMovFile);
    currMovFile.clear();
    m_madeFile = false;
}

void movSettingsDlog::showFileState()
{
    const bool haveFile = !currMovFile.isEmpty();
    m_compressBut->setEnabled(haveFile);
    m_startBut->setEnabled(haveFile);
    // A long path is drawn smaller, so that it shows whole where it can.
    QFont font = m_pathFont;
    const QRect room(0, 0, m_filePath->viewport()->width() - 2 * int(m_filePath->document()->documentMargin()), 1 << 20);
    const int height = m_filePath->viewport()->height() - 2 * int(m_filePath->document()->documentMargin());
    for (int pixels = QFontInfo(font).pixelSize();
         pixels > kSmallestPathPixels && QFontMetrics(font).boundingRect(room, Qt::TextWrapAnywhere, currMovFile).height() > height;)
        font.setPixelSize(--pixels);
    m_filePath->setFont(font);
    m_filePath->setPlainText(currMovFile);
    m_filePath->setToolTip(currMovFile);
    m_filePath->moveCursor(QTextCursor::Start);
}

CompressionDlog::CompressionDlog(const MovieWriter::Settings &settings, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CompressionDlog"));
    setWindowTitle(tr("Compression Settings"));
    setWindowModality(Qt::WindowModal);

    // Read by its label, not by the compressor it shows.
    m_codec = new LabelledComboBox(this);
    m_codec->setObjectName(QStringLiteral("codecMenu"));
    for (MovieWriter::Codec codec : MovieWriter::availableCodecs())
        m_codec->addItem(MovieWriter::codecName(codec), int(codec));
    const int current = m_codec->findData(int(settings.codec));
    m_codec->setCurrentIndex(current >= 0 ? current : 0);

    m_quality = new QSlider(Qt::Horizontal, this);
    m_quality->setObjectName(QStringLiteral("qualitySlider"));
    m_quality->setRange(0, 100);
    m_quality->setValue(settings.quality);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *form = new QFormLayout(this);
    // The buttons' marked letters are the platform's (O, C under some desktops).
    form->addRow(tr("Com&pressor:"), m_codec);
    form->addRow(tr("&Quality:"), m_quality);
    form->addRow(buttons);
    MacFont::fitTitle(*this);
}

MovieWriter::Codec CompressionDlog::codec() const
{
    return MovieWriter::Codec(m_codec->currentData().toInt());
}

int CompressionDlog::quality() const
{
    return m_quality->value();
}
