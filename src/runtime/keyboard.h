#pragma once

#include <optional>

#include <Qt>

class QKeyEvent;

// The modifier keys as they are held at this moment (not as the last event had
// them). Option is Alt, Command is Ctrl. Offscreen Qt reports none, so tests set them.
namespace Runtime::Keyboard {

Qt::KeyboardModifiers modifiers();
inline bool OptionKey() { return modifiers().testFlag(Qt::AltModifier); }
inline bool CommandKey() { return modifiers().testFlag(Qt::ControlModifier); }

// Whether the key is a modifier pressed on its own (Shift, Ctrl, Alt, ...): it types
// nothing, and comes before every shortcut, so a control that a typed key changes takes
// no notice of it, as the runtime raised no key event for it.
bool isModifierKey(int key);

// Whether the key, pressed in a text field, edits its text: a character, Backspace,
// Delete, cut, paste, undo or redo, by the desktop's standard keys too. Keys that only
// move the caret, select, copy, move the focus or stand for a shortcut edit nothing.
bool editsText(const QKeyEvent &event);

// Replaces the live state until reset with std::nullopt.
void setModifiersForTests(std::optional<Qt::KeyboardModifiers> modifiers);

} // namespace Runtime::Keyboard
