#pragma once

#include <functional>
#include <vector>

#include <QAbstractTableModel>
#include <QIcon>
#include <QStringList>

#include "browser/folderreader.h"

// One row of a folder-tree list: an item of the tree at some depth. Rows form one flat
// sequence; a folder's rows follow it while it is open.
struct FileListRow
{
    QString name;
    // Absolute path; a folder's ends with "/". Rows made by FileListModel::makeRow leave it
    // empty and keep their folder's path in within instead, one string that all the rows
    // of a folder share: read the path with fullPath().
    QString path;
    // The path of the folder that holds the item, ending with "/", where path is empty.
    QString within;
    int depth = 0;
    // A folder row can be opened; files and volumes are plain rows.
    bool folder = false;
    bool expanded = false;
    // A symbolic link: shown, opened only by hand, never entered by a walk.
    bool link = false;
    // A folder listed as a plain row (a flat list of found items): it has a folder's
    // icon and kind but never opens.
    bool plain = false;
    // The file's declared kind; empty for folders.
    QString typeName;

    // The absolute path; a folder's ends with "/".
    QString fullPath() const;
    // Whether fullPath() is the given path, told without making it.
    bool hasPath(const QString &candidate) const;
};

// The rows of a CFileList as a table of three columns: the name, an empty column and
// the absolute path, which the list never shows. Folder contents are read when a row
// opens and dropped when it closes, so a later opening reads the disk again. No widget.
class FileListModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileListModel)

public:
    enum Column { NameColumn = 0, EmptyColumn = 1, PathColumn = 2, ColumnCount = 3 };
    enum Role { DepthRole = Qt::UserRole + 1, FolderRowRole, ExpandedRole, LinkRole };

    using IconProvider = std::function<QIcon(const FileListRow &)>;

    explicit FileListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // The columns' names, which a screen reader reads; the list shows no header.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const FileListRow &row(int r) const { return m_rows[size_t(r)]; }
    int rows() const { return int(m_rows.size()); }

    // The listing rule: hidden names never, folders always, files of a registered kind.
    void addType(const QString &typeName);
    QStringList fileTypes() const { return m_fileTypes; }
    bool showInvisibles() const { return m_showInvisibles; }
    void setShowInvisibles(bool on);
    bool isListed(const FolderEntry &entry, const QString &typeName) const;
    static bool isListed(const FolderEntry &entry, const QString &typeName, const QStringList &fileTypes);
    bool goodFile(const QString &path) const;

    // Replaces every row with the base folder's listed items.
    void explore(const QString &baseFolder);
    QString baseFolder() const { return m_baseFolder; }
    // Replaces every row with the given plain rows; no base folder.
    void resetRows(std::vector<FileListRow> rows);
    // Appends rows after the last.
    void appendRows(std::vector<FileListRow> rows);
    // Appends one row for the item, whatever the listing rule says.
    void appendItem(const QString &path);

    void setExpanded(int r, bool expanded);
    // Removes the row and, for an open folder, its rows.
    void removeItemRow(int r);
    // The first row at or after from whose path is exactly path; -1 when none.
    int findRow(const QString &path, int from = 0) const;

    void setIconProvider(IconProvider provider);
    // Repaints every icon, after the icon registrations changed.
    void iconsChanged();

    // A folder's path in the list's form: absolute, clean, ending with "/".
    static QString folderPath(const QString &path);
    // The folder that holds the item (trailing "/" of the item ignored), ending with "/";
    // empty for a bare name.
    static QString parentOf(const QString &path);
    // A row for the item of the entry inside the folder (a path ending with "/").
    static FileListRow makeRow(const QString &parentFolder, const FolderEntry &entry, int depth,
                               const QString &typeName);

private:
    std::vector<FileListRow> readChildren(const QString &folder, int depth) const;
    int lastDescendant(int r) const;

    std::vector<FileListRow> m_rows;
    QString m_baseFolder;
    QStringList m_fileTypes;
    bool m_showInvisibles = false;
    IconProvider m_iconProvider;
};
