#pragma once

#include <QString>

// What the preferences store needs of a folder-tree list (the browser's CFileList) to
// keep its expanded folders and selection across launches. Paths are absolute native
// paths; a folder's path ends with "/". An empty path stands for no item.
class FolderTreeList
{
public:
    virtual ~FolderTreeList() = default;

    virtual int rowCount() const = 0;
    virtual bool isRowExpanded(int row) const = 0;
    // The path the row's item is listed under (the list's hidden path column).
    virtual QString rowPath(int row) const = 0;

    // The first selected row's path, empty when no row is selected.
    virtual QString GetSelectedItem() const = 0;
    // Expands the rows along the path; an empty path does nothing.
    virtual void OpenFolderItem(const QString &path) = 0;
    // Selects the row of the path, or no row when the path is empty or not listed.
    virtual void SelectFolderItem(const QString &path) = 0;
};
