#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include "runtime/internetheaders.h"

// The head of an HTTP answer, read from the bytes as they arrive and apart from any
// socket: the status line, the header lines (folded ones joined) and the body length
// it announces.
namespace Runtime::HTTPResponse {

// A head larger than this is not read on.
inline constexpr qint64 kHeadLimit = 64 * 1024;

// "HTTP/1.0 200 OK": the status, or 0 when the line is no status line.
int parseStatusLine(QByteArrayView line);

struct Head {
    int status = 0;
    QByteArray reason; // the status line's reason phrase, as sent
    InternetHeaders headers;
    qint64 contentLength = -1; // none announced
};

enum class Progress {
    Incomplete, // the blank line that ends the head has not arrived yet
    Complete,   // *head is the answer's head; the buffer holds what follows it
    NotHttp,    // the answer does not start with an HTTP status line
    TooLarge,   // kHeadLimit bytes and still no end of the head
};

// Takes the answer's head off the front of the buffer, with the interim answers (100
// Continue and the like) before it. *scanFrom keeps where the search for the end
// stopped, so bytes that arrive one by one are not looked at again; it starts at 0.
Progress takeHead(QByteArray &buffer, qsizetype *scanFrom, Head *head);

} // namespace Runtime::HTTPResponse
