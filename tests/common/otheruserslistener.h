#pragma once

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>

#include "common/otheruserschild.h"

// A listener of another user's, run as that user: it answers every request with "ok"
// and tells the test through a pipe when it is listening ('L') and what it was sent ('R').
class OtherUsersListener : private OtherUsersChild
{
public:
    OtherUsersListener(const QString &path, uid_t user)
    {
        start(path, [user](const QByteArray &name, int told) {
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            // Bound as the test, listening as the user: the socket's peer is the user.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || !becomeUser(user)
                || ::listen(fd, 4) != 0)
                return;
            (void)!::write(told, "L", 1);
            for (;;) {
                const int client = ::accept(fd, nullptr, nullptr);
                char bytes[64];
                if (client >= 0 && ::read(client, bytes, sizeof bytes) > 0) {
                    (void)!::write(told, "R", 1);
                    (void)!::write(client, "ok\n", 3);
                }
                ::close(client);
            }
        });
    }

    // Everything it has told so far, waiting for the first byte.
    QByteArray told(bool wait)
    {
        QByteArray all;
        ::fcntl(m_pipe, F_SETFL, wait ? 0 : O_NONBLOCK);
        char byte;
        while (::read(m_pipe, &byte, 1) == 1) {
            all.append(byte);
            ::fcntl(m_pipe, F_SETFL, O_NONBLOCK);
        }
        return all;
    }
};
