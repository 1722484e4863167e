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
    const QList<FolderEntry> entries = FolderReader::read(folder.path, &readable);
    bool empty = true;
    for (const FolderEntry &entry : entries) {
        // Names and kinds only: a name that starts with "." is never listed, and an
        // item that is neither a folder nor a regular file never is either.
        const bool folderEntry = entry.kind == FolderEntry::Kind::Folder;
        // The paths are made only for what is wanted: most files of a search are not.
        if (!entry.name.startsWith(u'.') && entry.kind != FolderEntry::Kind::Other
            && (folderEntry || visitor.wantsFile(folder, entry.name))) {
            const QString type = folderEntry ? QString() : FileTypes::typeOfName(entry.name);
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
                    if (!item.link)
                        explore(item, visitor);
                } else {
                    visitor.visitFile(item, type);
                }
            }
        }
        if (m_stop.load())
            return;
    }
    if (readable)
        visitor.leaveFolder(folder, empty);
}
