#pragma once

#include <Qt>

// How a saved window state is applied, and the modifier keys that choose it: Alt and
// Ctrl hide its windows, Alt alone appends it, otherwise (Ctrl alone too) it is set. The
// Windows menu and the states editor name the use on their item and button from these
// keys, and apply the use they name.
enum class StateUse { Set, Append, Hide };

inline StateUse stateUseFor(Qt::KeyboardModifiers keys)
{
    if (!keys.testFlag(Qt::AltModifier))
        return StateUse::Set;
    return keys.testFlag(Qt::ControlModifier) ? StateUse::Hide : StateUse::Append;
}
