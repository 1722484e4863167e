/*
 * Reads a leading signed decimal number, clamping it to the qint32 range instead of wrapping.
 */
#include "shared/leadingnumber.h"

#include <limits>

namespace Utilidades {

qint32 leadingNumber(QStringView text)
{
    qsizetype i = 0;
    const qsizetype size = text.size();
    while (i < size && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < size && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Accumulate in 64 bits and stop growing once past the 32-bit range.
    constexpr qint64 limit = qint64(std::numeric_limits<qint32>::max()) + 1;
    qint64 value = 0;
    for (; i < size && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // Growth stops once value passes limit, so 64 bits never overflow; limit itself is
        // reached, so "-2147483648" negates to exactly the qint32 minimum.
        if (value <= limit)
            value = value * 10 + (text[i].unicode() - u'0');
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<qint32>::max())
        return std::numeric_limits<qint32>::max();
    if (value < std::numeric_limits<qint32>::min())
        return std::numeric_limits<qint32>::min();
    return qint32(value);
}

} // namespace Utilidades
