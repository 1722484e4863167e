#pragma once

// What the fuzz targets share: a scratch folder for the whole run, the input put into
// a file there as the program would find it, or cut into the pieces a socket gives.

#include <cstdint>
#include <cstdlib>

#include <algorithm>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

namespace FuzzFile {

inline QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        std::abort();
    return dir;
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The file of that name in the scratch folder, holding exactly the bytes.
inline QString put(const QString &name, const QByteArray &bytes)
{
    const QString path = scratch().filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    return path;
}

// Bytes that arrive in pieces, as from a socket. Input: a byte whose value modulo 8
// says how many piece sizes follow, one byte each (times unit, at least 1), then the
// bytes. No sizes: everything at once.
struct Pieces {
    QList<qsizetype> sizes;
    QByteArray bytes;
};
inline Pieces pieces(const uint8_t *data, size_t size, qsizetype unit)
{
    Pieces out;
    if (size == 0)
        return out;
    const size_t count = std::min<size_t>(data[0] % 8, size - 1);
    for (size_t i = 0; i < count; ++i)
        out.sizes.append(std::max<qsizetype>(data[1 + i] * unit, 1));
    out.bytes = bytes(data + 1 + count, size - 1 - count);
    return out;
}

// Points the preferences store at a folder of the run's own; for LLVMFuzzerInitialize.
inline void ownConfigFolder()
{
    static QTemporaryDir home;
    if (!home.isValid())
        std::abort();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
}

// Aborts, which the fuzzer reports, when a property does not hold.
inline void require(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace FuzzFile
