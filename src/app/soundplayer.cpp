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

// One property on the context, or one sound played: the list forms of the calls, which
// the library is opened for on first use (lazylibraries.cpp).
int setProperty(ca_context *context, const char *key, const char *value, uint32_t *playId)
{
    ca_proplist *properties = nullptr;
    if (ca_proplist_create(&properties) != CA_SUCCESS)
        return CA_ERROR_OOM;
    int result = ca_proplist_sets(properties, key, value);
    if (result == CA_SUCCESS) {
        result = playId ? ca_context_play_full(context, *playId, properties, nullptr, nullptr)
                        : ca_context_change_props_full(context, properties);
    }
    ca_proplist_destroy(properties);
    return result;
}

// One context for the whole run, so that a sound plays on after play() returns.
ca_context *context()
{
    static ca_context *shared = [] {
        ca_context *created = nullptr;
        if (ca_context_create(&created) != CA_SUCCESS)
            return static_cast<ca_context *>(nullptr);
        setProperty(created, CA_PROP_APPLICATION_NAME, "Oculora", nullptr);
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
    uint32_t id = 0;
    return setProperty(player, CA_PROP_MEDIA_FILENAME, QFile::encodeName(soundFile).constData(), &id) == CA_SUCCESS;
}

void setPlayerForTesting(std::function<bool(const QString &)> player)
{
    testPlayer() = std::move(player);
}

} // namespace SoundPlayer
