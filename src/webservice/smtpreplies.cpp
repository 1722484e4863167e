#include "webservice/smtpreplies.h"

#include <algorithm>

bool SmtpReplies::isCode(QByteArrayView text)
{
    return text.size() == 3 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void SmtpReplies::add(const QByteArray &bytes)
{
    // What was read goes only now, so a read of many lines costs no more than its length.
    m_buffer.remove(0, m_pos);
    m_pos = 0;
    m_buffer += bytes;
}

std::optional<SmtpReplies::Reply> SmtpReplies::next()
{
    for (;;) {
        // A reply continued past the cap is garbage.
        if (m_reply.size() > kMaxReplyBytes)
            return std::nullopt;
        const qsizetype end = m_buffer.indexOf('\n', m_pos);
        if (end < 0)
            return std::nullopt;
        QByteArrayView line = QByteArrayView(m_buffer).sliced(m_pos, end - m_pos);
        m_pos = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        m_reply += line;
        m_reply += '\r';
        // "250-" continues a reply; its last line decides.
        if (line.size() >= 4 && line.at(3) == '-' && isCode(line.first(3)))
            continue;
        return Reply{line.first(std::min<qsizetype>(line.size(), 3)).toByteArray(), std::exchange(m_reply, {})};
    }
}

bool SmtpReplies::overflowing() const
{
    return m_buffer.size() - m_pos + m_reply.size() > kMaxReplyBytes;
}

QByteArray SmtpReplies::garbage() const
{
    constexpr qsizetype kShown = 200;
    QByteArray start = m_reply.left(kShown);
    start.append(QByteArrayView(m_buffer).sliced(m_pos).first(std::min(kShown - start.size(), m_buffer.size() - m_pos)));
    return start;
}

void SmtpReplies::clear()
{
    m_buffer.clear();
    m_pos = 0;
    m_reply.clear();
}
