#pragma once

#include <functional>
#include <optional>

#include <QByteArrayView>
#include <QList>
#include <QString>

// One item of a folder as a listing sees it: its name and kind, read from the folder
// and the item's inode, never from the item's contents.
struct FolderEntry
{
    enum class Kind { File, Folder, Other };

    QString name;
    Kind kind = Kind::Other;
    // A symbolic link; kind is that of the item it points to. Walks never enter a link
    // to a folder.
    bool link = false;
};
// Moved as bytes when a list of them grows.
Q_DECLARE_TYPEINFO(FolderEntry, Q_RELOCATABLE_TYPE);

// Reads folders fast: one readdir pass, a stat only for links and for file systems
// that do not give the kind with the name. Thread-safe.
class FolderReader final
{
public:
    // The items of the folder (not "." and ".."), in folder order: names sorted without
    // regard to case, ties broken by the exact name. Broken links are left out. An
    // unreadable or missing folder gives no items and false in *ok.
    static QList<FolderEntry> read(const QString &folderPath, bool *ok = nullptr);
    // Asked for each item with its name as the file system holds it and its kind, before
    // a QString is made of the name: an item it refuses is left out.
    using Keep = std::function<bool(QByteArrayView name, FolderEntry::Kind kind)>;
    // The same items in the order the file system gives them, for a caller that keeps
    // only some of them and sorts what it keeps.
    static QList<FolderEntry> readUnsorted(const QString &folderPath, bool *ok = nullptr, const Keep &keep = {});

    // The entry for one path (a trailing "/" is ignored); none when nothing is there
    // or the path is a broken link.
    static std::optional<FolderEntry> entryFor(const QString &path);

    // Sorts entries into folder order.
    static void sortEntries(QList<FolderEntry> &entries);
};
