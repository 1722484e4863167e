/*
 * Walks a library depth first on behalf of one visitor: explore reads a folder's entries unsorted,
 * filters them by name and kind, asks the visitor by bytes and then by name, sorts what remains
 * and hands each listed item on, recursing into real folders. The shared stop flag is checked
 * before each folder and after each entry. Paths grow by appending names to the parent's path,
 * which ends in "/", and relative paths by appending names and ":".
 */
#include "tools/librarywalk.h"

#include "app/filetypes.h"
#include "browser/filelistmodel.h"
#include "browser/folderreader.h"

LibraryWalk::LibraryWalk(const QString &root, const QStringList &fileTypes, const std::atomic_bool &stop)
    : m_root(FileListModel::folderPath(root))
    , m_fileTypes(fileTypes)
    , m_stop(stop)
{
}

void LibraryWalk::run(Visitor &visitor)
{
    Item root;
    root.path = m_root;
    QString name = m_root;
    // Drops the trailing "/" so the last segment is the name: "/x/cams/" gives "cams".
    name.chop(1);
    root.name = name.mid(name.lastIndexOf(u'/') + 1);
    root.folder = true;
    explore(root, visitor);
}

void LibraryWalk::explore(const Item &folder, Visitor &visitor)
{
    if (m_stop.load())
        return;
    bool readable = false;
    // Names and kinds only: a name that starts with "." is never listed, and an item
    // that is neither a folder nor a regular file never is either. Only what is kept
    // is sorted into folder order: most files of a search are not wanted.
    std::vector<bool> askByName;
    // askByName gets one flag per entry the filter keeps, and it is indexed alongside entries
    // below.
    QList<FolderEntry> entries = FolderReader::readUnsorted(
        folder.path, &readable, [&](QByteArrayView name, FolderEntry::Kind kind) {
            if (name.startsWith('.') || kind == FolderEntry::Kind::Other)
                return false;
            Visitor::Answer answer = Visitor::Answer::Yes;
            if (kind == FolderEntry::Kind::File)
                answer = visitor.wantsFileBytes(folder, name);
            if (answer == Visitor::Answer::No)
                return false;
            askByName.push_back(answer == Visitor::Answer::AskByName);
            return true;
        });
    qsizetype kept = 0;
    // Compacts in place and keeps the order, dropping the files the visitor rejects by name before
    // anything is sorted.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (askByName[size_t(i)] && !visitor.wantsFile(folder, entries.at(i).name))
            continue;
        if (kept != i)
            entries[kept] = std::move(entries[i]);
        ++kept;
    }
    entries.resize(kept);
    FolderReader::sortEntries(entries);
    bool empty = true;
    for (const FolderEntry &entry : std::as_const(entries)) {
        const bool folderEntry = entry.kind == FolderEntry::Kind::Folder;
        const QString type = folderEntry ? QString() : FileTypes::typeOfFile(folder.path, entry.name);
        if (FileListModel::isListed(entry, type, m_fileTypes)) {
            Item item;
            item.name = entry.name;
            item.path = folder.path + entry.name;
            item.relative = folder.relative + entry.name;
            item.link = entry.link;
            empty = false;
            if (folderEntry) {
                item.folder = true;
                item.path += u'/';
                item.relative += u':';
                visitor.visitFolder(item);
                // A linked folder is reported but never entered, so a link back up the tree cannot
                // recurse forever.
                if (!item.link)
                    explore(item, visitor);
            } else {
                visitor.visitFile(item, type);
            }
        }
        // Returning here skips leaveFolder for this folder and for every folder above it.
        if (m_stop.load())
            return;
    }
    // empty stays true when nothing was listed; a folder that could not be read gets no
    // leaveFolder.
    if (readable)
        visitor.leaveFolder(folder, empty);
}
