/*
 * Lines are split by moving a cursor forward through a buffer the reader owns; splitLines reads
 * until atEnd.
 */
#include "runtime/linereader.h"

namespace Runtime {

QByteArray LineReader::readLine()
{
    const qsizetype size = m_data.size();
    if (m_pos >= size)
        return {};
    const char *data = m_data.constData();
    qsizetype end = m_pos;
    while (end < size && data[end] != '\r' && data[end] != '\n')
        ++end;
    QByteArray line = m_data.sliced(m_pos, end - m_pos);
    // A CR directly followed by LF is a single line end, so "a\r\nb" gives "a" then "b", with no
    // empty line between.
    if (end < size && data[end] == '\r' && end + 1 < size && data[end + 1] == '\n')
        ++end;
    // Steps past the end character.
    m_pos = end + 1;
    return line;
}

QList<QByteArray> splitLines(QByteArrayView data)
{
    QList<QByteArray> lines;
    LineReader reader(data.toByteArray());
    while (!reader.atEnd())
        lines.append(reader.readLine());
    return lines;
}

} // namespace Runtime
