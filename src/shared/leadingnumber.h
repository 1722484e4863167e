#pragma once

#include <QStringView>

namespace Utilidades {

// The decimal number at the start of a text, as the program's files store numbers:
// optional leading blanks, an optional sign, then digits; anything after them is
// ignored. Text that does not start with a number gives 0, and a number beyond the
// 32-bit range is held at its nearest end.
qint32 leadingNumber(QStringView text);

} // namespace Utilidades
