/*
 * Draws the header band shared by the tool windows and its spinning busy indicator.
 * ToolHeader::make creates a gradient band 27 pixels high holding an icon, a title and the hidden
 * BusyArrows, with a one-pixel grey rule just below it. BusyArrows only animates while it is
 * shown: showing it starts its timer, each tick advances one of twelve steps and repaints, and
 * hiding it stops the timer. toolColourIcon prefers a colour icon from the resources and falls
 * back to the style's standard icon.
 */
#include "tools/toolheader.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "controls/controlresources.h"
#include "controls/edgelocks.h"
#include "controls/gradientcanvas.h"
#include "controls/macfont.h"

namespace {

// Twelve steps of 30 degrees each; at 80 ms a tick, one full turn takes 960 ms.
constexpr int kSteps = 12;

} // namespace

BusyArrows::BusyArrows(QWidget *parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Wraps from 11 back to 0, so the rotation angle stays between 0 and 330 degrees.
        m_step = (m_step + 1) % kSteps;
        update();
    });
}

void BusyArrows::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer->start();
}

void BusyArrows::hideEvent(QHideEvent *event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}

void BusyArrows::paintEvent(QPaintEvent *)
{
    // Two arcs with arrow heads chasing each other round the centre.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(360.0 * m_step / kSteps);
    // For the 16 x 16 indicator r is 5.5, which keeps the 2-pixel pen inside the widget.
    const qreal r = side / 2.0 - 2.5;
    QPen pen(QColor(60, 60, 60), 2.0, Qt::SolidLine, Qt::FlatCap);
    p.setPen(pen);
    for (int half = 0; half < 2; ++half) {
        // Qt counts angles in sixteenths of a degree, counter-clockwise: the arc runs from 20 to
        // 150 degrees.
        p.drawArc(QRectF(-r, -r, 2 * r, 2 * r), 20 * 16, 130 * 16);
        QPainterPath head;
        const qreal a = qDegreesToRadians(150.0);
        // The head sits at the arc's 150-degree end; y is negated because screen y grows downward.
        const QPointF tip(r * std::cos(a), -r * std::sin(a));
        head.moveTo(tip + QPointF(-3.0, 0.5));
        head.lineTo(tip + QPointF(1.5, 3.5));
        head.lineTo(tip + QPointF(2.0, -2.0));
        head.closeSubpath();
        p.fillPath(head, QColor(60, 60, 60));
        // The second pass draws the same arc and head turned half a turn, giving two opposite
        // arrows.
        p.rotate(180);
    }
}

void ToolHeader::make(QWidget *window, int width, const QString &title)
{
    CPattern1 = new GradientCanvas(window);
    CPattern1->setGeometry(0, 0, width, 27);
    EdgeLocks::set(CPattern1, {true, true, true, false});

    icono = new QLabel(CPattern1);
    icono->setObjectName(QStringLiteral("icono"));
    icono->setGeometry(6, 5, 16, 16);
    icono->setAccessibleName(title);
    icono->setPixmap(toolColourIcon(154, QStyle::SP_FileDialogContentsView).pixmap(16, 16));

    titleText = new QLabel(title, CPattern1);
    titleText->setObjectName(QStringLiteral("titleText"));
    QFont font(QStringLiteral("Helvetica"), 16);
    font.setBold(true);
    titleText->setFont(font);
    // The title takes the band's width less 60 pixels, e.g. 337 for a 397-wide window, leaving
    // room for the icon and the arrows.
    titleText->setGeometry(28, 2, width - 60, 22);
    MacFont::fitText(*titleText);
    EdgeLocks::set(titleText, {true, true, true, false});

    arrows = new BusyArrows(CPattern1);
    arrows->setObjectName(QStringLiteral("arrows"));
    arrows->setGeometry(width - 24, 5, 16, 16);
    EdgeLocks::set(arrows, {false, true, true, false});
    // Hidden until a walk starts, so its timer does not run.
    arrows->hide();

    Line1 = new QFrame(window);
    Line1->setGeometry(0, 27, width, 1);
    Line1->setAutoFillBackground(true);
    QPalette palette = Line1->palette();
    palette.setColor(QPalette::Window, QColor(191, 191, 191));
    Line1->setPalette(palette);
    EdgeLocks::set(Line1, {true, true, true, false});
}

QIcon toolColourIcon(int id, QStyle::StandardPixmap fallback)
{
    const QImage image = ControlResources::colorIcon(id);
    if (!image.isNull())
        return QIcon(QPixmap::fromImage(image));
    return QApplication::style()->standardIcon(fallback);
}
