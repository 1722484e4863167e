/*
 * Wraps one lock of a host picture. The constructor locks its description and, for a world-type
 * picture, views it as a world that shares a per-picture colour record; unlock, also run by the
 * destructor, drops that view before releasing the host lock.
 */
#include "hostpicture.h"

#include <unordered_map>

#include "runtime.h"

namespace Weftkit {

LockedPicture::LockedPicture(WfPicture picture)
    : m_id(picture)
{
    if (picture == 0)
        return;
    m_locked = Runtime::REALLockPictureDescription(picture, &m_description);
    if (m_locked && m_description.pictureType == WF_PICTURE_WORLD)
        m_world = GWorld::view(m_description);
    if (m_world)
        m_world->shareColors(&portColorsOf(picture));
}

PortColors &LockedPicture::portColorsOf(WfPicture picture)
{
    static std::unordered_map<WfPicture, PortColors> colors;
    return colors[picture];
}

LockedPicture::~LockedPicture()
{
    unlock();
}

void LockedPicture::unlock()
{
    m_world.reset();
    if (m_locked)
        Runtime::REALUnlockPictureDescription(m_id);
    m_locked = false;
}

} // namespace Weftkit
