/*
 * A top-level widget that keeps its background choice and repaints when it changes; ShowMe also
 * raises and activates it.
 */
#include "app/tearoffwin.h"

TearOffWin::TearOffWin(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("TearOffWin"));
}

TearOffWin::~TearOffWin() = default;

void TearOffWin::applyBackColor(bool enabled, const QColor &color)
{
    m_backColorEnabled = enabled;
    m_backColor = color;
    update();
}

void TearOffWin::ShowMe()
{
    show();
    raise();
    activateWindow();
}

void TearOffWin::HideMe()
{
    hide();
}
