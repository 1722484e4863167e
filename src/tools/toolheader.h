#pragma once

#include <QIcon>
#include <QStyle>
#include <QWidget>

class GradientCanvas;
class QFrame;
class QLabel;
class QTimer;

// The chasing-arrows busy indicator: turns while it is shown.
class BusyArrows final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BusyArrows)

public:
    explicit BusyArrows(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer *m_timer;
    int m_step = 0;
};

// The header that the small tool windows share: a gradient band with a 16 x 16 icon,
// a bold Helvetica 16 title and, at its right end, the busy arrows (hidden), above a
// grey rule. Made by the window, in the window's order of controls.
struct ToolHeader
{
    GradientCanvas *CPattern1 = nullptr;
    QLabel *icono = nullptr;
    QLabel *titleText = nullptr;
    BusyArrows *arrows = nullptr;
    QFrame *Line1 = nullptr;

    void make(QWidget *window, int width, const QString &title);
};

// A colour icon of the resources; the desktop's own picture for a number they lack.
QIcon toolColourIcon(int id, QStyle::StandardPixmap fallback);
