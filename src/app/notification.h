#pragma once

#include <QString>

// Tells the user of news from the server: the chosen notification sound, then a
// message. The system beep volume is never touched.
namespace Notification {

// Uses the application object's sound (none before it exists).
void Notify(const QString &title, const QString &text);
// An empty sound file plays nothing; a missing one is skipped and the message shown.
void Notify(const QString &title, const QString &text, const QString &soundFile);

} // namespace Notification
