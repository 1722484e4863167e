/*
 * A one-line text that grows when the pointer enters and shrinks when it leaves. SetText and
 * SetTextAsError store the text with its colour. wrappedLines breaks the text by an estimated
 * column count. CalcLines turns the line count into a height and sets m_expanded, which both stops
 * a second growth and makes paintEvent draw the tinted, framed look. leaveEvent clears the flag
 * and restores the one-line height.
 */
#include "controls/cexpandtext.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QPainter>

#include "controls/accessiblecontrols.h"
#include "controls/controlresources.h"
#include "controls/macfont.h"
#include "controls/systemcolors.h"
#include "shared/wrapper.h"

namespace {

const int kTextSize = 10;
const int kLongerMarkerIcon = 147; // a collapsed text longer than its line
const int kExpandedMarkerIcon = 153;

QColor lightTinge(const QWidget *widget)
{
    // The text is always black or red, so the background must stay light.
    const QColor tinge = SystemColors::LightTingeColor(widget);
    // A theme tinge with a lightness below 180 is replaced with a fixed light colour.
    return tinge.lightness() >= 180 ? tinge : QColor(0xF2, 0xF2, 0xE6);
}

} // namespace

CExpandText::CExpandText(QWidget *parent)
    : QWidget(parent)
{
    AccessibleControls::install();
}

void CExpandText::open()
{
    if (m_opened)
        return;
    m_opened = true;
    // One line of the font the text is drawn in, so the first line is never cut.
    resize(width(), oneLineHeight());
    Q_EMIT Open();
}

void CExpandText::showEvent(QShowEvent *event)
{
    open();
    QWidget::showEvent(event);
}

QFont CExpandText::textFont() const
{
    QFont font = MacFont::font(QStringLiteral("Geneva"), kTextSize);
    font.setItalic(m_italic);
    return font;
}

int CExpandText::oneLineHeight() const
{
    return QFontMetrics(textFont()).height();
}

void CExpandText::SetText(const QString &s)
{
    setShownText(s, Qt::black);
}

void CExpandText::SetTextAsError(const QString &s)
{
    setShownText(s, QColor(255, 0, 0));
}

void CExpandText::setShownText(const QString &s, const QColor &color)
{
    // When both text and colour are unchanged nothing happens. A change of colour alone repaints
    // but does not tell a screen reader.
    if (s == m_text && color == m_tColor)
        return;
    m_tColor = color;
    const bool newText = s != m_text;
    m_text = s;
    update();
    if (newText)
        AccessibleControls::nameChanged(this);
}

void CExpandText::setItalic(bool italic)
{
    if (italic == m_italic)
        return;
    m_italic = italic;
    update();
}

QStringList CExpandText::wrappedLines() const
{
    QString text = m_text;
    // Every line break, CRLF or LF, becomes CR, the separator that the wrap and split below use.
    text.replace(QLatin1String("\r\n"), QLatin1String("\r")).replace(QLatin1Char('\n'), QLatin1Char('\r'));
    // As many characters of this text as fit the wrap width, less three for the
    // wider ones.
    const QFontMetricsF metrics(textFont());
    const double charWidth = text.isEmpty() ? metrics.averageCharWidth()
                                            : metrics.horizontalAdvance(text) / text.size();
    // For example, a 185-wide control leaves 170 pixels to wrap in; at 6 pixels per character that
    // is 28 columns, less 3 gives 25. At least 1 column is always used.
    const int columns = static_cast<int>(wrapWidth() / std::max(1.0, charWidth)) - 3;
    QString wrapped = Wrapper::wrapText(text, std::max(1, columns));
    // A trailing CR would add an empty last line, and so one line of height too many.
    if (wrapped.endsWith(QLatin1Char('\r')))
        wrapped.chop(1);
    return wrapped.split(QLatin1Char('\r'));
}

int CExpandText::CalcLines()
{
    const int lineHeight = oneLineHeight();
    const qint64 wrappedHeight = qint64(wrappedLines().size()) * lineHeight;
    // With one line or none, the height stays at one line and the flag is left as it was. A taller
    // text is capped just below QWIDGETSIZE_MAX.
    if (wrappedHeight > lineHeight) {
        m_expanded = true;
        return int(std::min<qint64>(wrappedHeight, QWIDGETSIZE_MAX - 2));
    }
    return lineHeight;
}

void CExpandText::enterEvent(QEnterEvent *)
{
    const bool active = m_active ? m_active() : QGuiApplication::applicationState() == Qt::ApplicationActive;
    if (!active || m_expanded)
        return;
    // Two pixels are added to the text's height to make room for the frame and the marker, which
    // are both inset by 2.
    const int h = CalcLines() + 2;
    raise(); // grows over the controls below it
    resize(width(), h);
}

void CExpandText::leaveEvent(QEvent *)
{
    m_expanded = false;
    resize(width(), oneLineHeight());
}

void CExpandText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    if (m_expanded)
        painter.fillRect(rect(), lightTinge(this));
    const QFont font = textFont();
    const QFontMetrics metrics(font);
    painter.setFont(font);
    painter.setPen(m_tColor);
    const QStringList lines = wrappedLines();
    int baseline = metrics.ascent();
    for (const QString &line : lines) {
        // Lines are drawn until one would start at or below the bottom edge, so a collapsed text
        // shows only its first line.
        if (baseline - metrics.ascent() >= h)
            break;
        painter.drawText(3, baseline, line);
        baseline += metrics.height();
    }
    painter.setPen(Qt::black);
    if (!m_expanded) {
        // The collapsed marker appears only when the unwrapped text is wider than the wrap width,
        // which is the width less 15.
        if (metrics.horizontalAdvance(m_text) > wrapWidth()) {
            const QImage marker = ControlResources::colorIcon(kLongerMarkerIcon);
            if (!marker.isNull())
                painter.drawImage(w - marker.width(), h - marker.height(), marker);
        }
        return;
    }
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(0, 0, w - 2, h - 2)); // covers columns 0 to w - 2, rows 0 to h - 2
    const QImage marker = ControlResources::colorIcon(kExpandedMarkerIcon);
    if (!marker.isNull())
        painter.drawImage(w - marker.width() - 2, h - marker.height() - 2, marker);
}
