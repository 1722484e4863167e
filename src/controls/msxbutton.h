#pragma once

#include <functional>
#include <memory>

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "controls/hcmenu.h"

class TickClock;
class QPainter;

// A flat tool-bar button: an icon and an optional caption over nothing while it rests,
// over a background picture under the mouse, pressed or toggled on, faded while
// disabled. It can carry a small menu arrow and pop up its menu. A click released
// inside it and a menu choice both come as Action(text, index). Tab reaches it and the
// space bar presses it as a click in its middle would.
class MSXButton : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MSXButton)

public:
    enum Type { PushButton = 0, ToggleButton = 1, PushButtonWithMenu = 2, MenuButton = 3 };

    // Whether a mouse button is held now.
    using MouseButtonProbe = std::function<bool()>;

    explicit MSXButton(QWidget *parent = nullptr);

    // The opening: sets the defaults, raises Open (where the window sets the icon,
    // caption, fonts, type and menu) and makes the derived icons and the arrows.
    // Runs once, at the latest when the button is first shown.
    void open();

    // For callers.
    void enable(bool enabled);
    void setValue(bool value);

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);
    QImage Icon() const { return m_icon; }
    void setIcon(const QImage &icon); // also remakes the pressed and disabled copies
    int ButtonType() const { return m_buttonType; }
    void setButtonType(int type);
    bool Value() const { return m_value; }
    QString textFont() const { return m_textFont; }
    void setTextFont(const QString &font);
    int textSize() const { return m_textSize; }
    void setTextSize(int size);
    int patternID() const { return m_patternID; }
    void setPatternID(int id);
    bool autoCenterV() const { return m_autoCenterV; }
    void setAutoCenterV(bool center);
    int upBackground() const { return m_upBackground; }
    int downBackground() const { return m_downBackground; }
    int toggledBackground() const { return m_toggledBackground; }
    void setBackgrounds(int up, int down, int toggled);
    // The pop-up menu; a help item (UseHelp) gives Action("Help", -1).
    HCMenu *menu() const { return m_menu.get(); }
    int state() const { return m_state; }
    bool inDown() const { return m_inDown; }
    bool menuShown() const { return m_menuShown; }
    QImage iconDown() const { return m_iconDown; }
    QImage iconDisabled() const { return m_iconDisabled; }
    QImage arrowIcon() const { return m_arrowIcon; }
    QImage arrowIconDisabled() const { return m_arrowIconDisabled; }

    // The clock of the hold that opens the menu; the system's when none is given.
    void setTickClock(TickClock *clock) { m_clock = clock; }
    void setMouseButtonProbe(MouseButtonProbe probe);

    // Layout.
    int getX() const;
    int getY() const;
    int getPictX() const;
    int getSWidth() const;

    // The looks; each asks for the button to be drawn in it.
    void normal();
    void up();
    void down();
    void drawToggled();

    // The look composed off screen, before the layer behind is added: its transparent
    // pixels show the window's background or the pattern.
    QImage composeLook() const;

Q_SIGNALS:
    void Action(const QString &text, int index);
    void Open();
    void MouseEnter();
    void MouseExit();
    void MouseDown(int x, int y);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    enum class Look { Resting, Hover, Pressed, Toggled, Disabled };
    Look currentLook() const;
    QFont captionFont() const;
    bool inside(QPoint p) const;
    void showMenu();
    qint64 ticks() const;
    void makeIconCopies();
    void makeArrow();
    void drawButtonBack(const QImage &background, QPainter &g) const;
    void drawArrow(QPainter &g) const;
    void drawCaption(QPainter &g, Look look) const;
    void drawIcon(QPainter &g) const;
    void drawPattern(QPainter &painter);
    void setToggled(bool value);

    QString m_caption;
    int m_state = 0;
    bool m_inDown = false;
    QString m_textFont;
    int m_textSize = 0;
    QImage m_icon;
    int m_buttonType = PushButton;
    bool m_value = false;
    int m_patternID = 0;
    QImage m_iconDisabled;
    QImage m_iconDown;
    bool m_autoCenterV = true;
    std::unique_ptr<HCMenu> m_menu;
    QImage m_arrowIcon;
    QImage m_arrowIconDisabled;
    qint64 m_myTicks = 0;
    bool m_menuShown = false;
    int m_upBackground = 6000;
    int m_downBackground = 6001;
    int m_toggledBackground = 6002;
    bool m_opened = false;
    TickClock *m_clock = nullptr;
    MouseButtonProbe m_mouseButtonDown;
};
