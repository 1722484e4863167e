#pragma once

#include <sys/file.h>

#include "common/otheruserschild.h"

// Another user holding the lock of a file they could open: run as that user, it opens
// the file and holds its lock until it is destroyed. held() tells whether it got it.
class OtherUsersLock : private OtherUsersChild
{
public:
    OtherUsersLock(const QString &path, uid_t user)
    {
        start(path, [user](const QByteArray &name, int told) {
            if (!becomeUser(user))
                return;
            int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
                return;
            (void)!::write(told, "L", 1);
            for (;;)
                ::pause();
        });
        char byte = 0;
        m_held = m_pid > 0 && ::read(m_pipe, &byte, 1) == 1 && byte == 'L';
    }

    bool held() const { return m_held; }

private:
    bool m_held = false;
};
