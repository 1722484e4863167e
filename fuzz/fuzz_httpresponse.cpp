// Any bytes as the answer of an HTTP server, arriving in pieces whose sizes come from
// the input: reading the head never fails in any other way than the four it has,
// the pieces give the same head and the same rest as the whole answer at once, and
// every header and date in it can be asked for.

#include <QDateTime>

#include "fuzzfile.h"
#include "runtime/httpresponse.h"
#include "shared/utilidades.h"

using FuzzFile::require;
namespace R = Runtime::HTTPResponse;

namespace {

struct Outcome {
    R::Progress progress = R::Progress::Incomplete;
    R::Head head;
    QByteArray rest;
};

// Feeds the answer as a socket would hand it over: at most the room left under the
// cap (at least a byte) of each piece.
Outcome read(const QByteArray &answer, const QList<qsizetype> &pieces)
{
    Outcome out;
    QByteArray buffer;
    qsizetype scanFrom = 0;
    qsizetype at = 0;
    qsizetype piece = 0;
    while (at < answer.size()) {
        const qsizetype room = std::max<qsizetype>(R::kHeadLimit - buffer.size(), 1);
        const qsizetype take = std::min({pieces.isEmpty() ? answer.size() : pieces[piece++ % pieces.size()],
                                         answer.size() - at, room});
        buffer += answer.mid(at, take);
        at += take;
        out.progress = R::takeHead(buffer, &scanFrom, &out.head);
        require(scanFrom >= 0 && scanFrom <= buffer.size());
        if (out.progress != R::Progress::Incomplete)
            break;
    }
    out.rest = buffer + answer.mid(at);
    return out;
}

bool sameHeaders(const Runtime::InternetHeaders &a, const Runtime::InternetHeaders &b)
{
    if (a.Count() != b.Count())
        return false;
    for (int i = 0; i < a.Count(); ++i) {
        if (a.Name(i) != b.Name(i) || a.Value(i) != b.Value(i))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto [pieces, answer] = FuzzFile::pieces(data, size, 1);
    const Outcome whole = read(answer, {});
    const Outcome inPieces = read(answer, pieces);
    // Pieces may only be judged sooner: an answer that is not HTTP shows it early.
    if (whole.progress == R::Progress::Complete || inPieces.progress == R::Progress::Complete) {
        require(whole.progress == inPieces.progress);
        require(whole.head.status == inPieces.head.status && whole.head.contentLength == inPieces.head.contentLength);
        require(sameHeaders(whole.head.headers, inPieces.head.headers));
        require(whole.rest == inPieces.rest);
    }
    if (whole.progress != R::Progress::Complete)
        return 0;

    const R::Head &head = whole.head;
    require(head.status >= 100 && head.status <= 999 && (head.status >= 200 || head.status == 101));
    require(head.contentLength >= -1);
    require(head.contentLength == -1 || head.headers.contains("Content-Length"));
    for (int i = 0; i < head.headers.Count(); ++i) {
        const QString name = head.headers.Name(i);
        require(!name.contains(u'\n') && !name.contains(u':'));
        head.headers.Value(name);
    }
    Utilidades::ParseHTTPDate(head.headers.Value(QStringLiteral("Last-Modified")));
    Utilidades::ParseHTTPDate(head.headers.Value(QStringLiteral("Date")));
    return 0;
}
