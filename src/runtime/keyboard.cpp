/*
 * Modifier queries are answered from a process-wide test override while one is set, and otherwise
 * from Qt's live query.
 */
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

void setModifiersForTests(std::optional<Qt::KeyboardModifiers> modifiers)
{
    g_forced = modifiers;
}

} // namespace Runtime::Keyboard
