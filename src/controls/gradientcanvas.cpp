/*
 * Fills the widget with a gradient one pixel-wide line at a time, across the width or down the
 * height as GradientDirection selects, each line coloured by lineColor.
 */
#include "controls/gradientcanvas.h"

#include <algorithm>

#include <QPainter>

GradientCanvas::GradientCanvas(QWidget *parent)
    : QWidget(parent)
{
}

QColor GradientCanvas::lineColor(int i, int n) const
{
    const double a = static_cast<double>(i) / n;
    const double b = static_cast<double>(n - i) / n;
    const auto mix = [&](int end, int start) { return std::clamp(static_cast<int>(end * b + start * a), 0, 255); };
    return QColor(mix(endColor.red(), startColor.red()), mix(endColor.green(), startColor.green()),
                  mix(endColor.blue(), startColor.blue()));
}

void GradientCanvas::paintEvent(QPaintEvent *)
{
    const int w = width();
    const int h = height();
    QPainter p(this);
    if (GradientDirection == 1 && w > 0) {
        for (int i = w; i >= 0; --i)
            p.fillRect(i, 0, 1, h + 1, lineColor(i, w));
    } else if (GradientDirection == 2 && h > 0) {
        for (int i = h; i >= 0; --i)
            p.fillRect(0, i, w + 1, 1, lineColor(i, h));
    }
}
