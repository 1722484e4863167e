#pragma once

#include <functional>
#include <vector>

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

// A push button drawn in code: a picture, a caption or both on a flat ground,
// a raised bevel under the pointer, a sunken one with picture and caption one
// pixel down and right while pressed, a faded picture and grey caption when
// disabled; optionally a toggle that stays drawn down.
class CPictureButton final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CPictureButton)

public:
    explicit CPictureButton(QWidget *parent = nullptr);

    // Sets the defaults, raises Open for the window to configure the button, and
    // places the picture. Runs once, at the latest when the button is first shown.
    void open();

    void Enable();
    void Disable();
    void StickedDown(bool down);

    // The looks, each drawn over what the previous ones left (see paintEvent).
    void DrawNormalState(QPainter &g);
    void DrawWithMouseOn(QPainter &g);
    void DrawWhenDown(QPainter &g);
    void DrawWhenUp(QPainter &g);
    void DrawShadows(QPainter &g);
    void HandleText(int offset, QPainter &g);

    QImage Image;
    bool ImageTransparent = false; // Image's pure white is left out when drawn
    QString Text;
    QString TextFont;
    int TextSize = 0;
    int TextAlignment = 0;
    int ImageAlignment = 0;
    int PictX = 0;
    int PictY = 0;
    bool Sticky = false;
    bool Down = false;
    bool bTempUp = false;
    QImage ImageOver;
    bool ImageOverTransparent = false;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    QColor BackColor;
    QColor TxtColor;

    // Raised on a release inside the button; answering true toggles Down.
    std::function<bool(int x, int y)> MouseUp;

Q_SIGNALS:
    void Open();
    void MouseDown(int x, int y);
    void MouseEnter();
    void MouseExit();
    void Paint(QPainter *g);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // The looks drawn by mouse events since the last normal look, replayed over it at every paint.
    enum class Look { MouseOn, WhenDown, WhenUp, Shadows };

    bool inside(int x, int y) const;
    void drawPicture(QPainter &g, int x, int y, const QImage &picture, bool transparent) const;
    void drawBevel(QPainter &g, bool sunken, bool rightAndBottomFirst = false);
    void showLook(Look look);

    bool m_opened = false;
    std::vector<Look> m_looks;
};
