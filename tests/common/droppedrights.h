#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

// For the rest of its scope the calling thread reaches files as "nobody", also in tests
// run as root: root's right to read and write anything is gone, so a folder's
// permissions hold as they do for a user (only for this thread, and only until the
// scope ends). Without root it changes nothing.
class DroppedFileRights
{
public:
    DroppedFileRights()
    {
        if (::geteuid() == 0) {
            ::setfsuid(kNobody);
            m_dropped = ::setfsuid(kNobody) == int(kNobody);
        }
    }
    ~DroppedFileRights() { restore(); }
    DroppedFileRights(const DroppedFileRights &) = delete;
    DroppedFileRights &operator=(const DroppedFileRights &) = delete;

    // Gives the rights back before the scope ends.
    void restore()
    {
        if (m_dropped)
            ::setfsuid(0);
        m_dropped = false;
    }

    // False when the test runs as root and could not give up root's rights.
    bool effective() const { return ::geteuid() != 0 || m_dropped; }

private:
    static constexpr uid_t kNobody = 65534;
    bool m_dropped = false;
};
