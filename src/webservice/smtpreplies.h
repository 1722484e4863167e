#pragma once

#include <optional>

#include <QByteArray>
#include <QByteArrayView>

// The replies of an SMTP server, read from the bytes as they arrive and apart from
// any socket: whole lines joined across reads, a multi-line reply ("250-…") counting
// at its last line.
class SmtpReplies final
{
public:
    // A reply longer than this is garbage, not a reply.
    static constexpr qsizetype kMaxReplyBytes = 16 * 1024;

    struct Reply {
        QByteArray code; // the first three bytes of its last line, whatever they are
        QByteArray text; // its lines, each ended by CR
    };

    static bool isCode(QByteArrayView text);

    void add(const QByteArray &bytes);
    // The next whole reply, or none while it has not arrived (or is garbage).
    std::optional<Reply> next();
    // Once next() has none: what is left, with the reply begun, is over
    // kMaxReplyBytes, so the server sends garbage.
    bool overflowing() const;
    // The start of that garbage, as a refusal shows it.
    QByteArray garbage() const;
    void clear();

private:
    QByteArray m_buffer;
    qsizetype m_pos = 0;  // what of m_buffer has been read
    QByteArray m_reply;   // the lines of a multi-line reply so far
};
