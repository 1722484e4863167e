#include "saneprotocol.h"

#include <algorithm>
#include <cerrno>

#include <poll.h>
#include <sys/socket.h>

namespace Weftkit::Twain::Protocol {

namespace {

using std::chrono::milliseconds;

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= size_t(sent);
    }
    return true;
}

// Reads exactly size bytes, waiting until deadline (none: for ever).
bool readAll(int fd, char *data, size_t size, const std::optional<Clock::time_point> &deadline)
{
    while (size > 0) {
        if (deadline) {
            const auto left = std::chrono::ceil<milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            pollfd ready{fd, POLLIN, 0};
            const int polled = ::poll(&ready, 1, int(std::min<qint64>(left.count(), 60'000)));
            if (polled < 0 && errno != EINTR)
                return false;
            if (polled <= 0)
                continue;
        }
        const ssize_t got = ::recv(fd, data, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= size_t(got);
    }
    return true;
}

} // namespace

bool sendFrame(int fd, Frame kind, const QByteArray &payload)
{
    QByteArray frame;
    frame.reserve(5 + payload.size());
    const quint32 length = quint32(payload.size());
    frame.append(reinterpret_cast<const char *>(&length), sizeof length);
    frame.append(char(kind));
    frame.append(payload);
    return writeAll(fd, frame.constData(), size_t(frame.size()));
}

std::optional<Received> receiveFrame(int fd, const std::optional<Clock::time_point> &deadline)
{
    quint32 length = 0;
    char kind = 0;
    if (!readAll(fd, reinterpret_cast<char *>(&length), sizeof length, deadline) || length > kMaxFrame
        || !readAll(fd, &kind, 1, deadline))
        return std::nullopt;
    Received r{Frame(kind), QByteArray(qsizetype(length), Qt::Uninitialized)};
    if (!readAll(fd, r.payload.data(), length, deadline))
        return std::nullopt;
    return r;
}

} // namespace Weftkit::Twain::Protocol
