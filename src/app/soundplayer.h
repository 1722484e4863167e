#pragma once

#include <functional>

#include <QString>

// Plays a sound file once, without waiting, through libcanberra (the sound theme's
// .oga files and any file it can decode). The name "System" is the plain beep.
namespace SoundPlayer {

inline constexpr char16_t kSystemSound[] = u"System";

// False when the file is missing or cannot be played.
bool play(const QString &soundFile);

// Tests hear the sounds here instead; an empty function restores the real player.
void setPlayerForTesting(std::function<bool(const QString &)> player);

} // namespace SoundPlayer
