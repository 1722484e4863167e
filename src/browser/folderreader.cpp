/*
 * Lists a folder's items and sorts them for display. readUnsorted opens the folder once with
 * opendir and takes each item's kind from the readdir type when it is given. It calls lstat and
 * stat only for links and for items of unknown type, and leaves out those that fail. The optional
 * Keep filter sees the raw name bytes before they are decoded. sortEntries builds one case-folded
 * key per name, using a shared byte buffer when every name is ASCII and QString::toCaseFolded
 * otherwise. It then orders the entries by key, with the exact name breaking ties.
 */
#include "browser/folderreader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include <QFile>

#include "runtime/nativename.h"

namespace {

// Maps a stat mode to a kind; sockets, pipes, devices and anything else not a folder or regular
// file become Other.
FolderEntry::Kind kindOfMode(mode_t mode)
{
    if (S_ISDIR(mode))
        return FolderEntry::Kind::Folder;
    if (S_ISREG(mode))
        return FolderEntry::Kind::File;
    return FolderEntry::Kind::Other;
}

// Fills kind and link from the item's own inode and, for a link, its target's.
// False for a broken link or a vanished item.
bool statEntry(const QByteArray &path, FolderEntry &entry)
{
    struct stat st;
    // lstat first, so a link is seen as a link; stat then follows it and the target's mode decides
    // kind. A link to a folder therefore gives Folder with link true, and a dangling link fails
    // stat and is dropped by the caller.
    if (::lstat(path.constData(), &st) != 0)
        return false;
    entry.link = S_ISLNK(st.st_mode);
    if (entry.link && ::stat(path.constData(), &st) != 0)
        return false;
    entry.kind = kindOfMode(st.st_mode);
    return true;
}

QByteArray withoutTrailingSlash(QByteArray path)
{
    // The size guard keeps a lone root slash: "/a/b//" becomes "/a/b", and "/" or "///" become
    // "/".
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

} // namespace

QList<FolderEntry> FolderReader::read(const QString &folderPath, bool *ok)
{
    QList<FolderEntry> entries = readUnsorted(folderPath, ok);
    sortEntries(entries);
    return entries;
}

QList<FolderEntry> FolderReader::readUnsorted(const QString &folderPath, bool *ok, const Keep &keep)
{
    QList<FolderEntry> entries;
    // The trailing slash is stripped so that appending one '/' below gives exactly one separator;
    // for the root, "/" already ends in '/', so nothing is appended.
    QByteArray folder = withoutTrailingSlash(Runtime::NativeName::encode(folderPath));
    DIR *dir = ::opendir(folder.constData());
    // Set before the early return, so a folder that cannot be opened reports false and an empty
    // list.
    if (ok)
        *ok = dir != nullptr;
    if (!dir)
        return entries;
    if (!folder.endsWith('/'))
        folder += '/';

    while (const dirent *d = ::readdir(dir)) {
        const char *name = d->d_name;
        // Skips exactly "." and ".."; other names starting with a dot, such as ".hidden", are
        // kept.
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        FolderEntry entry;
        switch (d->d_type) {
        case DT_REG:
            entry.kind = FolderEntry::Kind::File;
            break;
        case DT_DIR:
            entry.kind = FolderEntry::Kind::Folder;
            break;
        // Links need stat to learn the kind of their target, and DT_UNKNOWN comes from file
        // systems that do not fill d_type; statEntry failing drops the item.
        case DT_LNK:
        case DT_UNKNOWN:
            if (!statEntry(folder + name, entry))
                continue;
            break;
        default:
            entry.kind = FolderEntry::Kind::Other;
            break;
        }
        // Wraps d_name without copying; the bytes stay valid only until the next readdir. keep
        // must not hold on to them, and decode copies them before the loop advances.
        const QByteArray bytes = QByteArray::fromRawData(name, qsizetype(std::strlen(name)));
        // Filtering before decoding spares a QString for every refused name.
        if (keep && !keep(bytes, entry.kind))
            continue;
        entry.name = Runtime::NativeName::decode(bytes);
        entries.append(std::move(entry));
    }
    ::closedir(dir);
    return entries;
}

std::optional<FolderEntry> FolderReader::entryFor(const QString &path)
{
    const QByteArray native = withoutTrailingSlash(Runtime::NativeName::encode(path));
    if (native.isEmpty())
        return std::nullopt;
    FolderEntry entry;
    if (!statEntry(native, entry))
        return std::nullopt;
    // With no slash, lastIndexOf gives -1 and mid(0) keeps the whole path. For "/", slash is 0 and
    // mid(1) is empty, so the name becomes "/".
    const qsizetype slash = native.lastIndexOf('/');
    entry.name = Runtime::NativeName::decode(native.mid(slash + 1));
    if (entry.name.isEmpty())
        entry.name = QStringLiteral("/");
    return entry;
}

namespace {

// Names of plain ASCII (nearly all of them) fold to lower case byte by byte, and their
// folded keys then compare as bytes, in the order the general form gives them. The keys
// share one buffer rather than taking an allocation each.
bool asciiKeys(const QList<FolderEntry> &entries, std::string &buffer, std::vector<std::string_view> &keys)
{
    // Each ASCII UTF-16 unit becomes one byte, so the total number of units is exactly the buffer
    // size. The views point into the buffer, which must not be resized after this.
    size_t total = 0;
    for (const FolderEntry &entry : entries)
        total += size_t(entry.name.size());
    buffer.resize(total);
    keys.reserve(size_t(entries.size()));
    char *key = buffer.data();
    for (const FolderEntry &entry : entries) {
        const QChar *name = entry.name.constData();
        const qsizetype size = entry.name.size();
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t c = name[i].unicode();
            // Stops at the first non-ASCII unit; the partly filled keys are then ignored and the
            // caller falls back to full case folding.
            if (c >= 0x80)
                return false;
            // Only A to Z are lowered ("Cam" becomes "cam"); every other byte is copied unchanged.
            key[i] = char(c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c);
        }
        keys.emplace_back(key, size_t(size));
        key += size;
    }
    return true;
}

template <typename Key>
void sortByKeys(QList<FolderEntry> &entries, std::vector<Key> &keys)
{
    // Sorts positions rather than entries, so keys[i] stays aligned with entries[i] throughout;
    // the entries are then moved once into their new order.
    std::vector<qsizetype> order(size_t(entries.size()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = qsizetype(i);
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const int byKey = keys[size_t(a)].compare(keys[size_t(b)]);
        if (byKey != 0)
            return byKey < 0;
        // Equal keys, as for "abc" and "ABC", are ordered by exact UTF-16 comparison, which puts
        // "ABC" first and keeps the order deterministic.
        return entries[a].name < entries[b].name;
    });
    QList<FolderEntry> sorted;
    sorted.reserve(entries.size());
    for (const qsizetype i : order)
        sorted.append(std::move(entries[i]));
    entries = std::move(sorted);
}

} // namespace

void FolderReader::sortEntries(QList<FolderEntry> &entries)
{
    // Keys made once per name, not once per comparison.
    std::string buffer;
    std::vector<std::string_view> ascii;
    if (asciiKeys(entries, buffer, ascii)) {
        sortByKeys(entries, ascii);
        return;
    }
    // Fallback for names with non-ASCII characters; each QString key is built once here, not per
    // comparison.
    std::vector<QString> folded;
    folded.reserve(size_t(entries.size()));
    for (const FolderEntry &entry : std::as_const(entries))
        folded.push_back(entry.name.toCaseFolded());
    sortByKeys(entries, folded);
}
