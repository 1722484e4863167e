#pragma once

#include <functional>

#include <QColor>
#include <QString>
#include <QWidget>

// A small swatch that shows one colour in a black frame; a click, or Space or Return
// while it has the focus, opens the colour picker, and the colour accepted there
// becomes the swatch's colour.
class CColorSelector final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CColorSelector)

public:
    // Shows a modal colour picker starting at c with the prompt; true with c
    // set to the choice when the user accepts, false when the user cancels.
    using ColorPicker = std::function<bool(QColor &c, const QString &prompt)>;

    explicit CColorSelector(QWidget *parent = nullptr);

    // The picker of every swatch that has none of its own; an empty function restores QColorDialog.
    static void setDefaultColorPicker(ColorPicker picker);
    void setColorPicker(ColorPicker picker);

    void SetItsColor(const QColor &c);
    QColor GetItsColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Space or Return opens the picker, as a click does.
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // Opens the picker; the colour accepted there becomes the swatch's.
    void pick();

    QColor itsColor = Qt::black;
    ColorPicker m_picker;
};
