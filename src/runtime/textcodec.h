#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

namespace Runtime {

// The character sets of the program's files and peers. MacRoman is the encoding of
// link files, preferences and caches; Windows-1252 is what some servers send.
enum class Encoding { MacRoman, Windows1252, Utf8 };

// Bytes that have no character in the set become U+FFFD.
QString decode(QByteArrayView bytes, Encoding encoding);

// Characters that the set cannot hold become "?".
QByteArray encode(QStringView text, Encoding encoding);

inline QString fromMacRoman(QByteArrayView bytes) { return decode(bytes, Encoding::MacRoman); }
inline QByteArray toMacRoman(QStringView text) { return encode(text, Encoding::MacRoman); }

} // namespace Runtime
