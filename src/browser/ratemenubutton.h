#pragma once

#include <QRect>
#include <QToolButton>

// The browser's refresh-rate menu button: a narrow bevel button with its icon, the
// chosen row's caption and the menu's arrow side by side. The caption gets the room
// between icon and arrow and a font small enough for the longest row, so it never
// runs under the arrow.
class RateMenuButton final : public QToolButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RateMenuButton)

public:
    struct Layout
    {
        QRect icon;
        QRect caption;
        QRect arrow;
    };

    explicit RateMenuButton(QWidget *parent = nullptr);

    // Where the parts go in a button of that size.
    static Layout layout(QSize size);
    // The font the captions are drawn in: the button's own, made smaller until every
    // caption fits the caption's room (and no smaller than 7 pixels).
    QFont captionFont() const;
    // Every caption the menu can show; the font is chosen for the widest.
    void setCaptions(const QStringList &captions);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList m_captions;
};
