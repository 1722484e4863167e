/*
 * Builds the transparency sheet and runs it for one window. SetTrasparency loads the window's
 * opacity and mouse-over choice into the slider and check box, waits in runModal for the sheet to
 * end, and writes both back with setToolFields. While the sheet is up, each slider move goes
 * through TransSlider_ValueChanged, which sets the window's alpha at once and updates the percent
 * text. m_theWindow is only set by SetTrasparency, so before that a value change updates the text
 * alone.
 */
#include "tearoff_tools/trasparencydlog.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>

#include "app/utilidades.h"
#include "tearoff_tools/teartoolwindow.h"

TrasparencyDlog::TrasparencyDlog(QWidget *window) : ToolSheet(window, Presentation::Sheet)
{
    setObjectName(QStringLiteral("TrasparencyDlog"));
    // A sheet shows no title bar; the title names it to a screen reader.
    setWindowTitle(tr("Window Transparency"));
    // Taller than the 96 pixels the layout once had, so that the check box's caption
    // shows whole in the fonts of today.
    resize(331, 122);
    setMinimumSize(64, 64);
    makeHeader(27,
               QIcon::fromTheme(QStringLiteral("preferences-desktop-display"),
                                style()->standardIcon(QStyle::SP_DesktopIcon)),
               {16, 16}, tr("Window Transparency"));

    auto *label = new QLabel(tr("&Opacity:"), this);
    label->setObjectName(QStringLiteral("StaticText2"));
    label->setGeometry(10, 36, 56, 18);
    m_transSlider = new QSlider(Qt::Horizontal, this);
    m_transSlider->setObjectName(QStringLiteral("TransSlider"));
    m_transSlider->setGeometry(70, 35, 200, 20);
    m_transSlider->setRange(kMinOpacity, kMaxOpacity);
    // Starting at kMaxOpacity agrees with the "100%" text the label below is made with. The signal
    // is connected only further down, so this call reaches no slot.
    m_transSlider->setValue(kMaxOpacity);
    m_transSlider->setSingleStep(1);
    m_transSlider->setPageStep(20);
    m_transSlider->setTracking(true);
    label->setBuddy(m_transSlider);
    m_percText = new QLabel(QStringLiteral("100%"), this);
    m_percText->setObjectName(QStringLiteral("percText"));
    m_percText->setGeometry(278, 36, 45, 18);
    m_removeCheck = new QCheckBox(tr("&Remove Transparency if Mouse is Over"), this);
    m_removeCheck->setObjectName(QStringLiteral("RemoveCheck"));
    m_removeCheck->setGeometry(10, 62, 311, 20);
    auto *ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("PushButton1"));
    ok->setGeometry(253, 90, 68, 24);
    ok->setDefault(true);

    connect(m_transSlider, &QSlider::valueChanged, this, &TrasparencyDlog::TransSlider_ValueChanged);
    connect(ok, &QPushButton::clicked, this, &TrasparencyDlog::PushButton1_Action);
}

bool TrasparencyDlog::SetTrasparency(TearToolWindow &w)
{
    m_theWindow = &w;
    TearToolFields fields = w.toolFields();
    // A value outside the slider's range is held at its end, and then shown on the
    // window as the value it will keep.
    const int opacity = qBound(kMinOpacity, fields.camTransparency, kMaxOpacity);
    // setValue emits valueChanged only when the value differs from the 100 the slider starts at;
    // that signal applies the opacity to the window live.
    m_transSlider->setValue(opacity);
    // Example: a stored 150 is held to 100, the slider already shows 100 and emits nothing, so
    // this direct call sets the window opaque and the text to "100%". A stored 5 becomes 10, which
    // moves the slider from 100 and lets the signal do the same.
    if (opacity != fields.camTransparency && opacity == kMaxOpacity)
        TransSlider_ValueChanged(opacity);
    m_removeCheck->setChecked(fields.camRmveTrans);
    // False means the sheet or its window is gone: no field is written back and false is returned.
    if (!runModal())
        return false;
    const TearToolFields before = fields;
    // The slider only holds 10 to 100, so a stored value outside that comes back held at the end
    // and counts as a change.
    fields.camTransparency = m_transSlider->value();
    fields.camRmveTrans = m_removeCheck->isChecked();
    w.setToolFields(fields);
    return fields.camTransparency != before.camTransparency || fields.camRmveTrans != before.camRmveTrans;
}

void TrasparencyDlog::TransSlider_ValueChanged(int value)
{
    // Dividing by 100.0 turns the percent into an alpha from 0.1 to 1.0.
    if (m_theWindow)
        Utilidades::SetRBWindowAlpha(m_theWindow->toolWidget(), value / 100.0);
    m_percText->setText(QString::number(value) + u'%');
}

void TrasparencyDlog::PushButton1_Action()
{
    // The only button. The values are read back once the sheet ends, however it ends.
    accept();
}
