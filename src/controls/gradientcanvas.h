#pragma once

#include <QColor>
#include <QWidget>

// A passive title-strip background: a linear blend from endColor at the left
// (or top) edge to startColor at the right (or bottom) edge, line by line.
class GradientCanvas final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GradientCanvas)

public:
    explicit GradientCanvas(QWidget *parent = nullptr);

    // The colour of line i of n lines along the blend.
    QColor lineColor(int i, int n) const;

    int GradientDirection = 1; // 1 left to right, 2 top to bottom, anything else paints nothing
    QColor startColor = QColor(255, 255, 255);
    QColor endColor = QColor(200, 200, 200);

protected:
    void paintEvent(QPaintEvent *event) override;
};
