/*
 * Converts between QString and MacRoman, Windows-1252 or UTF-8 bytes. UTF-8 goes through Qt and
 * pure ASCII is copied as Latin-1. Anything else goes through iconv, with one descriptor per
 * thread, set and direction that is reset before each use. outside() finds unheld characters by
 * round-tripping each one, and toMacRomanOrUtf8 and takeEncodingMark write and read files by the
 * UTF-8 mark.
 */
#include "runtime/textcodec.h"

#include <QStringDecoder>

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace Runtime {
namespace {

const char *iconvName(Encoding encoding)
{
    switch (encoding) {
    case Encoding::MacRoman:
        return "MACINTOSH";
    case Encoding::Windows1252:
        return "CP1252";
    case Encoding::Utf8:
        return "UTF-8";
    }
    return "UTF-8";
}

// One conversion descriptor per direction, encoding and thread: iconv_open is far
// dearer than a short conversion, and descriptors are not safe to share.
class Converter
{
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (m_cd != invalid())
            iconv_close(m_cd);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    bool valid() const { return m_cd != invalid(); }
    // Each caller gets the descriptor reset, so no shift state left by an earlier conversion on
    // this thread carries into the next one.
    iconv_t handle()
    {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr); // back to the initial state
        return m_cd;
    }

private:
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }
    iconv_t m_cd;
};

Converter &decoder(Encoding encoding)
{
    // Opened on each thread's first call and closed when the thread ends; all three open even when
    // only one is asked for.
    thread_local Converter mac("UTF-32LE", iconvName(Encoding::MacRoman));
    thread_local Converter win("UTF-32LE", iconvName(Encoding::Windows1252));
    thread_local Converter utf("UTF-32LE", iconvName(Encoding::Utf8));
    switch (encoding) {
    case Encoding::MacRoman:
        return mac;
    case Encoding::Windows1252:
        return win;
    case Encoding::Utf8:
        break;
    }
    return utf;
}

Converter &encoder(Encoding encoding)
{
    thread_local Converter mac(iconvName(Encoding::MacRoman), "UTF-32LE");
    thread_local Converter win(iconvName(Encoding::Windows1252), "UTF-32LE");
    thread_local Converter utf(iconvName(Encoding::Utf8), "UTF-32LE");
    switch (encoding) {
    case Encoding::MacRoman:
        return mac;
    case Encoding::Windows1252:
        return win;
    case Encoding::Utf8:
        break;
    }
    return utf;
}

bool isAscii(QByteArrayView bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

QString decode(QByteArrayView bytes, Encoding encoding)
{
    if (encoding == Encoding::Utf8) {
        // fromUtf8 would drop a leading U+FEFF; here it is a character of the text,
        // since whoever reads a file strips the mark that begins it.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        return utf8(bytes);
    }
    if (isAscii(bytes)) // the common case: both sets agree with ASCII below 0x80
        return QString::fromLatin1(bytes);

    Converter &conv = decoder(encoding);
    // If iconv cannot open the set, the bytes are read as Latin-1 rather than failing.
    if (!conv.valid())
        return QString::fromLatin1(bytes);
    iconv_t cd = conv.handle();

    std::vector<char32_t> out(bytes.size() + 1);
    char *in = const_cast<char *>(bytes.data());
    size_t inLeft = bytes.size();
    char *outPtr = reinterpret_cast<char *>(out.data());
    size_t outLeft = out.size() * sizeof(char32_t);
    // At a byte it cannot convert, iconv returns (size_t)-1; the loop writes U+FFFD, skips that
    // byte and resumes, so 'A', an unmapped byte, 'B' gives three characters. Any other error ends
    // the text there.
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            break;
        // A byte without a character in this set: show the replacement character.
        *reinterpret_cast<char32_t *>(outPtr) = U'\uFFFD';
        outPtr += sizeof(char32_t);
        outLeft -= sizeof(char32_t);
        ++in;
        --inLeft;
    }
    // The length is how far iconv advanced the output pointer, counted in four-byte characters.
    const auto count = static_cast<qsizetype>((outPtr - reinterpret_cast<char *>(out.data())) / sizeof(char32_t));
    return QString::fromUcs4(out.data(), count);
}

QByteArray encode(QStringView text, Encoding encoding)
{
    if (encoding == Encoding::Utf8)
        return text.toUtf8();
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return text.toLatin1();

    Converter &conv = encoder(encoding);
    const QList<uint> ucs4 = text.toUcs4();
    if (!conv.valid())
        return text.toLatin1();
    iconv_t cd = conv.handle();

    // Both target sets use one byte per character.
    QByteArray out(ucs4.size(), Qt::Uninitialized);
    char *in = reinterpret_cast<char *>(const_cast<uint *>(ucs4.data()));
    size_t inLeft = ucs4.size() * sizeof(uint);
    char *outPtr = out.data();
    size_t outLeft = out.size();
    // A character the set lacks makes iconv fail with EILSEQ; it becomes '?' and one UCS-4 unit is
    // skipped, and the loop stops once the output is full rather than write past it.
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1))
            break;
        if (errno != EILSEQ || outLeft == 0)
            break;
        *outPtr++ = '?';
        --outLeft;
        in += sizeof(uint);
        inLeft -= sizeof(uint);
    }
    out.truncate(outPtr - out.data());
    return out;
}

namespace {
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
} // namespace

bool macRomanHolds(QStringView text)
{
    return outsideMacRoman(text).isEmpty();
}

QString outside(QStringView text, Encoding encoding)
{
    QString unheld;
    qsizetype i = 0;
    while (i < text.size()) {
        // A surrogate pair is tested as one character, so an emoji is reported whole; a lone high
        // surrogate at the end is tested alone.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QStringView character = text.sliced(i, length);
        // A character the set lacks comes back as '?' and differs, while '?' itself returns
        // unchanged; each unheld character is added once.
        if (decode(encode(character, encoding), encoding) != character && !unheld.contains(character))
            unheld += character;
        i += length;
    }
    return unheld;
}

QByteArray toMacRomanOrUtf8(QStringView text)
{
    const QByteArray mac = toMacRoman(text);
    // MacRoman is kept only when it decodes back to exactly the text and its bytes do not begin
    // like the UTF-8 mark, which takeEncodingMark would strip and misread.
    if (fromMacRoman(mac) == text && !mac.startsWith(kUtf8Mark))
        return mac;
    return QByteArray(kUtf8Mark) + text.toUtf8();
}

Encoding takeEncodingMark(QByteArray *data)
{
    // No mark means MacRoman, so an empty file reads as MacRoman too.
    if (!data->startsWith(kUtf8Mark))
        return Encoding::MacRoman;
    data->remove(0, 3);
    return Encoding::Utf8;
}

} // namespace Runtime
