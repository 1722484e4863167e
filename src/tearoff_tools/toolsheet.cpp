#include "tearoff_tools/toolsheet.h"

#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QPointer>

#include "app/screenplacement.h"
#include "controls/cpattern.h"
#include "controls/gradientcanvas.h"
#include "runtime/dialogseam.h"

ToolSheet::ToolSheet(QWidget *window, Presentation presentation)
    : QDialog(window), m_presentation(presentation), m_window(window)
{
    if (presentation == Presentation::Sheet) {
        // A sheet has no title bar of its own and no close box: it ends by its buttons.
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
        setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    } else {
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        setWindowModality(Qt::ApplicationModal);
    }
    setAutoFillBackground(true);
}

void ToolSheet::makeHeader(int height, const QIcon &icon, QSize iconSize, const QString &title)
{
    // The older dialog form tiles its strip with a pattern and draws no rule.
    QWidget *band = nullptr;
    if (m_presentation == Presentation::Dialog) {
        auto *pattern = new CPattern(this);
        connect(pattern, &CPattern::Open, pattern, [pattern] { pattern->patternID = 701; });
        band = pattern;
    } else {
        band = new GradientCanvas(this);
    }
    band->setObjectName(QStringLiteral("CPattern1"));
    m_band = band;
    band->setGeometry(0, 0, width(), height);
    auto *icono = new QLabel(band);
    icono->setObjectName(QStringLiteral("icono"));
    icono->setGeometry(8, (height - iconSize.height()) / 2, iconSize.width(), iconSize.height());
    icono->setPixmap(icon.pixmap(iconSize));
    // The picture says what the title says.
    icono->setAccessibleName(title);
    auto *titleText = new QLabel(title, band);
    titleText->setObjectName(QStringLiteral("titleText"));
    titleText->setGeometry(16 + iconSize.width(), 2, width() - 24 - iconSize.width(), height - 4);
    QFont titleFont = titleText->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(15);
    titleText->setFont(titleFont);
    if (m_presentation == Presentation::Dialog)
        return;
    auto *line = new QFrame(this);
    m_line = line;
    line->setObjectName(QStringLiteral("Line1"));
    line->setGeometry(0, height, width(), 1);
    line->setAutoFillBackground(true);
    QPalette grey = line->palette();
    grey.setColor(QPalette::Window, QColor(191, 191, 191));
    line->setPalette(grey);
}

bool ToolSheet::runModal()
{
    const QPointer<ToolSheet> self(this);
    const bool hadWindow = !m_window.isNull();
    Runtime::DialogSeam::showModal(*this);
    // Nothing of this dialog may be touched once it is gone.
    if (!self)
        return false;
    return !hadWindow || m_window;
}

void ToolSheet::showEvent(QShowEvent *event)
{
    // A sheet hangs from the top edge of its window, centred on it.
    if (m_presentation == Presentation::Sheet && m_window) {
        const QRect frame = m_window->geometry();
        move(frame.x() + (frame.width() - width()) / 2, frame.y());
        // A window near a screen's edge must not take the sheet's buttons off it.
        Utilidades::placeWindow(this);
    }
    QDialog::showEvent(event);
}

void ToolSheet::resizeEvent(QResizeEvent *event)
{
    // Only the header strip and its rule follow the width.
    if (m_band)
        m_band->resize(width(), m_band->height());
    if (m_line)
        m_line->resize(width(), 1);
    QDialog::resizeEvent(event);
}
