#include "browser/folderreader.h"

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

#include <QFile>

#include "runtime/nativename.h"

namespace {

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
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

} // namespace

QList<FolderEntry> FolderReader::read(const QString &folderPath, bool *ok)
{
    QList<FolderEntry> entries;
    QByteArray folder = withoutTrailingSlash(Runtime::NativeName::encode(folderPath));
    DIR *dir = ::opendir(folder.constData());
    if (ok)
        *ok = dir != nullptr;
    if (!dir)
        return entries;
    if (!folder.endsWith('/'))
        folder += '/';

    while (const dirent *d = ::readdir(dir)) {
        const char *name = d->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        FolderEntry entry;
        entry.name = Runtime::NativeName::decode(QByteArray(name));
        switch (d->d_type) {
        case DT_REG:
            entry.kind = FolderEntry::Kind::File;
            break;
        case DT_DIR:
            entry.kind = FolderEntry::Kind::Folder;
            break;
        case DT_LNK:
        case DT_UNKNOWN:
            if (!statEntry(folder + name, entry))
                continue;
            break;
        default:
            entry.kind = FolderEntry::Kind::Other;
            break;
        }
        entries.append(std::move(entry));
    }
    ::closedir(dir);
    sortEntries(entries);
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
    const qsizetype slash = native.lastIndexOf('/');
    entry.name = Runtime::NativeName::decode(native.mid(slash + 1));
    if (entry.name.isEmpty())
        entry.name = QStringLiteral("/");
    return entry;
}

void FolderReader::sortEntries(QList<FolderEntry> &entries)
{
    // Case-folded keys once per name, not once per comparison.
    struct Keyed
    {
        QString key;
        qsizetype index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i)
        keyed.push_back({entries[i].name.toCaseFolded(), i});
    std::sort(keyed.begin(), keyed.end(), [&entries](const Keyed &a, const Keyed &b) {
        const int byKey = QString::compare(a.key, b.key, Qt::CaseSensitive);
        if (byKey != 0)
            return byKey < 0;
        return entries[a.index].name < entries[b.index].name;
    });
    QList<FolderEntry> sorted;
    sorted.reserve(entries.size());
    for (const Keyed &k : keyed)
        sorted.append(std::move(entries[k.index]));
    entries = std::move(sorted);
}
