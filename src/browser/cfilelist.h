#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QStringList>
#include <QTreeView>

#include "browser/filelistmodel.h"
#include "shared/foldertreelist.h"

class CExploreThread;

// The folder-tree list of the webcam library: one row per item, folder rows that open
// and close, each row with a 16 x 16 icon and, in a column never shown, the item's
// absolute path (a folder's ends with "/"). Rows count from 0 down the whole list as it
// shows now; opening a folder inserts its rows right below it, in folder order.
//
// Items are passed as absolute paths; an empty path stands for no item. Owners register
// kinds and icons right after making the list, then fill it with Explore.
class CFileList final : public QTreeView, public FolderTreeList
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CFileList)

public:
    explicit CFileList(QWidget *parent = nullptr);
    ~CFileList() override;

    // FolderTreeList: what the preferences store keeps of the list.
    int rowCount() const override;
    bool isRowExpanded(int row) const override;
    QString rowPath(int row) const override;
    // The selected row's path; empty with no selection.
    QString GetSelectedItem() const override;
    // Opens every listed ancestor of the item from the top down; the folder that holds
    // a file (or the folder itself) is closed and opened again, so it is read anew.
    void OpenFolderItem(const QString &item) override;
    // Deselects every row, then selects the item's row, if it has one.
    void SelectFolderItem(const QString &item) override;

    // Replaces every row with the base folder's listed items.
    void Explore(const QString &base);
    // Lists files of that declared kind from the next reading of a folder on.
    void AddType(const QString &typeName);
    // The lowest selected row; -1 when none.
    int GetSelection() const;
    // Whether the item would be listed. Thread-safe.
    bool GoodFile(const QString &item) const;
    void SetOneClickSelection(bool on);
    // Linux marks items invisible by a leading full stop, and those are never listed,
    // so the flag only decides whether the list is read again.
    void SetShowInvisibles(bool on);
    void SetDefaultFolderPic(const QIcon &pic);
    void SetDefaultFilePic(const QIcon &pic);
    // The row icon of the item: custom icons by kind, then by name, apply to files;
    // otherwise the item's own icon, told by kind and name. GUI thread only.
    QIcon GetFileIcon(const QString &item) const;
    void AddFileIconByName(const QString &name, const QIcon &pic);
    void AddFileIconByType(const QString &typeName, const QIcon &pic);
    // Opens every folder row at every depth; links to folders stay closed.
    void ExpandAll();
    // Raises FileSelected for the item and nothing else.
    void SelectFile(const QString &item);
    // Appends every listed file below the folder as plain rows, found on a worker thread.
    void ExploreNoHier(const QString &folder);
    // Replaces every row with one plain row per mounted volume.
    void ExploreVolumes();
    // The folder given to Explore, ending with "/"; empty before it and after ExploreVolumes.
    QString GetBaseFolder() const;
    // Appends one row for the item after the last row, whatever the listing rule says.
    void AddNewFolder(const QString &item);
    void SelectNone();
    // Raises InitializeEvent, then takes the keyboard focus.
    void Initialize();
    // Raises the selection event for the current selection.
    void DoChange();

    // Opens or closes a folder row; plain rows stay as they are.
    void setRowExpanded(int row, bool expanded);
    // Removes the row and, for an open folder, its rows.
    void RemoveRow(int row);
    // Makes the row the only selected row and the current one.
    void selectRow(int row);
    // Whether a walk started by ExploreNoHier still runs or has rows on their way.
    bool isExploring() const;

    FileListModel *fileListModel() const { return m_model; }

Q_SIGNALS:
    void FileSelected(const QString &item);
    void FolderSelected(const QString &item);
    void FileDoubleClicked(const QString &item);
    void FolderDoubleClicked(const QString &item);
    // After every selection change, after the selection event.
    void Change();
    void NoneSelected();
    void InitializeEvent();
    // A contextual click; row is -1 outside every row.
    void CellContextClick(int row, const QPoint &globalPos);
    void GotFocus();
    // A walk started by ExploreNoHier has ended and all its rows are in.
    void ExploreFinished();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;

private:
    enum class ItemKind { None, File, Folder };
    // The path in the list's form: clean, and a folder's ending with "/".
    static QString itemPath(const QString &item);
    static ItemKind itemKind(const QString &item);
    QIcon rowIcon(const QString &name, bool folder, bool link, const QString &typeName) const;
    QIcon ownIcon(const QString &name, bool folder, bool link) const;
    bool onDisclosure(const QPoint &pos) const;
    // Raises the double-click event of the selected row.
    void openSelected();
    void onSelectionChanged();

    FileListModel *m_model;
    bool m_oneClickSelection = true;
    QIcon m_folderPic;
    QIcon m_filePic;
    QStringList m_customIconNames;
    QList<QIcon> m_customIconsForName;
    QStringList m_customIconTypes;
    QList<QIcon> m_customIconsForType;
    mutable QHash<QString, QIcon> m_ownIcons;
    QList<CExploreThread *> m_threads;
};
