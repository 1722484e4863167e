/*
 * Builds the brightness/contrast sheet and runs it modally over a torn-off window's unadjusted
 * picture. SetBriCon loads that picture and the caller's two values into the preview and sliders.
 * Each slider's valueChanged updates its number label and calls FixValues, which rebuilds the
 * preview from m_origPic each time rather than from the last preview, so adjustments never stack.
 * Reset only moves the sliders, so it goes through the same path. OK and Cancel record m_okPressed
 * before closing, and SetBriCon returns that flag after copying the slider values back.
 */
#include "tearoff_tools/bricondlog.h"

#include <initializer_list>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>

#include "controls/cpictscroller.h"
#include "shared/pictureeffects.h"
#include "shared/refreshcycle.h"
#include "tearoff_tools/teartoolwindow.h"

namespace {

// Takes the font by value, so only the copy is bolded and the widget's own font is left as it was.
QFont boldFont(QFont font)
{
    font.setBold(true);
    return font;
}

// Both sliders share the effects' amount range and start at 0. With tracking on, valueChanged
// fires while the thumb is dragged, so the preview follows the drag and not just the release.
QSlider *adjustmentSlider(QWidget *parent, const char *name, QRect bounds)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QLatin1String(name));
    slider->setGeometry(bounds);
    slider->setRange(PictureEffects::kMinAmount, PictureEffects::kMaxAmount);
    slider->setValue(0);
    slider->setSingleStep(1);
    slider->setPageStep(20);
    slider->setTracking(true);
    return slider;
}

QLabel *label(QWidget *parent, const char *name, const QString &text, QRect bounds)
{
    auto *result = new QLabel(text, parent);
    result->setObjectName(QLatin1String(name));
    result->setGeometry(bounds);
    return result;
}

} // namespace

// Every control sits at a fixed pixel position inside a fixed-size sheet, so resizing one means
// moving the ones below it by hand.
BriConDlog::BriConDlog(QWidget *window) : ToolSheet(window, Presentation::Sheet)
{
    setObjectName(QStringLiteral("BriConDlog"));
    // A window manager here shows a sheet's title too: it reads as the header does.
    const QString title = tr("Brightness/Contrast");
    setWindowTitle(title);
    setFixedSize(432, 497);
    makeHeader(27,
               QIcon::fromTheme(QStringLiteral("preferences-color"), style()->standardIcon(QStyle::SP_DesktopIcon)),
               {29, 17}, title);

    auto *pictureBox = new QGroupBox(tr("Current Webcam Picture"), this);
    pictureBox->setObjectName(QStringLiteral("GroupBox2"));
    pictureBox->setGeometry(10, 36, 412, 328);
    pictureBox->setFont(boldFont(pictureBox->font()));
    m_preview = new CPictScroller(pictureBox);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setGeometry(10, 22, 392, 298);
    m_preview->setFont(font());
    // Connected before open() is called, so an Open signal sent during that call still reaches the
    // handler that fits the picture to the frame.
    connect(m_preview, &CPictScroller::Open, m_preview, [this] {
        m_preview->SetFitPicture(true);
        m_preview->setFrameRoom(true);
        m_preview->unsetCursor();
    });
    m_preview->open();

    auto *settings = new QGroupBox(tr("Settings"), this);
    settings->setObjectName(QStringLiteral("GroupBox1"));
    settings->setGeometry(10, 372, 412, 80);
    settings->setFont(boldFont(settings->font()));
    // The group's title is bold; what it holds is not.
    QFont plain = font();
    plain.setBold(false);
    QLabel *briLabel = label(settings, "StaticText1", tr("&Brightness"), {10, 24, 80, 18});
    m_briSlider = adjustmentSlider(settings, "briSlider", {94, 23, 260, 20});
    m_briText = label(settings, "briText", QStringLiteral("0"), {362, 24, 40, 18});
    QLabel *conLabel = label(settings, "StaticText2", tr("&Contrast"), {10, 50, 80, 18});
    m_conSlider = adjustmentSlider(settings, "conSlider", {94, 49, 260, 20});
    m_conText = label(settings, "conText", QStringLiteral("0"), {362, 50, 40, 18});
    // Each slider is read by its label, not by the group's title.
    briLabel->setBuddy(m_briSlider);
    conLabel->setBuddy(m_conSlider);
    for (QWidget *control : std::initializer_list<QWidget *>{briLabel, m_briSlider, m_briText, conLabel, m_conSlider,
                                                             m_conText})
        control->setFont(plain);

    auto *reset = new QPushButton(tr("&Reset"), this);
    reset->setObjectName(QStringLiteral("ResetButton"));
    reset->setGeometry(10, 462, 80, 24);
    reset->setAutoDefault(false);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("canBut"));
    cancel->setGeometry(252, 462, 80, 24);
    cancel->setAutoDefault(false);
    auto *ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("subBut"));
    ok->setGeometry(342, 462, 80, 24);
    ok->setDefault(true);

    // Connected only after both sliders were set to 0, so building the sheet makes no preview.
    connect(m_briSlider, &QSlider::valueChanged, this, &BriConDlog::briSlider_ValueChanged);
    connect(m_conSlider, &QSlider::valueChanged, this, &BriConDlog::conSlider_ValueChanged);
    connect(reset, &QPushButton::clicked, this, &BriConDlog::ResetButton_Action);
    connect(cancel, &QPushButton::clicked, this, &BriConDlog::canBut_Action);
    connect(ok, &QPushButton::clicked, this, &BriConDlog::subBut_Action);
}

bool BriConDlog::SetBriCon(TearToolWindow &w, int &bri, int &con)
{
    // The window keeps its picture as it arrived: adjusting the picture on show would
    // apply the window's values twice.
    m_origPic = w.toolUnadjustedPicture();
    m_preview->SetPicture(m_origPic);
    // setValue emits valueChanged only when the value changes. With bri and con both 0, no preview
    // is made here, and the preview keeps the unadjusted picture SetPicture just showed.
    m_briSlider->setValue(bri);
    m_conSlider->setValue(con);
    // When runModal returns false, bri and con keep the caller's values.
    if (!runModal())
        return false;
    bri = m_briSlider->value();
    con = m_conSlider->value();
    // A sheet still visible after runModal is closed here, with the result that matches the button
    // that was pressed.
    if (isVisible())
        done(m_okPressed ? Accepted : Rejected);
    return m_okPressed;
}

void BriConDlog::FixValues()
{
    // Its bytes held beside the other pictures'; one the memory is not there for now
    // leaves the preview as it was.
    const QImage made = RefreshCycle::heldAdjustedBy(m_origPic, m_briSlider->value(), m_conSlider->value());
    // A null result from a non-null source is not shown. When the source itself is null, the null
    // result is shown, so the preview clears.
    if (!made.isNull() || m_origPic.isNull())
        m_preview->SetPicture(made);
    // Counted on every call, including when the preview was left as it was.
    ++m_previewsMade;
}

QImage BriConDlog::previewPicture() const
{
    return m_preview->currPicture();
}

void BriConDlog::briSlider_ValueChanged(int value)
{
    m_briText->setText(QString::number(value));
    FixValues();
}

void BriConDlog::conSlider_ValueChanged(int value)
{
    m_conText->setText(QString::number(value));
    FixValues();
}

// Each setValue reaches its slider's handler only if that slider was not already 0. Reset
// therefore makes zero, one or two previews.
void BriConDlog::ResetButton_Action()
{
    m_briSlider->setValue(0);
    m_conSlider->setValue(0);
}

void BriConDlog::subBut_Action()
{
    // Set before accept(), so SetBriCon reads true once runModal returns.
    m_okPressed = true;
    accept();
}

void BriConDlog::canBut_Action()
{
    // Cleared as well as rejected, so a sheet earlier confirmed with OK does not report OK after a
    // later Cancel.
    m_okPressed = false;
    reject();
}
