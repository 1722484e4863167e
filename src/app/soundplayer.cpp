#include "app/soundplayer.h"

#include <canberra.h>

#include <QFile>
#include <QFileInfo>

#include "runtime/dialogseam.h"

namespace SoundPlayer {

namespace {

std::function<bool(const QString &)> &testPlayer()
{
    static std::function<bool(const QString &)> player;
    return player;
}

// One context for the whole run, so that a sound plays on after play() returns.
ca_context *context()
{
    static ca_context *shared = [] {
        ca_context *created = nullptr;
        if (ca_context_create(&created) != CA_SUCCESS)
            return static_cast<ca_context *>(nullptr);
        ca_context_change_props(created, CA_PROP_APPLICATION_NAME, "Oculora", nullptr);
        return created;
    }();
    return shared;
}

} // namespace

bool play(const QString &soundFile)
{
    if (testPlayer())
        return testPlayer()(soundFile);
    if (soundFile == QStringView(kSystemSound)) {
        Runtime::DialogSeam::beep();
        return true;
    }
    if (!QFileInfo(soundFile).isFile())
        return false;
    ca_context *player = context();
    if (!player)
        return false;
    return ca_context_play(player, 0, CA_PROP_MEDIA_FILENAME, QFile::encodeName(soundFile).constData(),
                           nullptr) == CA_SUCCESS;
}

void setPlayerForTesting(std::function<bool(const QString &)> player)
{
    testPlayer() = std::move(player);
}

} // namespace SoundPlayer
