#include "controls/picturefit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace PictureFit {

namespace {

// a * b / c with the product in 64 bits and a real division, truncated.
qint64 scaled(qint64 a, qint64 b, qint64 c)
{
    if (c <= 0)
        return 0;
    return static_cast<qint64>(std::trunc(static_cast<double>(a * b) / static_cast<double>(c)));
}

int toInt(qint64 v)
{
    return static_cast<int>(std::clamp<qint64>(v, 0, std::numeric_limits<int>::max()));
}

} // namespace

QSize fitSize(qint64 pw, qint64 ph, qint64 boxW, qint64 boxH)
{
    if (pw <= 0 || ph <= 0 || boxW <= 0 || boxH <= 0)
        return QSize(0, 0);
    qint64 w = pw;
    qint64 h = ph;
    if (ph < pw) {
        if (pw >= boxW) {
            w = boxW;
            h = scaled(boxW, ph, pw);
        }
        if (h > boxH) {
            h = boxH;
            w = scaled(boxH, pw, ph);
        }
    } else {
        if (ph >= boxH) {
            h = boxH;
            w = scaled(boxH, pw, ph);
        }
        if (w > boxW) {
            w = boxW;
            h = scaled(boxW, ph, pw);
        }
    }
    // A thin picture fitted keeps a pixel of its short side, which it would otherwise
    // lose whole.
    return QSize(toInt(std::max<qint64>(w, 1)), toInt(std::max<qint64>(h, 1)));
}

int centredOffset(qint64 view, qint64 pic)
{
    const double offset = static_cast<double>(view) / 2.0 - static_cast<double>(pic) / 2.0;
    return static_cast<int>(std::trunc(offset));
}

} // namespace PictureFit
