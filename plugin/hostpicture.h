#pragma once

#include <memory>

#include "weftkit_plugin.h"
#include "world.h"

namespace Weftkit {

// One lock of a host picture for the length of a method call: a world view on its
// pixels when the host lends it as a world, nothing usable otherwise. The view is
// valid only until unlock (or the end of the scope), which also hands a changed
// colour table back to the host.
class LockedPicture final
{
public:
    explicit LockedPicture(WfPicture picture);
    ~LockedPicture();
    LockedPicture(const LockedPicture &) = delete;
    LockedPicture &operator=(const LockedPicture &) = delete;

    WfPicture id() const { return m_id; }
    bool isLocked() const { return m_locked; }
    int type() const { return m_description.pictureType; }
    bool isWorld() const { return m_world != nullptr; }
    GWorld *world() const { return m_world.get(); }
    int width() const { return m_description.width; }
    int height() const { return m_description.height; }
    int depth() const { return m_description.depth; }
    void unlock();

    // The port colours of a host picture's world, kept for as long as the plug-in is.
    static PortColors &portColorsOf(WfPicture picture);

private:
    WfPicture m_id;
    bool m_locked = false;
    REALpictureDescription m_description{};
    std::unique_ptr<GWorld> m_world;
};

} // namespace Weftkit
