#include "shared/filekind.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QVarLengthArray>

#include "runtime/nativename.h"

namespace FileKind {

namespace {

// A set of ASCII characters.
class CharSet
{
public:
    void add(char c) { m_bits[uchar(c) >> 6] |= quint64(1) << (uchar(c) & 63); }
    bool holds(char c) const { return m_bits[uchar(c) >> 6] & (quint64(1) << (uchar(c) & 63)); }
    bool holdsAll(const CharSet &other) const
    {
        return (other.m_bits[0] & ~m_bits[0]) == 0 && (other.m_bits[1] & ~m_bits[1]) == 0;
    }

private:
    quint64 m_bits[2] = {0, 0};
};

// Every name pattern of the MIME database, gathered once so that most names can be
// told apart from all of them without asking the database, which costs tens of
// microseconds a name. A name that matches here is then asked about for real; one
// that does not would get the default type from the database anyway.
class MimeNamePatterns
{
public:
    MimeNamePatterns()
    {
        // The globs2 files beside the binary caches that the database reads hold the
        // same patterns and are read in a millisecond; asking the database for all its
        // types instead parses every type (some 70 ms and 9 MB at the first folder read).
        QStringList patterns;
        if (!readGlobFiles(patterns)) {
            patterns.clear();
            const QList<QMimeType> types = QMimeDatabase().allMimeTypes();
            for (const QMimeType &type : types)
                patterns << type.globPatterns();
        }
        QStringList others;
        for (const QString &pattern : std::as_const(patterns)) {
            const QString lower = pattern.toLower();
            if (!hasWildcard(lower)) {
                m_literals.insert(lower);
                if (!lower.isEmpty())
                    m_literalKeys.insert(literalKey(lower));
            }
            else if (lower.startsWith(QLatin1String("*.")) && !hasWildcard(lower.mid(2)))
                m_suffixes.insert(lower.mid(2));
            else if (lower.startsWith(u'*') && !hasWildcard(lower.mid(1)))
                m_endings.insert(lower.mid(1));
            else if (lower.endsWith(u'*') && !hasWildcard(lower.chopped(1)))
                m_beginnings.insert(lower.chopped(1));
            else if (!others.contains(lower))
                others << lower;
        }
        // The rest go into one expression, tried only on names holding a piece of text
        // that one of them cannot match without.
        QStringList expressions;
        for (const QString &pattern : std::as_const(others)) {
            const QString needed = longestLiteral(pattern);
            if (needed.isEmpty())
                m_alwaysTry = true;
            else if (!m_needed.contains(needed))
                m_needed << needed;
            expressions << QRegularExpression::wildcardToRegularExpression(
                pattern, QRegularExpression::UnanchoredWildcardConversion);
        }
        for (const QString &ending : std::as_const(m_endings)) {
            if (isAscii(ending))
                m_asciiEndings.push_back(ending.toStdString());
        }
        for (const QString &beginning : std::as_const(m_beginnings)) {
            if (isAscii(beginning))
                m_asciiBeginnings.push_back(beginning.toStdString());
        }
        for (const QString &needed : std::as_const(m_needed)) {
            if (isAscii(needed)) {
                m_asciiNeeded.push_back(needed.toStdString());
                CharSet chars;
                for (const char c : m_asciiNeeded.back())
                    chars.add(c);
                m_asciiNeededChars.push_back(chars);
            }
        }
        if (!expressions.isEmpty()) {
            m_others.setPattern(QStringLiteral("^(?:") + expressions.join(u'|') + QStringLiteral(")$"));
            m_others.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
            m_others.optimize();
        }
        m_haveOthers = m_others.isValid() && !m_others.pattern().isEmpty();
    }

    // False when no pattern of the database can match the name.
    bool mayMatch(const QString &name) const
    {
        // Plain ASCII names, nearly all of them, are lowered into bytes on the stack and
        // tested with byte comparisons.
        QVarLengthArray<char, 256> bytes(name.size());
        const QChar *chars = name.constData();
        // The characters the name holds: a piece of text holding one it lacks is not looked for.
        CharSet present;
        for (qsizetype i = 0; i < name.size(); ++i) {
            const char16_t c = chars[i].unicode();
            if (c >= 0x80)
                return mayMatchLowered(name.toLower());
            const char lowered = char(c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c);
            bytes[i] = lowered;
            present.add(lowered);
        }
        const std::string_view lower(bytes.constData(), size_t(bytes.size()));
        if (!lower.empty() && m_literalKeys.contains(literalKey(name)) && m_literals.contains(name.toLower()))
            return true;
        const size_t firstDot = present.holds('.') ? lower.find('.') : std::string_view::npos;
        for (size_t dot = firstDot; dot != std::string_view::npos; dot = lower.find('.', dot + 1)) {
            const std::string_view suffix = lower.substr(dot + 1);
            if (m_suffixes.contains(QString::fromLatin1(suffix.data(), qsizetype(suffix.size()))))
                return true;
        }
        for (const std::string &ending : m_asciiEndings) {
            if (lower.size() >= ending.size() && lower.substr(lower.size() - ending.size()) == ending)
                return true;
        }
        for (const std::string &beginning : m_asciiBeginnings) {
            if (lower.substr(0, beginning.size()) == beginning)
                return true;
        }
        if (!m_haveOthers)
            return false;
        bool worthTrying = m_alwaysTry;
        for (size_t i = 0; !worthTrying && i < m_asciiNeeded.size(); ++i) {
            worthTrying = present.holdsAll(m_asciiNeededChars[i])
                          && lower.find(m_asciiNeeded[i]) != std::string_view::npos;
        }
        return worthTrying && m_others.match(name).hasMatch();
    }

private:
    // The patterns of every "mime/globs2" ("weight:type:pattern[:flags]" lines) in the
    // data folders whose "mime/mime.cache" the database reads. False when one of those
    // folders has no globs2, or none has a cache (the database then uses its own copy).
    static bool readGlobFiles(QStringList &patterns)
    {
        bool anyCache = false;
        const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
        for (const QString &folder : folders) {
            const QString mime = folder + QStringLiteral("/mime/");
            if (!QFileInfo::exists(mime + QStringLiteral("mime.cache")))
                continue;
            anyCache = true;
            QFile globs(mime + QStringLiteral("globs2"));
            if (!globs.open(QIODevice::ReadOnly))
                return false;
            const QByteArray text = globs.readAll();
            for (const QByteArray &line : text.split('\n')) {
                if (line.isEmpty() || line.startsWith('#'))
                    continue;
                const QList<QByteArray> fields = line.split(':');
                if (fields.size() >= 3 && !fields[2].isEmpty())
                    patterns << QString::fromUtf8(fields[2]);
            }
        }
        return anyCache;
    }

    bool mayMatchLowered(const QString &lower) const
    {
        if (m_literals.contains(lower))
            return true;
        for (qsizetype dot = lower.indexOf(u'.'); dot >= 0; dot = lower.indexOf(u'.', dot + 1)) {
            if (m_suffixes.contains(lower.mid(dot + 1)))
                return true;
        }
        for (const QString &ending : m_endings) {
            if (lower.endsWith(ending))
                return true;
        }
        for (const QString &beginning : m_beginnings) {
            if (lower.startsWith(beginning))
                return true;
        }
        if (!m_haveOthers)
            return false;
        bool worthTrying = m_alwaysTry;
        for (qsizetype i = 0; !worthTrying && i < m_needed.size(); ++i)
            worthTrying = lower.contains(m_needed[i]);
        return worthTrying && m_others.match(lower).hasMatch();
    }

    static bool isAscii(const QString &text)
    {
        for (const QChar c : text) {
            if (c.unicode() >= 0x80)
                return false;
        }
        return true;
    }

    // Length, first and last character without regard to case: most names share it
    // with no literal pattern, and are told so without a lowered copy.
    static quint64 literalKey(const QString &text)
    {
        const auto lower = [](char16_t c) { return quint64(c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c); };
        return (quint64(text.size()) << 32) | (lower(text.front().unicode()) << 16) | lower(text.back().unicode());
    }

    static bool hasWildcard(const QString &pattern)
    {
        return pattern.contains(u'*') || pattern.contains(u'?') || pattern.contains(u'[');
    }

    // The longest run of plain characters of a wildcard pattern, outside any [...]
    // class: every name the pattern matches holds it.
    static QString longestLiteral(const QString &pattern)
    {
        QString longest;
        QString run;
        bool inClass = false;
        for (const QChar c : pattern) {
            if (inClass) {
                inClass = c != u']';
            } else if (c == u'*' || c == u'?' || c == u'[') {
                inClass = c == u'[';
                if (run.size() > longest.size())
                    longest = run;
                run.clear();
            } else {
                run += c;
            }
        }
        return run.size() > longest.size() ? run : longest;
    }

    QSet<QString> m_literals;
    QSet<quint64> m_literalKeys;
    // The lowered ASCII ones of m_endings, m_beginnings and m_needed, for ASCII names.
    std::vector<std::string> m_asciiEndings;
    std::vector<std::string> m_asciiBeginnings;
    std::vector<std::string> m_asciiNeeded;
    std::vector<CharSet> m_asciiNeededChars;
    QSet<QString> m_suffixes;
    QSet<QString> m_endings;    // "*text"
    QSet<QString> m_beginnings; // "text*"
    QStringList m_needed;
    bool m_alwaysTry = false;
    QRegularExpression m_others;
    bool m_haveOthers = false;
};

} // namespace

namespace {

const MimeNamePatterns &namePatterns()
{
    static const MimeNamePatterns patterns;
    return patterns;
}

} // namespace

namespace {

// fileName.endsWith(ending, Qt::CaseInsensitive), told mostly by plain ASCII compared from
// the end, where nearly every ending fails at once. Qt folds case one position at a time,
// so two ASCII characters that differ lowered differ folded too; a position holding any
// other character is left to Qt's full folding.
bool endsWithNoCase(QStringView name, QStringView ending)
{
    if (ending.size() > name.size())
        return false;
    const QChar *a = name.data() + name.size();
    const QChar *b = ending.data() + ending.size();
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; };
    for (qsizetype i = 1; i <= ending.size(); ++i) {
        const char16_t x = a[-i].unicode();
        const char16_t y = b[-i].unicode();
        if (x >= 0x80 || y >= 0x80)
            return name.endsWith(ending, Qt::CaseInsensitive);
        if (lower(x) != lower(y))
            return false;
    }
    return true;
}

} // namespace

DeclaredKinds::DeclaredKinds(const QList<Declared> &declared)
    : m_declared(declared)
{
    for (qsizetype k = 0; k < m_declared.size(); ++k) {
        const QStringList &extensions = m_declared[k].extensions;
        for (qsizetype e = 0; e < extensions.size(); ++e) {
            const QString &extension = extensions[e];
            const char16_t last = extension.isEmpty() ? 0x80 : extension.back().unicode();
            if (last >= 0x80) {
                m_asciiExtensions = false;
                continue;
            }
            const char16_t lowered = last >= u'A' && last <= u'Z' ? char16_t(last + (u'a' - u'A')) : last;
            m_byLastChar[lowered].emplace_back(k, e);
        }
    }
}

const QString *DeclaredKinds::declaredKindOf(const QString &fileName) const
{
    const char16_t last = fileName.back().unicode();
    if (m_asciiExtensions && last < 0x80) {
        // Only an extension ending with the name's last character, folded, can match.
        const char16_t lowered = last >= u'A' && last <= u'Z' ? char16_t(last + (u'a' - u'A')) : last;
        for (const auto &[k, e] : m_byLastChar[lowered]) {
            if (endsWithNoCase(fileName, m_declared[k].extensions[e]))
                return &m_declared[k].name;
        }
        return nullptr;
    }
    for (const Declared &kind : m_declared) {
        for (const QString &extension : kind.extensions) {
            if (endsWithNoCase(fileName, extension))
                return &kind.name;
        }
    }
    return nullptr;
}

QString DeclaredKinds::typeOfName(const QString &fileName) const
{
    if (fileName.isEmpty() || fileName.startsWith(u'.'))
        return {};
    if (const QString *kind = declaredKindOf(fileName))
        return *kind;
    // A name no pattern matches has the default type, which is plain text here.
    if (namePatterns().mayMatch(fileName)) {
        const QMimeType mime = mimeTypeOfName(fileName);
        if (!mime.isDefault() && !mime.inherits(QStringLiteral("text/plain")))
            return {};
    }
    return QStringLiteral("text");
}

QString DeclaredKinds::typeOfFile(const QString &folder, const QString &fileName) const
{
    QString kind = typeOfName(fileName);
    if (fileName.isEmpty() || fileName.startsWith(u'.') || kind == u"text")
        return kind;
    // The name says a picture, a movie or some text: a link file saved under a name
    // that ends like one ("cam.jpg", as most addresses end) is still a link file.
    if (startsLikeLinkFile(headOfFile(folder + fileName)))
        return QStringLiteral("text");
    return kind;
}

namespace {

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "scheme://" and something after it.
bool hasSchemeAndAuthority(std::string_view line)
{
    if (line.empty() || !isAsciiLetter(line.front()))
        return false;
    const auto inScheme = [](char c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == '+' || c == '-' || c == '.'; };
    size_t i = 1;
    while (i < line.size() && inScheme(line[i]))
        ++i;
    return line.substr(i, 3) == "://" && line.size() > i + 3;
}

// An address as typed without its scheme: an optional login, a host name with a dot in
// it (or an IPv6 host in brackets), then a port or a path, as a picture's address has.
// A word, a file name or a sentence is none.
bool isAddressWithoutScheme(std::string_view line)
{
    const std::string_view authority = line.substr(0, line.find('/'));
    if (authority.find_first_of(" \t") != std::string_view::npos)
        return false;
    const size_t at = authority.rfind('@');
    std::string_view host = authority.substr(at == std::string_view::npos ? 0 : at + 1);
    if (host.starts_with('[')) {
        const size_t close = host.find(']');
        if (close == std::string_view::npos || close < 3)
            return false;
        for (const char c : host.substr(1, close - 1)) {
            if (!isAsciiDigit(c) && !(c >= 'a' && c <= 'f') && !(c >= 'A' && c <= 'F') && c != ':' && c != '.')
                return false;
        }
        host.remove_prefix(close + 1);
    } else {
        const std::string_view name = host.substr(0, host.find(':'));
        if (name.size() < 3 || name.front() == '.' || name.back() == '.' || name.find('.') == std::string_view::npos
            || name.find("..") != std::string_view::npos)
            return false;
        for (const char c : name) {
            if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '-' && c != '.')
                return false;
        }
        host.remove_prefix(name.size());
    }
    // What follows the host: a port, a path, or both.
    if (host.empty())
        return authority.size() < line.size();
    if (host.front() != ':' || host.size() == 1)
        return false;
    return std::all_of(host.begin() + 1, host.end(), isAsciiDigit);
}

} // namespace

bool startsLikeLinkFile(QByteArrayView head)
{
    std::string_view text(head.data(), size_t(head.size()));
    // Text has no NUL; every movie and most pictures have one in their first bytes.
    if (text.find('\0') != std::string_view::npos)
        return false;
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::string_view line = text.substr(0, text.find_first_of("\r\n"));
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!line.empty() && blank(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && blank(line.back()))
        line.remove_suffix(1);
    return hasSchemeAndAuthority(line) || isAddressWithoutScheme(line);
}

QByteArray headOfFile(const QString &path)
{
    // Not blocking on a pipe or a device put there since the folder was read, and
    // never reading a folder, a link to one included.
    const int fd = ::open(Runtime::NativeName::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return {};
    QByteArray head;
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        head.resize(kHeadBytes);
        qsizetype got = 0;
        while (got < head.size()) {
            const ssize_t n = ::read(fd, head.data() + got, size_t(head.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        head.truncate(got);
    }
    ::close(fd);
    return head;
}

void prepare()
{
    namePatterns();
}

QMimeType mimeTypeOfName(const QString &fileName)
{
    static const QMimeDatabase mimeDatabase;
    static const QMimeType defaultType = mimeDatabase.mimeTypeForName(QStringLiteral("application/octet-stream"));
    if (!namePatterns().mayMatch(fileName))
        return defaultType;
    // By name only: MatchExtension never opens the file.
    return mimeDatabase.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
}

} // namespace FileKind
