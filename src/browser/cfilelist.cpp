/*
 * Shows a folder tree as a single-selection table over a FileListModel. FileListDelegate draws the
 * depth and the triangles, and opening or closing a folder goes through the model's setExpanded.
 * Mouse, keyboard and context events become signals, and selection changes pass through
 * onSelectionChanged into DoChange, which in one-click mode sorts the selected path into none,
 * folder or file. Flat walks run on CExploreThread objects whose batches are appended on the
 * list's thread. Row icons come from the custom name and type lists, or else from a per-kind cache
 * of theme and style icons.
 */
#include "browser/cfilelist.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStorageInfo>
#include <QStyle>

#include "browser/cexplorethread.h"
#include "app/filetypes.h"
#include "shared/filekind.h"
#include "browser/filelistdelegate.h"

CFileList::CFileList(QWidget *parent)
    : QTreeView(parent)
    , m_model(new FileListModel(this))
{
    // The model asks the view for each row's icon, so the custom icons and the cache stay in the
    // view; the model is a child of the view and is destroyed with it.
    m_model->setIconProvider([this](const FileListRow &row) {
        return rowIcon(row.name, row.folder, row.link, row.typeName);
    });
    setModel(m_model);
    setItemDelegate(new FileListDelegate(this));

    // Indentation and disclosure triangles are the delegate's: to the view every row
    // is a top-level row of a flat table.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    setIconSize(QSize(16, 16));
    setTextElideMode(Qt::ElideRight);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(FileListModel::NameColumn, QHeaderView::Stretch);
    // This column is hidden, yet rowPath still reads paths from it through the model.
    setColumnHidden(FileListModel::EmptyColumn, true);
    setColumnHidden(FileListModel::PathColumn, true);

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &CFileList::onSelectionChanged);
}

CFileList::~CFileList()
{
    // The threads are children of this list, and destroying a running QThread is fatal, so each
    // one is asked to stop and waited for first.
    for (CExploreThread *thread : std::as_const(m_threads)) {
        thread->requestInterruption();
        thread->wait();
    }
}

int CFileList::rowCount() const
{
    return m_model->rows();
}

bool CFileList::isRowExpanded(int row) const
{
    // An out-of-range row, -1 included, gives false.
    return row >= 0 && row < m_model->rows() && m_model->row(row).expanded;
}

QString CFileList::rowPath(int row) const
{
    return m_model->index(row, FileListModel::PathColumn).data().toString();
}

QString CFileList::GetSelectedItem() const
{
    const int row = GetSelection();
    return row < 0 ? QString() : rowPath(row);
}

// Puts an absolute item into the list's path form: cleaned, with a trailing slash exactly when the
// item names a folder, either given with a slash or found to be one on disk. "/home/u//cams/"
// gives "/home/u/cams/"; relative and empty items are returned as given.
QString CFileList::itemPath(const QString &item)
{
    if (item.isEmpty() || !item.startsWith(u'/'))
        return item;
    QString path = QDir::cleanPath(item);
    if (path.endsWith(u'/'))
        return path;
    const std::optional<FolderEntry> entry = FolderReader::entryFor(path);
    if (item.endsWith(u'/') || (entry && entry->kind == FolderEntry::Kind::Folder))
        path += u'/';
    return path;
}

void CFileList::OpenFolderItem(const QString &item)
{
    if (item.isEmpty())
        return;
    // Each leading part of the path that ends with "/" names a folder that may have a
    // row: open them from the top down; the last is read anew.
    const QStringList fields = itemPath(item).split(u'/');
    QString prefix;
    // Example: "/home/u/a.jpg" splits into "", "home", "u" and "a.jpg". The loop opens "/" and
    // "/home/", then rereads "/home/u/", the file's folder.
    for (qsizetype k = 0; k + 1 < fields.size(); ++k) {
        prefix += fields[k] + u'/';
        const bool last = k + 2 == fields.size();
        for (int r = 0; r < m_model->rows(); ++r) {
            if (!m_model->row(r).hasPath(prefix))
                continue;
            if (last)
                m_model->setExpanded(r, false);
            m_model->setExpanded(r, true);
        }
    }
}

void CFileList::SelectFolderItem(const QString &item)
{
    // The selection is cleared first, so an item with no row leaves nothing selected.
    SelectNone();
    if (item.isEmpty())
        return;
    const int row = m_model->findRow(itemPath(item));
    if (row >= 0)
        selectRow(row);
}

void CFileList::Explore(const QString &base)
{
    SelectNone();
    // Drawn once, when the whole folder is in.
    setUpdatesEnabled(false);
    m_model->explore(base);
    setUpdatesEnabled(true);
}

void CFileList::AddType(const QString &typeName)
{
    m_model->addType(typeName);
}

int CFileList::GetSelection() const
{
    // Gives the lowest selected row, or -1 when nothing is selected; single selection leaves at
    // most one.
    int lowest = -1;
    const QModelIndexList selected = selectionModel()->selectedRows(FileListModel::NameColumn);
    for (const QModelIndex &index : selected) {
        if (lowest < 0 || index.row() < lowest)
            lowest = index.row();
    }
    return lowest;
}

bool CFileList::GoodFile(const QString &item) const
{
    return m_model->goodFile(item);
}

void CFileList::SetOneClickSelection(bool on)
{
    m_oneClickSelection = on;
}

void CFileList::SetShowInvisibles(bool on)
{
    // The selection is dropped before the model changes, but only for a real change while a folder
    // is listed.
    if (on != m_model->showInvisibles() && !GetBaseFolder().isEmpty())
        SelectNone();
    setUpdatesEnabled(false);
    m_model->setShowInvisibles(on);
    setUpdatesEnabled(true);
}

void CFileList::SetDefaultFolderPic(const QIcon &pic)
{
    m_folderPic = pic;
}

void CFileList::SetDefaultFilePic(const QIcon &pic)
{
    m_filePic = pic;
}

QIcon CFileList::GetFileIcon(const QString &item) const
{
    const std::optional<FolderEntry> entry = FolderReader::entryFor(item);
    // A path no longer on disk gets a generic icon, a folder's when it ends in "/".
    if (!entry)
        return ownIcon(QString(), item.endsWith(u'/'), false);
    const bool folder = entry->kind == FolderEntry::Kind::Folder;
    const QString type = entry->kind == FolderEntry::Kind::File
                             ? FileTypes::typeOfFile(FileListModel::parentOf(item), entry->name)
                             : QString();
    return rowIcon(entry->name, folder, entry->link, type);
}

void CFileList::AddFileIconByName(const QString &name, const QIcon &pic)
{
    m_customIconNames.append(name);
    m_customIconsForName.append(pic);
    m_model->iconsChanged();
}

void CFileList::AddFileIconByType(const QString &typeName, const QIcon &pic)
{
    m_customIconTypes.append(typeName);
    m_customIconsForType.append(pic);
    m_model->iconsChanged();
}

QIcon CFileList::rowIcon(const QString &name, bool folder, bool link, const QString &typeName) const
{
    if (folder)
        return ownIcon(name, true, link);
    QIcon icon;
    for (qsizetype i = 0; i < m_customIconNames.size(); ++i) {
        // Later registrations overwrite earlier matches, and the type match, checked after the
        // name, wins: with both "Cams.txt" and "TEXT" registered, the type icon is used.
        if (m_customIconNames[i].compare(name, Qt::CaseInsensitive) == 0)
            icon = m_customIconsForName[i];
    }
    if (!typeName.isEmpty()) {
        for (qsizetype i = 0; i < m_customIconTypes.size(); ++i) {
            if (m_customIconTypes[i].compare(typeName, Qt::CaseInsensitive) == 0)
                icon = m_customIconsForType[i];
        }
    }
    return icon.isNull() ? ownIcon(name, false, link) : icon;
}

QIcon CFileList::ownIcon(const QString &name, bool folder, bool link) const
{
    // Told by kind and name, never by contents; one icon per kind of item is kept.
    const QMimeType mime = folder ? QMimeType() : FileKind::mimeTypeOfName(name);
    // Example keys: "folder", "folder-link", or a MIME name such as "image/jpeg", so all JPEG
    // files share one cached icon.
    const QString key = folder ? (link ? QStringLiteral("folder-link") : QStringLiteral("folder")) : mime.name();
    const auto cached = m_ownIcons.constFind(key);
    if (cached != m_ownIcons.constEnd())
        return *cached;

    QStyle *s = style();
    QIcon icon;
    // Links to folders always get the style's icon. Other folders try the theme's "folder" icon;
    // files try the MIME icon, then its generic icon, then the style's.
    if (folder && link)
        icon = s->standardIcon(QStyle::SP_DirLinkIcon);
    else if (folder)
        icon = QIcon::fromTheme(key, s->standardIcon(QStyle::SP_DirIcon));
    else
        icon = QIcon::fromTheme(mime.iconName(),
                                QIcon::fromTheme(mime.genericIconName(), s->standardIcon(QStyle::SP_FileIcon)));
    m_ownIcons.insert(key, icon);
    return icon;
}

void CFileList::ExpandAll()
{
    // Rows that an opening inserts come right after it, so the walk reaches them too.
    for (int r = 0; r < m_model->rows(); ++r) {
        const FileListRow &row = m_model->row(r);
        // Links to folders stay closed, as the explore thread never enters them either; rows
        // already open are skipped.
        if (row.folder && !row.expanded && !row.link)
            m_model->setExpanded(r, true);
    }
}

void CFileList::SelectFile(const QString &item)
{
    Q_EMIT FileSelected(item);
}

void CFileList::ExploreNoHier(const QString &folder)
{
    auto *thread = new CExploreThread(folder, m_model->fileTypes(), this);
    // The list is the context object, so each batch is queued to the list's thread and appended
    // there.
    connect(thread, &CExploreThread::found, this, [this](const std::vector<FileListRow> &rows) {
        m_model->appendRows(rows);
    });
    // Queued behind the thread's last rows, so every row is in when this runs.
    connect(thread, &QThread::finished, this, [this, thread] {
        m_threads.removeAll(thread);
        thread->deleteLater();
        Q_EMIT ExploreFinished();
    });
    // Several walks may run at once; isExploring stays true until the last one finishes.
    m_threads.append(thread);
    thread->start();
}

bool CFileList::isExploring() const
{
    return !m_threads.isEmpty();
}

void CFileList::ExploreVolumes()
{
    std::vector<FileListRow> rows;
    const QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
    for (const QStorageInfo &volume : volumes) {
        // A volume row carries only a display name and a folder path; every other field keeps its
        // default.
        FileListRow row;
        row.name = volume.displayName();
        row.path = FileListModel::folderPath(volume.rootPath());
        rows.push_back(std::move(row));
    }
    SelectNone();
    // Every row is replaced; the selection was cleared first, so it cannot point into the old
    // rows.
    m_model->resetRows(std::move(rows));
}

QString CFileList::GetBaseFolder() const
{
    return m_model->baseFolder();
}

void CFileList::AddNewFolder(const QString &item)
{
    if (!item.isEmpty())
        m_model->appendItem(item);
}

void CFileList::SelectNone()
{
    selectionModel()->clearSelection();
}

void CFileList::Initialize()
{
    Q_EMIT InitializeEvent();
    setFocus(Qt::OtherFocusReason);
}

void CFileList::DoChange()
{
    // In the other mode a selection change emits only Change.
    if (!m_oneClickSelection)
        return;
    const int row = GetSelection();
    if (row < 0) {
        Q_EMIT NoneSelected();
        return;
    }
    // The item is made afresh from the path, not kept from the listing.
    const QString item = rowPath(row);
    // A path that has vanished may still count as a file; see itemKind.
    switch (itemKind(item)) {
    case ItemKind::None:
        Q_EMIT NoneSelected();
        break;
    case ItemKind::Folder:
        Q_EMIT FolderSelected(item);
        break;
    case ItemKind::File:
        Q_EMIT FileSelected(item);
        break;
    }
}

CFileList::ItemKind CFileList::itemKind(const QString &item)
{
    const std::optional<FolderEntry> entry = FolderReader::entryFor(item);
    if (entry)
        return entry->kind == FolderEntry::Kind::Folder ? ItemKind::Folder : ItemKind::File;
    // An item deleted behind the list's back is still an item while its folder is
    // there; its owner finds out when it opens it. With the folder gone it is none.
    QString parent = item;
    // Trailing slashes go first, so a vanished folder "/home/u/gone/" checks "/home/u/" and, if
    // that exists, is reported as a file.
    while (parent.endsWith(u'/'))
        parent.chop(1);
    parent.truncate(parent.lastIndexOf(u'/') + 1);
    const std::optional<FolderEntry> folder = FolderReader::entryFor(parent);
    return folder && folder->kind == FolderEntry::Kind::Folder ? ItemKind::File : ItemKind::None;
}

void CFileList::setRowExpanded(int row, bool expanded)
{
    m_model->setExpanded(row, expanded);
}

void CFileList::RemoveRow(int row)
{
    m_model->removeItemRow(row);
}

void CFileList::selectRow(int row)
{
    const QModelIndex index = m_model->index(row, FileListModel::NameColumn);
    // Rows outside the model give an invalid index and are ignored.
    if (!index.isValid())
        return;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

bool CFileList::onDisclosure(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    // Only folder rows have a triangle; its place follows the row's depth, as the delegate draws
    // it.
    if (!index.isValid() || !index.data(FileListModel::FolderRowRole).toBool())
        return false;
    const int depth = index.data(FileListModel::DepthRole).toInt();
    return FileListDelegate::disclosureRect(visualRect(index), depth).contains(pos);
}

void CFileList::mousePressEvent(QMouseEvent *event)
{
    // The press never reaches QTreeView, so toggling a folder leaves the selection and the current
    // row as they were.
    if (event->button() == Qt::LeftButton && onDisclosure(event->position().toPoint())) {
        const int row = indexAt(event->position().toPoint()).row();
        setRowExpanded(row, !isRowExpanded(row));
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void CFileList::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second click of a double-click on a triangle is one more toggle.
    if (event->button() == Qt::LeftButton && onDisclosure(event->position().toPoint())) {
        mousePressEvent(event);
        return;
    }
    // The first click of the pair has already selected the row that openSelected opens.
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        openSelected();
}

void CFileList::openSelected()
{
    const QString item = GetSelectedItem();
    if (item.isEmpty())
        return;
    if (itemKind(item) == ItemKind::Folder)
        Q_EMIT FolderDoubleClicked(item);
    else
        Q_EMIT FileDoubleClicked(item);
}

void CFileList::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const int row = GetSelection();
        // Ignored when nothing is selected, so Return goes on to the parent, a default button for
        // example.
        if (row < 0) {
            event->ignore();
            return;
        }
        // A folder row opens or closes; any other row is opened as a double-click opens
        // it, so the keyboard reaches what the mouse does.
        const FileListRow &r = m_model->row(row);
        // Folder rows with plain set are opened like files instead of toggled.
        if (r.folder && !r.plain)
            setRowExpanded(row, !isRowExpanded(row));
        else
            openSelected();
        event->accept();
        return;
    }
    // The arrows open and close folders as in any tree list; left on a closed row
    // goes up to its folder.
    const int row = GetSelection();
    if (row >= 0 && event->modifiers() == Qt::NoModifier
        && (event->key() == Qt::Key_Right || event->key() == Qt::Key_Left)) {
        const FileListRow &r = m_model->row(row);
        if (event->key() == Qt::Key_Right) {
            setRowExpanded(row, true);
        } else if (r.expanded) {
            setRowExpanded(row, false);
        } else {
            // Example: row 5 at depth 2, after rows 4 (depth 2) and 3 (depth 1), selects row 3.
            // Rows at depth 0 have no parent and stay put.
            int parent = row - 1;
            while (parent >= 0 && m_model->row(parent).depth >= r.depth)
                --parent;
            if (parent >= 0 && r.depth > 0)
                selectRow(parent);
        }
        // Both keys are consumed even when nothing changes, so QTreeView's own Left and Right
        // handling never runs.
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void CFileList::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    // Empty space gives row -1; the position is global, ready for a popup menu.
    Q_EMIT CellContextClick(index.isValid() ? index.row() : -1, event->globalPos());
    event->accept();
}

void CFileList::focusInEvent(QFocusEvent *event)
{
    QTreeView::focusInEvent(event);
    Q_EMIT GotFocus();
}

void CFileList::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    // A removed selection is gone, not handed on to a neighbouring row: a command
    // repeated on "the selection" must never reach an item the user did not pick.
    const int selected = GetSelection();
    // Example: with row 4 selected, removing rows 3 to 6 clears the selection; a selection at row
    // 7 is kept.
    if (selected >= start && selected <= end)
        selectionModel()->clearSelection();
    const int current = currentIndex().row();
    if (current >= start && current <= end)
        selectionModel()->clearCurrentIndex();
    QTreeView::rowsAboutToBeRemoved(parent, start, end);
}

void CFileList::onSelectionChanged()
{
    // DoChange's specific signals go out before the general Change.
    DoChange();
    Q_EMIT Change();
}
