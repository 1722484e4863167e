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

// Whether MacRoman keeps the text exactly: every character has a code there.
bool macRomanHolds(QStringView text);
// The characters of the text that the set has no code for, each once, in order.
QString outside(QStringView text, Encoding encoding);
inline QString outsideMacRoman(QStringView text) { return outside(text, Encoding::MacRoman); }

// The program's own files are MacRoman. One whose text MacRoman cannot hold (a name in
// Cyrillic, say) is written as UTF-8 behind a byte-order mark instead, and read back by
// that mark; so is one whose MacRoman would itself begin like the mark.
QByteArray toMacRomanOrUtf8(QStringView text);
// The encoding of such a file's bytes; the mark, when there is one, is taken off.
Encoding takeEncodingMark(QByteArray *data);

} // namespace Runtime
