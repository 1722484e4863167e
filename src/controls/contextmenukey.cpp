/*
 * An application-wide event filter turns Shift+F10, pressed on an enabled widget, into a keyboard
 * context-menu event sent to that widget, and swallows the key press.
 */
#include "controls/contextmenukey.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace ContextMenuKey {

namespace {

class ShiftF10 final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto *key = static_cast<const QKeyEvent *>(event);
        // The keypad modifier is masked off and Shift must then be the only modifier, so
        // Ctrl+Shift+F10 passes through untouched.
        if (key->key() != Qt::Key_F10 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::ShiftModifier)
            return false;
        auto *control = static_cast<QWidget *>(watched);
        if (!control->isEnabled())
            return false;
        // Where the platform puts the Menu key's: the middle of the control's caret.
        const QPoint at = control->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QContextMenuEvent asked(QContextMenuEvent::Keyboard, at, control->mapToGlobal(at), key->modifiers());
        QCoreApplication::sendEvent(control, &asked);
        // The key press is consumed whether or not the control accepted the menu event.
        return true;
    }
};

} // namespace

void install()
{
    // The filter is a child of the application, and QPointer goes null when it is deleted, so a
    // new application object gets a new filter; with no application, nothing is installed.
    static QPointer<ShiftF10> installed;
    if (installed || !QCoreApplication::instance())
        return;
    installed = new ShiftF10(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(installed);
}

} // namespace ContextMenuKey
