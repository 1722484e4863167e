/*
 * Implements the socket framing: each frame is a 4-byte length in the machine's own byte order, a
 * one-byte kind, then the payload. sendFrame hands head, payload and tail to one scatter write,
 * and receiveFrame reads the head, then the payload, sending any bytes past headSize to the
 * caller's buffer. Both loop over partial transfers and EINTR. Reads also stop at a deadline or
 * when the gone descriptor turns readable, checked through pollAnswered.
 */
#include "saneprotocol.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

namespace Weftkit::Twain::Protocol {

namespace {

using std::chrono::milliseconds;

// Sends the parts as one stream, in as few calls as the socket takes them: a frame's
// head and payload arrive together, and the other end wakes once for them.
bool writeAll(int fd, iovec *parts, size_t count)
{
    while (count > 0) {
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = count;
        const ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        // Drops each fully sent part, then trims the partly sent one. Example: parts of 5 and 100
        // bytes with 20 sent leave the second part starting 15 bytes in, with 85 bytes left.
        size_t left = size_t(sent);
        while (count > 0 && left >= parts->iov_len) {
            left -= parts->iov_len;
            ++parts;
            --count;
        }
        if (count > 0) {
            parts->iov_base = static_cast<char *>(parts->iov_base) + left;
            parts->iov_len -= left;
        }
    }
    return true;
}

// Reads exactly size bytes, waiting until deadline (none: for ever) or until gone is
// readable while nothing is left to read.
bool readAll(int fd, char *data, size_t size, const std::optional<Clock::time_point> &deadline, int gone)
{
    while (size > 0) {
        if (deadline || gone >= 0) {
            int64_t wait = -1;
            if (deadline) {
                const auto left = std::chrono::ceil<milliseconds>(*deadline - Clock::now());
                if (left.count() <= 0)
                    return false;
                // A single poll waits at most a minute; the loop works out the remaining time
                // again on each round.
                wait = std::min<int64_t>(left.count(), 60'000);
            }
            pollfd ready[] = {{fd, POLLIN, 0}, {gone, POLLIN, 0}};
            // With gone below zero, only fd is polled.
            const int polled = pollAnswered(ready, gone >= 0 ? 2 : 1, int(wait));
            if (polled < 0 && errno != EINTR)
                return false;
            // A timeout that ran out loops back to the deadline check, which then fails. An early
            // empty answer arrives as -1 with EPERM and has already failed above.
            if (polled <= 0)
                continue;
            // Bytes still waiting are read first, as the other end sent them before it went.
            if (ready[0].revents == 0)
                return false;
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

int pollAnswered(pollfd *fds, nfds_t count, int timeout)
{
    const auto asked = Clock::now();
    const int polled = ::poll(fds, count, timeout);
    // Example: a 500 ms timeout that yields 0 after 3 ms is a refusal.
    if (polled == 0 && (timeout < 0 || Clock::now() - asked < milliseconds(timeout))) {
        errno = EPERM;
        return -1;
    }
    return polled;
}

bool sendFrame(int fd, Frame kind, std::string_view payload, std::string_view tail)
{
    // Checked before the sum is narrowed to 32 bits, so an oversized payload cannot wrap the
    // length.
    if (payload.size() + tail.size() > kMaxFrame)
        return false;
    char head[5];
    const uint32_t length = uint32_t(payload.size() + tail.size());
    std::memcpy(head, &length, sizeof length);
    head[4] = char(kind);
    iovec parts[] = {{head, sizeof head},
                     {const_cast<char *>(payload.data()), payload.size()},
                     {const_cast<char *>(tail.data()), tail.size()}};
    return writeAll(fd, parts, std::size(parts));
}

std::optional<Received> receiveFrame(int fd, const std::optional<Clock::time_point> &deadline, int gone)
{
    return receiveFrame(fd, deadline, gone, kMaxFrame, {});
}

std::optional<Received> receiveFrame(int fd, const std::optional<Clock::time_point> &deadline, int gone,
                                     size_t headSize, const PlaceTail &place)
{
    char head[5];
    if (!readAll(fd, head, sizeof head, deadline, gone))
        return std::nullopt;
    uint32_t length = 0;
    std::memcpy(&length, head, sizeof length);
    if (length > kMaxFrame)
        return std::nullopt;
    // The plain overload passes kMaxFrame as headSize, so its whole payload lands here.
    Received r{Frame(head[4]), std::string(std::min<size_t>(length, headSize), '\0')};
    if (!readAll(fd, r.payload.data(), r.payload.size(), deadline, gone))
        return std::nullopt;
    // Example: a length of 1000 with headSize 16 leaves 984 bytes for place.
    const size_t tail = length - r.payload.size();
    if (tail == 0)
        return r;
    // Without place, or with a null answer from it, the unread tail desynchronises the stream.
    char *to = place ? place(r.payload, tail) : nullptr;
    if (!to || !readAll(fd, to, tail, deadline, gone))
        return std::nullopt;
    return r;
}

} // namespace Weftkit::Twain::Protocol
