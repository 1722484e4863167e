/*
 * Holds a folder tree as one flat vector of rows that a view shows as a table. explore lists the
 * base folder's items at depth 0; setExpanded inserts a folder's listed items just after it at one
 * depth more, and closing removes the run of deeper rows that follows it. Rows made under a parent
 * folder keep only their name and the shared folder string, and fullPath and hasPath rebuild or
 * compare the path from those. isListed filters entries by leading full stop, folder kind and the
 * registered file types, with each file's type coming from FileTypes::typeOfFile. Every change
 * goes through Qt's reset, insert or remove notifications so attached views stay in step.
 */
#include "browser/filelistmodel.h"

#include <QDir>
#include <QFileInfo>
#include <QStringBuilder>

#include "runtime/nativename.h"
#include "app/filetypes.h"

QString FileListRow::fullPath() const
{
    // A row with a path of its own returns it; a row with neither path nor within returns empty.
    if (!path.isEmpty() || within.isEmpty())
        return path;
    // A folder row with within "/home/u/cams/" and name "Lobby" gives "/home/u/cams/Lobby/".
    return folder ? QString(within % name % u'/') : QString(within % name);
}

bool FileListRow::hasPath(const QString &candidate) const
{
    if (!path.isEmpty() || within.isEmpty())
        return path == candidate;
    const QStringView view(candidate);
    // Compares the pieces in place: for within "/a/", name "b" and a folder, "/a/b/" passes on
    // length 3+1+1, prefix, slice "b" and trailing "/".
    return view.size() == within.size() + name.size() + (folder ? 1 : 0) && view.startsWith(within)
           && view.sliced(within.size(), name.size()) == name && (!folder || view.back() == u'/');
}

FileListModel::FileListModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

int FileListModel::rowCount(const QModelIndex &parent) const
{
    // Flat table: no index has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int FileListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case NameColumn:
        return tr("Name");
    case EmptyColumn:
        return tr("Empty");
    case PathColumn:
        return tr("Path");
    default:
        return {};
    }
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const FileListRow &r = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        if (index.column() == NameColumn)
            return Runtime::NativeName::shown(r.name);
        if (index.column() == PathColumn)
            return r.fullPath();
        return QString();
    case Qt::DecorationRole:
        if (index.column() == NameColumn && m_iconProvider)
            return m_iconProvider(r);
        return {};
    case DepthRole:
        return r.depth;
    case FolderRowRole:
        // A plain folder reports no folder row, so the delegate draws it without a triangle.
        return r.folder && !r.plain;
    case ExpandedRole:
        return r.expanded;
    case LinkRole:
        return r.link;
    default:
        return {};
    }
}

Qt::ItemFlags FileListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The tree is flattened into rows, so the view never asks for children.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void FileListModel::addType(const QString &typeName)
{
    m_fileTypes.append(typeName);
}

void FileListModel::setShowInvisibles(bool on)
{
    if (on == m_showInvisibles)
        return;
    m_showInvisibles = on;
    // Only a list built by explore is re-read, and that replaces every row, closing any open
    // folders.
    if (!m_baseFolder.isEmpty())
        explore(m_baseFolder);
}

bool FileListModel::isListed(const FolderEntry &entry, const QString &typeName, const QStringList &fileTypes)
{
    // Linux marks an item invisible only by its leading full stop, so that one test
    // stands for both the name rule and the invisible rule.
    if (entry.name.startsWith(u'.'))
        return false;
    if (entry.kind == FolderEntry::Kind::Folder)
        return true;
    // Entries of any other kind, and files whose type is unknown, are left out.
    if (entry.kind != FolderEntry::Kind::File || typeName.isEmpty())
        return false;
    for (const QString &type : fileTypes) {
        if (type.compare(typeName, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool FileListModel::isListed(const FolderEntry &entry, const QString &typeName) const
{
    return isListed(entry, typeName, m_fileTypes);
}

bool FileListModel::goodFile(const QString &path) const
{
    // Without an entry for the path the file is not good.
    const std::optional<FolderEntry> entry = FolderReader::entryFor(path);
    if (!entry)
        return false;
    const QString type =
        entry->kind == FolderEntry::Kind::File ? FileTypes::typeOfFile(parentOf(path), entry->name) : QString();
    return isListed(*entry, type);
}

QString FileListModel::folderPath(const QString &path)
{
    // A relative "cams/../cams" read from "/home/u" becomes "/home/u/cams/".
    QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!clean.endsWith(u'/'))
        clean += u'/';
    return clean;
}

QString FileListModel::parentOf(const QString &path)
{
    qsizetype end = path.size();
    while (end > 1 && path[end - 1] == u'/')
        --end;
    // "/a/b/" trims to "/a/b", finds the "/" at 2 and gives "/a/"; "/" stays "/"; a bare "name"
    // finds none and gives empty.
    return path.left(path.lastIndexOf(u'/', end - 1) + 1);
}

FileListRow FileListModel::makeRow(const QString &parentFolder, const FolderEntry &entry, int depth,
                                   const QString &typeName)
{
    FileListRow row;
    row.name = entry.name;
    row.depth = depth;
    row.folder = entry.kind == FolderEntry::Kind::Folder;
    row.link = entry.link;
    row.typeName = typeName;
    // The path is made when asked for: a folder of many items is listed without a
    // string made for each.
    if (parentFolder.isEmpty())
        row.path = row.folder ? entry.name + u'/' : entry.name;
    else
        row.within = parentFolder;
    return row;
}

std::vector<FileListRow> FileListModel::readChildren(const QString &folder, int depth) const
{
    const QList<FolderEntry> entries = FolderReader::read(folder);
    std::vector<FileListRow> rows;
    rows.reserve(size_t(entries.size()));
    // With no registered types no file can be listed, so the type lookup is skipped entirely.
    const bool wantFiles = !m_fileTypes.isEmpty();
    for (const FolderEntry &entry : entries) {
        // The kind costs a look-up in the MIME database, and for some names a look at
        // the file: spare it when no file can show.
        const QString type = wantFiles && entry.kind == FolderEntry::Kind::File && !entry.name.startsWith(u'.')
                                 ? FileTypes::typeOfFile(folder, entry.name)
                                 : QString();
        if (isListed(entry, type))
            rows.push_back(makeRow(folder, entry, depth, type));
    }
    return rows;
}

void FileListModel::explore(const QString &baseFolder)
{
    m_baseFolder = folderPath(baseFolder);
    // The disk is read before the reset starts, so views keep showing the old rows until the new
    // ones are ready.
    std::vector<FileListRow> rows = readChildren(m_baseFolder, 0);
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void FileListModel::resetRows(std::vector<FileListRow> rows)
{
    beginResetModel();
    m_baseFolder.clear();
    m_rows = std::move(rows);
    endResetModel();
}

void FileListModel::appendRows(std::vector<FileListRow> rows)
{
    if (rows.empty())
        return;
    const int first = int(m_rows.size());
    // With 5 rows, appending 2 announces rows 5 to 6.
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
}

void FileListModel::appendItem(const QString &path)
{
    const std::optional<FolderEntry> entry = FolderReader::entryFor(path);
    FolderEntry item;
    if (entry) {
        item = *entry;
    } else {
        // With no entry for the path, the name is its last part after trailing slashes are
        // dropped, and a trailing "/" marks a folder: "/a/b/" gives folder "b".
        QString name = path;
        while (name.size() > 1 && name.endsWith(u'/'))
            name.chop(1);
        item.name = name.mid(name.lastIndexOf(u'/') + 1);
        item.kind = path.endsWith(u'/') ? FolderEntry::Kind::Folder : FolderEntry::Kind::File;
    }
    // cleanPath drops the trailing "/", so "/a/b/" becomes "/a/b" and the parent "/a/".
    QString parent = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    parent = parent.left(parent.lastIndexOf(u'/') + 1);
    const QString type = item.kind == FolderEntry::Kind::File ? FileTypes::typeOfFile(parent, item.name) : QString();
    // Added at depth 0 with no isListed check.
    appendRows({makeRow(parent, item, 0, type)});
}

int FileListModel::lastDescendant(int r) const
{
    const int depth = m_rows[size_t(r)].depth;
    int last = r;
    // An item's descendants are the contiguous rows after it that are deeper: depths 0,1,2,1,0
    // from row 0 end at row 3.
    while (last + 1 < int(m_rows.size()) && m_rows[size_t(last + 1)].depth > depth)
        ++last;
    return last;
}

void FileListModel::setExpanded(int r, bool expanded)
{
    if (r < 0 || r >= int(m_rows.size()))
        return;
    FileListRow &row = m_rows[size_t(r)];
    if (!row.folder || row.plain || row.expanded == expanded)
        return;
    if (expanded) {
        // Marked open even when nothing inside is listed, so the triangle still shows the folder
        // open.
        row.expanded = true;
        std::vector<FileListRow> children = readChildren(row.fullPath(), row.depth + 1);
        if (!children.empty()) {
            // A folder at row 4 with 3 listed children announces rows 5 to 7.
            beginInsertRows(QModelIndex(), r + 1, r + int(children.size()));
            m_rows.insert(m_rows.begin() + r + 1, std::make_move_iterator(children.begin()),
                          std::make_move_iterator(children.end()));
            endInsertRows();
        }
    } else {
        const int last = lastDescendant(r);
        if (last > r) {
            // Rows below the folder go, however deep, so opened subfolders are dropped and read
            // again on the next opening.
            beginRemoveRows(QModelIndex(), r + 1, last);
            m_rows.erase(m_rows.begin() + r + 1, m_rows.begin() + last + 1);
            endRemoveRows();
        }
        m_rows[size_t(r)].expanded = false;
    }
    const QModelIndex changed = index(r, NameColumn);
    // Only the name cell's open state changed, which lets the delegate redraw the triangle.
    Q_EMIT dataChanged(changed, changed, {ExpandedRole});
}

void FileListModel::removeItemRow(int r)
{
    if (r < 0 || r >= int(m_rows.size()))
        return;
    const int last = lastDescendant(r);
    // The row and its open descendants go in one removal.
    beginRemoveRows(QModelIndex(), r, last);
    m_rows.erase(m_rows.begin() + r, m_rows.begin() + last + 1);
    endRemoveRows();
}

int FileListModel::findRow(const QString &path, int from) const
{
    // A negative start is taken as 0.
    for (int r = std::max(from, 0); r < int(m_rows.size()); ++r) {
        if (m_rows[size_t(r)].hasPath(path))
            return r;
    }
    return -1;
}

void FileListModel::setIconProvider(IconProvider provider)
{
    m_iconProvider = std::move(provider);
}

void FileListModel::iconsChanged()
{
    // An empty list emits nothing, as index(-1, …) would be invalid.
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0, NameColumn), index(int(m_rows.size()) - 1, NameColumn), {Qt::DecorationRole});
}
