/*
 * Plays the notification sound when one is given, then shows a modal information box with the
 * title as its main text and the text as its informative text.
 */
#include "app/notification.h"

#include <QMessageBox>

#include "app/app.h"
#include "app/soundplayer.h"
#include "runtime/dialogseam.h"

namespace Notification {

void Notify(const QString &title, const QString &text)
{
    const App *application = App::instance();
    // No application object means no sound.
    Notify(title, text, application ? application->gNotSound : QString());
}

void Notify(const QString &title, const QString &text, const QString &soundFile)
{
    if (!soundFile.isEmpty())
        SoundPlayer::play(soundFile);
    QMessageBox box(QMessageBox::Information, QString(), title, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("Notification"));
    box.setInformativeText(text);
    Runtime::DialogSeam::showModal(box);
}

} // namespace Notification
