#include "runtime/nativename.h"

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStringDecoder>

namespace Runtime::NativeName {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

// A lone low surrogate in the escape range; the second half of a surrogate pair (a
// character past U+FFFF) is a character, not an escape.
bool isEscapeAt(QStringView name, qsizetype i)
{
    const char16_t c = name.at(i).unicode();
    return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF && (i == 0 || !name.at(i - 1).isHighSurrogate());
}

// The length of the valid UTF-8 sequence at i, or 0 when the byte there starts none.
qsizetype validSequence(const QByteArray &bytes, qsizetype i)
{
    const auto at = [&bytes](qsizetype k) { return static_cast<unsigned char>(bytes.at(k)); };
    const unsigned char lead = at(i);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    for (qsizetype k = 1; k < length; ++k) {
        if ((at(i + k) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (at(i + k) & 0x3F);
    }
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    return length;
}

bool isFileAt(const QByteArray &path, Links links)
{
    struct stat info;
    const int result = links == Links::Follow ? ::stat(path.constData(), &info) : ::lstat(path.constData(), &info);
    return result == 0 && S_ISREG(info.st_mode);
}

} // namespace

QString decode(const QByteArray &bytes)
{
    // Plain ASCII, nearly every name, is valid UTF-8 and decodes byte for byte.
    const char *data = bytes.constData();
    qsizetype ascii = 0;
    while (ascii < bytes.size() && static_cast<unsigned char>(data[ascii]) < 0x80)
        ++ascii;
    if (ascii == bytes.size() && ascii > 0)
        return QString::fromLatin1(bytes);
    QString name;
    name.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        qsizetype run = i;
        while (run < bytes.size()) {
            const qsizetype length = validSequence(bytes, run);
            if (length == 0)
                break;
            run += length;
        }
        // A run may start with U+FEFF: a character of the name, not a mark to skip.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        name += utf8.decode(QByteArrayView(bytes).sliced(i, run - i));
        i = run;
        if (i < bytes.size()) {
            name += QChar(char16_t(kEscapeBase + static_cast<unsigned char>(bytes.at(i))));
            ++i;
        }
    }
    return name;
}

QByteArray encode(const QString &name)
{
    if (!hasRawBytes(name))
        return name.toUtf8();
    QByteArray bytes;
    qsizetype from = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!isEscapeAt(name, i))
            continue;
        bytes += QStringView(name).sliced(from, i - from).toUtf8();
        bytes += char(name.at(i).unicode() - kEscapeBase);
        from = i + 1;
    }
    bytes += QStringView(name).sliced(from).toUtf8();
    return bytes;
}

bool hasRawBytes(const QString &name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (isEscapeAt(name, i))
            return true;
    }
    return false;
}

QString shown(const QString &name)
{
    QString text = name;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isEscapeAt(name, i))
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

int openForReading(const QString &path)
{
    const int fd = ::open(encode(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        // A folder opens too, and reads as nothing at all: no file to read.
        ::close(fd);
        errno = EISDIR;
        return -1;
    }
    return fd;
}

bool exists(const QString &path)
{
    struct stat info;
    return ::lstat(encode(path).constData(), &info) == 0;
}

bool remove(const QString &path)
{
    return ::unlink(encode(path).constData()) == 0;
}

bool isFile(const QString &path, Links links)
{
    return isFileAt(encode(path), links);
}

QStringList fileNames(const QString &folder, Links links)
{
    QStringList names;
    QByteArray base = encode(folder);
    DIR *dir = ::opendir(base.constData());
    if (!dir)
        return names;
    if (!base.endsWith('/'))
        base += '/';
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const QByteArray name(entry->d_name);
        if (isFileAt(base + name, links))
            names.append(decode(name));
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return names;
}

QUrl fileUrl(const QString &path)
{
    // QUrl::fromLocalFile would pass the escapes through UTF-8 and lose the bytes.
    return QUrl::fromEncoded("file://" + encode(path).toPercentEncoding("/"), QUrl::StrictMode);
}

} // namespace Runtime::NativeName
