// Any bytes as a downloaded picture: the picture read is the one Qt's reader gives for
// the bytes the check lets through (none for the rest) within the budget of decodes,
// whether the fast JPEG road takes it or leaves it, in one band or several, whole or
// read smaller.

#include "boundedreader.h"
#include "fuzzfile.h"
#include "picturebytes.h"
#include "shared/picturecheck.h"
#include "shared/plainjpeg.h"

using FuzzFile::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzFile::bytes(data, size);
    // Qt's reader is only ever given what the check lets through, in its format.
    QImage expected;
    bool overBudget = false;
    const auto decodable = PictureBytes::decodable(bytes);
    if (decodable) {
        PictureBytes::BoundedReader reader(*decodable, true);
        expected = reader.read();
        overBudget = reader.refusal() == PictureBytes::kRefusedMemory;
    }

    // The fast road may read within the budget what Qt's reader could not.
    const QImage whole = Utilidades::ReadPicture(bytes, QSize()).picture;
    require((whole.format() == expected.format() && whole == expected) || (overBudget && expected.isNull()));

    // Decoded in bands side by side, a picture the fast road takes is the same.
    const QByteArray checked = decodable ? decodable->bytes : QByteArray();
    PlainJpeg jpeg(checked, Utilidades::kPictureAllocationLimitBytes);
    if (jpeg.isPlain()) {
        const QImage banded = jpeg.read(QSize(), 3);
        if (!banded.isNull())
            require(banded == expected);
    }

    const Utilidades::PictureRead smaller
        = Utilidades::ReadPicture(bytes, [](const QSize &full) { return full / 3; });
    if (smaller.reduced)
        require(smaller.picture.size() == smaller.fullSize / 3);
    return 0;
}
