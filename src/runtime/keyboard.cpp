#include "runtime/keyboard.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>

namespace Runtime::Keyboard {

namespace {
std::optional<Qt::KeyboardModifiers> g_forced;
}

Qt::KeyboardModifiers modifiers()
{
    if (g_forced)
        return *g_forced;
    return QGuiApplication::queryKeyboardModifiers();
}

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

bool editsText(const QKeyEvent &event)
{
    if (event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete)
        return true;
    static const QKeySequence::StandardKey edits[] = {
        QKeySequence::Undo,          QKeySequence::Redo,
        QKeySequence::Cut,           QKeySequence::Paste,
        QKeySequence::Delete,        QKeySequence::Backspace,
        QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteEndOfLine,   QKeySequence::DeleteCompleteLine,
    };
    for (const QKeySequence::StandardKey edit : edits) {
        if (event.matches(edit))
            return true;
    }
    // A character, as a text field takes one: Ctrl with it makes a shortcut, whatever
    // control character the key carries.
    const QString text = event.text();
    if (text.isEmpty())
        return false;
    const Qt::KeyboardModifiers held = event.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (held == Qt::ControlModifier || held == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    const QChar first = text.front();
    return first.isPrint() || first.category() == QChar::Other_Format || first.category() == QChar::Other_PrivateUse
           || (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

void setModifiersForTests(std::optional<Qt::KeyboardModifiers> modifiers)
{
    g_forced = modifiers;
}

} // namespace Runtime::Keyboard
