#include "runtime/keyboard.h"

#include <QGuiApplication>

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

void setModifiersForTests(std::optional<Qt::KeyboardModifiers> modifiers)
{
    g_forced = modifiers;
}

} // namespace Runtime::Keyboard
