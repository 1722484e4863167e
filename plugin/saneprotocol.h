#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <poll.h>

// How the library and a scanner session's program speak over their socket: frames of a
// length, a kind and a payload. The library sends a request; the session answers with
// any number of "allow" frames (a call still under way, and how much longer it may take)
// and one result. Free of Qt, as the session's program is.
namespace Weftkit::Twain::Protocol {

using Clock = std::chrono::steady_clock;

// Init carries the SANE library to open (empty: libsane) and the bounds, in ms, of a
// call and of an end.
enum class Request : uint8_t { Init, Devices, Open, Close, Exit, Info, Scan };
enum class Frame : uint8_t { Request, Allow, Result };

// A scan's answer: the codes the library's source answers with.
enum : int16_t { kScanFailed = 1, kScanCancelled = 3, kScanDone = 6 };

// The longest frame either end takes: a scan at the largest size ScanFrames allows.
constexpr uint32_t kMaxFrame = 1u << 30;

struct Received
{
    Frame kind = Frame::Result;
    std::string payload;
};

// poll as the kernel answers it: nothing ready (0) before the timeout has run out (or
// with none) is no answer of the kernel's, which waits the timeout out, but a seccomp
// filter's in its place, and is taken for a refusal (-1 with EPERM), as its errors are.
int pollAnswered(pollfd *fds, nfds_t count, int timeout);

// The frame's payload is payload then tail (a large block sent as it lies, not copied).
bool sendFrame(int fd, Frame kind, std::string_view payload, std::string_view tail = {});
// The next frame, waiting until deadline (none: for ever); nothing when the other end
// closed, broke the framing, or the deadline passed. gone, when given, is a descriptor
// that becomes readable once the other end's process has ended: the wait stops then,
// even while a copy of that end is still open in some other process.
std::optional<Received> receiveFrame(int fd, const std::optional<Clock::time_point> &deadline, int gone = -1);

// Where a frame's payload beyond its first headSize bytes goes, told that head and the
// size of the rest: size bytes of the caller's, or null when the caller refuses them
// (the frame is then lost, and the stream with it).
using PlaceTail = std::function<char *(const std::string &head, size_t size)>;
// As above, but a payload longer than headSize is read straight to where place says:
// the payload received is its head alone. A large block is never held twice.
std::optional<Received> receiveFrame(int fd, const std::optional<Clock::time_point> &deadline, int gone,
                                     size_t headSize, const PlaceTail &place);

// A payload's values: numbers as the machine holds them (both ends are one build on one
// machine), strings and lists of strings with a 32-bit count first.
class Writer
{
public:
    template<class T>
        requires std::is_arithmetic_v<T>
    Writer &operator<<(T value)
    {
        raw(&value, sizeof value);
        return *this;
    }
    Writer &operator<<(const std::string &text)
    {
        *this << uint32_t(text.size());
        m_bytes += text;
        return *this;
    }
    Writer &operator<<(const std::vector<std::string> &list)
    {
        *this << uint32_t(list.size());
        for (const std::string &text : list)
            *this << text;
        return *this;
    }
    void raw(const void *data, size_t size) { m_bytes.append(static_cast<const char *>(data), size); }
    void reserve(size_t size) { m_bytes.reserve(size); }
    std::string take() { return std::move(m_bytes); }

private:
    std::string m_bytes;
};

// Reads what a Writer wrote; a value past the end reads as zero or empty and leaves the
// reader bad for good.
class Reader
{
public:
    explicit Reader(const std::string &bytes) : m_bytes(bytes) {}

    template<class T>
        requires std::is_arithmetic_v<T>
    Reader &operator>>(T &value)
    {
        value = T();
        if (take(sizeof value))
            std::memcpy(&value, m_bytes.data() + m_at - sizeof value, sizeof value);
        return *this;
    }
    Reader &operator>>(std::string &text)
    {
        uint32_t size = 0;
        *this >> size;
        text.clear();
        if (take(size))
            text.assign(m_bytes.data() + m_at - size, size);
        return *this;
    }
    Reader &operator>>(std::vector<std::string> &list)
    {
        uint32_t count = 0;
        *this >> count;
        list.clear();
        for (uint32_t i = 0; m_good && i < count; ++i) {
            std::string text;
            *this >> text;
            if (m_good)
                list.push_back(std::move(text));
        }
        return *this;
    }
    // The next size bytes, or null (and the reader bad) when fewer are left.
    const char *raw(size_t size) { return take(size) ? m_bytes.data() + m_at - size : nullptr; }

    bool good() const { return m_good; }
    size_t left() const { return m_bytes.size() - m_at; }

private:
    bool take(size_t size)
    {
        if (!m_good || size > left()) {
            m_good = false;
            return false;
        }
        m_at += size;
        return true;
    }

    const std::string &m_bytes;
    size_t m_at = 0;
    bool m_good = true;
};

template<class... T>
std::string pack(const T &...values)
{
    Writer out;
    (out << ... << values);
    return out.take();
}

} // namespace Weftkit::Twain::Protocol
