// Any bytes as a file name found on disk: the name read keeps every byte (encoding it
// gives the bytes back), the text shown is valid Unicode, and its file: address
// names the same bytes.

#include <QStringDecoder>
#include <QUrl>

#include "fuzzfile.h"
#include "runtime/nativename.h"

using FuzzFile::require;
namespace N = Runtime::NativeName;

namespace {

// The bytes as UTF-8, an initial U+FEFF kept as a character.
QString fromUtf8(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return utf8.decode(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzFile::bytes(data, size);
    const QString name = N::decode(bytes);
    require(N::encode(name) == bytes);
    require(N::hasRawBytes(name) == (fromUtf8(bytes).toUtf8() != bytes));
    const QString shown = N::shown(name);
    require(shown.isValidUtf16() && !N::hasRawBytes(shown));
    // A name that is valid text decodes as itself.
    if (!N::hasRawBytes(name))
        require(name == fromUtf8(bytes));

    // The file: address carries the very bytes of the path.
    if (!bytes.contains('\0')) {
        const QUrl url = N::fileUrl(QStringLiteral("/folder/") + name);
        require(url.isValid() && url.isLocalFile());
        require(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()) == "/folder/" + bytes);
    }
    return 0;
}
