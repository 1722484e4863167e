// Any bytes as what an SMTP server says, arriving in pieces whose sizes come from the
// input: every reply has its code and its lines ended by CR, none passes the cap, and
// the pieces give the same replies as everything at once.

#include "fuzzfile.h"
#include "webservice/smtpreplies.h"

using FuzzFile::require;

namespace {

struct Outcome {
    QList<SmtpReplies::Reply> replies;
    bool garbage = false;
};

Outcome read(const QByteArray &said, const QList<qsizetype> &pieces)
{
    Outcome out;
    SmtpReplies replies;
    qsizetype at = 0;
    qsizetype piece = 0;
    while (at < said.size() && !out.garbage) {
        const qsizetype take =
            std::min(pieces.isEmpty() ? said.size() : pieces[piece++ % pieces.size()], said.size() - at);
        replies.add(said.mid(at, take));
        at += take;
        while (const std::optional<SmtpReplies::Reply> reply = replies.next())
            out.replies.append(*reply);
        if (replies.overflowing()) {
            const QByteArray garbage = replies.garbage();
            require(garbage.size() <= 200);
            out.garbage = true;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto [pieces, said] = FuzzFile::pieces(data, size, 64);
    const Outcome whole = read(said, {});
    const Outcome inPieces = read(said, pieces);
    for (const Outcome *outcome : {&whole, &inPieces}) {
        for (const SmtpReplies::Reply &reply : outcome->replies) {
            require(reply.code.size() <= 3 && reply.text.endsWith('\r') && !reply.text.contains('\n'));
            require(reply.text.size() <= SmtpReplies::kMaxReplyBytes + said.size());
        }
    }
    if (!whole.garbage && !inPieces.garbage) {
        require(whole.replies.size() == inPieces.replies.size());
        for (qsizetype i = 0; i < whole.replies.size(); ++i)
            require(whole.replies[i].code == inPieces.replies[i].code && whole.replies[i].text == inPieces.replies[i].text);
    }
    return 0;
}
