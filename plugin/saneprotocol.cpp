#include "saneprotocol.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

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
            const int polled = ::poll(&ready, 1, int(std::min<int64_t>(left.count(), 60'000)));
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

bool sendFrame(int fd, Frame kind, const std::string &payload)
{
    if (payload.size() > kMaxFrame)
        return false;
    char head[5];
    const uint32_t length = uint32_t(payload.size());
    std::memcpy(head, &length, sizeof length);
    head[4] = char(kind);
    return writeAll(fd, head, sizeof head) && writeAll(fd, payload.data(), payload.size());
}

std::optional<Received> receiveFrame(int fd, const std::optional<Clock::time_point> &deadline)
{
    uint32_t length = 0;
    char kind = 0;
    if (!readAll(fd, reinterpret_cast<char *>(&length), sizeof length, deadline) || length > kMaxFrame
        || !readAll(fd, &kind, 1, deadline))
        return std::nullopt;
    Received r{Frame(kind), std::string(length, '\0')};
    if (!readAll(fd, r.payload.data(), length, deadline))
        return std::nullopt;
    return r;
}

} // namespace Weftkit::Twain::Protocol
