#pragma once

#include <optional>

#include <Qt>

// The modifier keys as they are held at this moment (not as the last event had
// them). Option is Alt, Command is Ctrl. Offscreen Qt reports none, so tests set them.
namespace Runtime::Keyboard {

Qt::KeyboardModifiers modifiers();
inline bool OptionKey() { return modifiers().testFlag(Qt::AltModifier); }
inline bool CommandKey() { return modifiers().testFlag(Qt::ControlModifier); }

// Replaces the live state until reset with std::nullopt.
void setModifiersForTests(std::optional<Qt::KeyboardModifiers> modifiers);

} // namespace Runtime::Keyboard
