/*
 * Finds where an HTTP answer's head ends in a buffer that grows as bytes arrive, parses it, and
 * cuts it off the buffer's front. takeHead drives the work: headEnd searches from *scanFrom for
 * the blank line, parseHead fills the Head using parseStatusLine, and the loop starts again after
 * every 1xx interim head except 101. *scanFrom goes back to 0 once a head is removed, because the
 * bytes that follow have not been searched yet.
 */
#include "runtime/httpresponse.h"

#include <algorithm>
#include <cctype>

#include <QList>

namespace Runtime::HTTPResponse {

namespace {

// Where the blank line that ends the head ends, or -1 while it has not arrived.
qsizetype headEnd(const QByteArray &buffer, qsizetype *scanFrom)
{
    // A bare "\n\n" ends the head as well as "\r\n\r\n". For "HTTP/1.0 200 OK\r\n\r\n" the last
    // '\n' is at 18, j steps past '\r' at 17 to '\n' at 16, and 19 is returned.
    for (qsizetype i = *scanFrom; i < buffer.size(); ++i) {
        if (buffer.at(i) != '\n')
            continue;
        qsizetype j = i - 1;
        if (j >= 0 && buffer.at(j) == '\r')
            --j;
        if (j >= 0 && buffer.at(j) == '\n')
            return i + 1;
    }
    *scanFrom = buffer.size();
    return -1;
}

bool parseHead(QByteArrayView block, Head *head)
{
    const QList<QByteArray> lines = block.toByteArray().split('\n');
    QByteArrayView statusLine = lines.value(0);
    if (statusLine.endsWith('\r'))
        statusLine.chop(1);
    head->status = parseStatusLine(statusLine);
    if (head->status == 0)
        return false;
    // The reason starts after "HTTP/1.0 200 ", which is 13 bytes long, so "OK" is kept.
    head->reason = statusLine.size() > 13 ? statusLine.sliced(13).trimmed().toByteArray() : QByteArray();
    head->headers = InternetHeaders();
    QByteArray name;
    QByteArray value;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty() && (line.at(0) == ' ' || line.at(0) == '\t')) {
            // A folded line continues the header before it.
            if (!name.isEmpty())
                value += ' ' + line.trimmed();
            continue;
        }
        if (!name.isEmpty())
            head->headers.append(name, value);
        name.clear();
        const qsizetype colon = line.indexOf(':');
        // A line with no colon, or one starting with a colon, is skipped. Because name was
        // cleared, folded lines after it are dropped too.
        if (colon <= 0)
            continue;
        name = line.left(colon);
        value = line.mid(colon + 1);
    }
    if (!name.isEmpty())
        head->headers.append(name, value);

    // A Content-Length that is missing, negative or not a number leaves -1.
    head->contentLength = -1;
    if (head->headers.contains("Content-Length")) {
        bool ok = false;
        const qint64 length = head->headers.rawValue("Content-Length").toLongLong(&ok);
        if (ok && length >= 0)
            head->contentLength = length;
    }
    return true;
}

} // namespace

int parseStatusLine(QByteArrayView line)
{
    if (!line.startsWith("HTTP/") || line.size() < 12)
        return 0;
    // The fixed layout is a digit, a dot and a digit at 5 to 7, a space at 8, three digits at 9 to
    // 11, then a space or the end.
    const QByteArrayView version = line.sliced(5, 3);
    if (!std::isdigit(static_cast<unsigned char>(version[0])) || version[1] != '.'
        || !std::isdigit(static_cast<unsigned char>(version[2])) || line[8] != ' ')
        return 0;
    const QByteArrayView code = line.sliced(9, 3);
    if (!std::all_of(code.begin(), code.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return 0;
    if (line.size() > 12 && line[12] != ' ')
        return 0;
    const int status = code.toInt();
    return status >= 100 ? status : 0;
}

Progress takeHead(QByteArray &buffer, qsizetype *scanFrom, Head *head)
{
    for (;;) {
        const qsizetype end = headEnd(buffer, scanFrom);
        if (end < 0) {
            // The size limit is checked first, so an oversized head is reported as TooLarge even
            // when it is not HTTP.
            if (buffer.size() >= kHeadLimit)
                return Progress::TooLarge;
            // An answer that cannot be HTTP need not be read to its end.
            if (buffer.size() >= 5 && !buffer.startsWith("HTTP/"))
                return Progress::NotHttp;
            return Progress::Incomplete;
        }
        if (!parseHead(QByteArrayView(buffer).first(end), head))
            return Progress::NotHttp;
        // An interim head is dropped here. On the next pass, parseHead replaces *head with the
        // head that follows it.
        buffer.remove(0, end);
        *scanFrom = 0;
        // Interim answers come before the real one; 101 is no interim answer.
        if (head->status < 100 || head->status >= 200 || head->status == 101)
            return Progress::Complete;
    }
}

} // namespace Runtime::HTTPResponse
