/*
 * Tells a picture by matching its first bytes against each accepted format's opening signature;
 * fewer bytes than a signature never match it.
 */
#include "shared/picturekind.h"

namespace PictureKind {

bool isPicture(const QByteArray &head)
{
    // Signatures with zero bytes carry explicit lengths, since built from a plain string they
    // would stop at the first zero.
    static const QByteArray starts[] = {
        QByteArray("\xff\xd8\xff", 3),         // JPEG
        QByteArray("\x89PNG\r\n\x1a\n", 8),    // PNG
        QByteArray("GIF87a"),                  // GIF
        QByteArray("GIF89a"),
        QByteArray("BM"),                      // BMP
        QByteArray("II*\0", 4),                // TIFF, both byte orders
        QByteArray("MM\0*", 4),
    };
    for (const QByteArray &start : starts) {
        if (head.startsWith(start))
            return true;
    }
    // WebP is "RIFF", four size bytes, then "WEBP" at offset 8, so it needs twelve bytes.
    return head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP";
}

} // namespace PictureKind
