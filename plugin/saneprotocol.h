#pragma once

#include <chrono>
#include <optional>

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

// How the library and a scanner session's program speak over their socket: frames of a
// length, a kind, and what QDataStream makes of the payload. The library sends a
// request; the session answers with any number of "allow" frames (a call still under
// way, and how much longer it may take) and one result.
namespace Weftkit::Twain::Protocol {

using Clock = std::chrono::steady_clock;

// Init carries the SANE library to open (empty: libsane) and the bounds, in ms, of a
// call and of an end.
enum class Request : quint8 { Init, Devices, Open, Close, Exit, Info, Scan };
enum class Frame : quint8 { Request, Allow, Result };

// The longest frame either end takes: a scan at the largest size ScanFrames allows.
constexpr quint32 kMaxFrame = 1u << 30;

struct Received
{
    Frame kind = Frame::Result;
    QByteArray payload;
};

bool sendFrame(int fd, Frame kind, const QByteArray &payload);
// The next frame, waiting until deadline (none: for ever); nothing when the other end
// closed, broke the framing, or the deadline passed.
std::optional<Received> receiveFrame(int fd, const std::optional<Clock::time_point> &deadline);

template<class... T>
QByteArray pack(const T &...values)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    (out << ... << values);
    return bytes;
}

} // namespace Weftkit::Twain::Protocol
