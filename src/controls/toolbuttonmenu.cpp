/*
 * Makes a tool button open its menu through the dialog seam instead of Qt's own pop-up.
 * openThroughSeam hangs an Opener on the button as its event filter, and the button owns the
 * Opener. The filter takes a left press or Space/Select, shows the menu at the button's lower-left
 * corner and holds the button down until the choice returns. The menu comes from the callback when
 * one is given, otherwise from the button itself.
 */
#include "controls/toolbuttonmenu.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>

#include "controls/accessiblecontrols.h"
#include "runtime/dialogseam.h"

namespace ToolButtonMenu {

namespace {

class Opener final : public QObject
{
public:
    Opener(QToolButton *button, std::function<QMenu *()> menu)
        : QObject(button), m_button(button), m_menu(std::move(menu))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_button || !opens(*event))
            return false;
        // A press on the button while its menu is up closes the menu, and no more.
        if (m_open)
            return true;
        QMenu *menu = m_menu ? m_menu() : m_button->menu();
        if (!menu || !m_button->isEnabled())
            return false;
        // The menu's loop may destroy the button, and with it this filter, its child; when that
        // happens, neither is touched afterwards.
        QPointer<QToolButton> alive(m_button);
        m_open = true;
        m_button->setDown(true);
        Runtime::DialogSeam::execMenu(*menu, m_button->mapToGlobal(QPoint(0, m_button->height())));
        if (!alive)
            return true;
        m_open = false;
        m_button->setDown(false);
        // Eaten, so the button does not also take the press as its own click.
        return true;
    }

private:
    static bool opens(const QEvent &event)
    {
        if (event.type() == QEvent::MouseButtonPress || event.type() == QEvent::MouseButtonDblClick)
            return static_cast<const QMouseEvent &>(event).button() == Qt::LeftButton;
        if (event.type() == QEvent::KeyPress) {
            const auto &key = static_cast<const QKeyEvent &>(event);
            // A held key's repeats do not reopen the menu, and Shift or Ctrl with Space leaves it
            // shut.
            return !key.isAutoRepeat() && (key.key() == Qt::Key_Space || key.key() == Qt::Key_Select)
                   && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        }
        return false;
    }

    QToolButton *m_button;
    std::function<QMenu *()> m_menu;
    bool m_open = false;
};

} // namespace

void openThroughSeam(QToolButton *button, std::function<QMenu *()> menu)
{
    button->installEventFilter(new Opener(button, std::move(menu)));
    // A screen reader shows the menu as the press opens it.
    AccessibleControls::setRole(button, QAccessible::ButtonMenu);
}

} // namespace ToolButtonMenu
