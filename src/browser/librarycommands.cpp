/*
 * Runs the browser's library commands on the selected row of the current list. Each command turns
 * the row's list path into an item path and refuses items inside the standard library through
 * changeable. It then runs a dialog or a LibraryFiles operation and updates the list: place adds
 * or reselects a row, and removeRowOf drops one. MoveToUsers starts a copy whose result arrives
 * later in copiedToUsers. The row menu is built and dispatched by matching translated row texts.
 */
#include "browser/librarycommands.h"

#include <QMessageBox>
#include <QPushButton>

#include "app/filetree.h"
#include "app/utilidades.h"
#include "browser/cfilelist.h"
#include "browser/libraryfiles.h"
#include "browser/newfolddlog.h"
#include "browser/usercamscopy.h"
#include "runtime/dialogseam.h"

namespace {

// A folder row's list path ends in '/', while a file row's does not.
bool isFolderRow(const QString &listPath)
{
    return listPath.endsWith(u'/');
}

} // namespace

// The window is the QObject parent, so these commands are destroyed with the window.
LibraryCommands::LibraryCommands(CFileList *camsList, CFileList *userCamsList,
                                 std::function<CFileList *()> currentList, QWidget *window)
    : QObject(window)
    , m_camsList(camsList)
    , m_userCamsList(userCamsList)
    , m_currentList(std::move(currentList))
    , m_window(window)
{
}

QString LibraryCommands::libraryOf(const CFileList *list) const
{
    return LibraryFiles::itemPath(list->GetBaseFolder());
}

NewCamDlog::Context LibraryCommands::context() const
{
    // The supplied context, or a default one when none is set; in both cases libraryFolder is
    // overwritten with the current list's library.
    NewCamDlog::Context result;
    if (m_context)
        result = m_context();
    result.libraryFolder = libraryOf(currList());
    return result;
}

bool LibraryCommands::changeable(const QString &item)
{
    // Items outside the standard library pass silently; only refusals show a note.
    if (!LibraryFiles::isWithin(item, libraryOf(m_camsList)))
        return true;
    LibraryDialog::showNote(m_window, QStringLiteral("ReadOnlyError"), tr("Oculora Cams"),
                            tr("The webcams of 'Oculora Cams' can't be changed or deleted. Copy them to "
                               "'User Cams' to make them your own."));
    return false;
}

void LibraryCommands::place(CFileList *list, const QString &item)
{
    const QString path = LibraryFiles::itemPath(item);
    // A real folder gets a trailing '/' to match the list's form for folder rows. A file or a
    // link, even a link to a folder, keeps its plain path.
    const QString listPath = LibraryFiles::isFolder(path) && !LibraryFiles::isLink(path) ? path + u'/' : path;
    const QString parent = LibraryFiles::parentFolder(path);
    // An item directly in the library becomes a new top row. A nested item is shown by reopening
    // its parent, which rereads the folder from disk.
    if (parent == libraryOf(list))
        list->AddNewFolder(listPath);
    else
        list->OpenFolderItem(parent + u'/'); // read anew, so the item shows in its place
    list->SelectFolderItem(listPath);
}

CFileList *LibraryCommands::newItemsList() const
{
    // While the standard library is on show, new items go into the user list instead.
    return currList() == m_camsList ? m_userCamsList : currList();
}

void LibraryCommands::removeRowOf(CFileList *list, const QString &listPath, int row)
{
    // row was taken before the dialog ran and may no longer name listPath. In that case the first
    // row with that path is searched for, and when none has it nothing is removed.
    if (row < 0 || row >= list->rowCount() || list->rowPath(row) != listPath) {
        row = -1;
        for (int r = 0; r < list->rowCount() && row < 0; ++r) {
            if (list->rowPath(r) == listPath)
                row = r;
        }
    }
    if (row < 0)
        return;
    if (list->isRowExpanded(row))
        list->setRowExpanded(row, false);
    list->RemoveRow(row);
}

void LibraryCommands::NewWebCam(const QString &url)
{
    CFileList *list = newItemsList();
    NewCamDlog::Context dialogContext = context();
    // The target list can differ from the current one (see newItemsList), so the dialog is given
    // that list's library.
    dialogContext.libraryFolder = libraryOf(list);
    NewCamDlog dialog(dialogContext, m_window);
    const QString file = dialog.NewWebCam(url, list->GetSelectedItem());
    // An empty result means nothing was written, so the list is left as it is.
    if (!file.isEmpty())
        place(list, file);
}

void LibraryCommands::EditWebCam()
{
    const int row = currList()->GetSelection();
    const QString listPath = currList()->GetSelectedItem();
    // Folder rows cannot be edited. changeable comes last, so the read-only note is shown only for
    // a row that could otherwise be edited.
    if (row < 0 || listPath.isEmpty() || isFolderRow(listPath) || !changeable(listPath))
        return;
    const QString oldPath = LibraryFiles::itemPath(listPath);
    const NewCamDlog::Context dialogContext = context();
    // The webcam on show, when this is its file: the edit holds for it at once. Told
    // before the dialog writes, while the file is the one it was.
    CWebCamPtr onShow = dialogContext.camOnShow;
    CWebCam before;
    // onShow is kept only when the shown webcam's link file is this item and that file's contents
    // could be read into before; otherwise no signal is sent.
    if (!onShow || !LibraryFiles::sameItem(onShow->wcLinkFile, oldPath) || !before.ReadFromLinkFile(oldPath))
        onShow.reset();
    NewCamDlog dialog(dialogContext, m_window);
    const QString file = dialog.EditWebCam(oldPath);
    if (file.isEmpty())
        return;
    QString error;
    // The dialog may have saved to a different file. When removing the old one succeeds its row
    // goes; when it fails the old row stays beside the new file and the user is told why.
    if (LibraryFiles::removeReplaced(oldPath, file, &error)) {
        removeRowOf(currList(), listPath, row);
    } else {
        qWarning("Cannot remove the renamed link file %s: %s", qPrintable(oldPath), qPrintable(error));
        LibraryDialog::showFailure(m_window, QStringLiteral("RemoveError"), tr("File Error"),
                                   tr("The webcam was saved as '%1', but its old file '%2' could not be removed.")
                                       .arg(LibraryFiles::itemName(file), LibraryFiles::itemName(oldPath)),
                                   error);
    }
    place(currList(), file);
    // Emitted after the list is updated, with the state read before the dialog wrote.
    if (onShow)
        Q_EMIT camOnShowEdited(onShow, before, file);
}

void LibraryCommands::NewFolder()
{
    CFileList *list = newItemsList();
    NewFoldDlog dialog(libraryOf(list), m_window);
    const QString folder = dialog.NewFolder(list->GetSelectedItem());
    if (!folder.isEmpty())
        place(list, folder);
}

void LibraryCommands::DeleteItem()
{
    CFileList *list = currList();
    const int row = list->GetSelection();
    const QString listPath = list->GetSelectedItem();
    // Unlike EditWebCam, folder rows may be deleted.
    if (row < 0 || listPath.isEmpty() || !changeable(listPath))
        return;
    const QString item = LibraryFiles::itemPath(listPath);
    const QString name = LibraryFiles::itemName(item);
    QMessageBox box(QMessageBox::Warning, QString(), QString(), QMessageBox::NoButton, m_window);
    box.setObjectName(QStringLiteral("TrashQuestion"));
    QPushButton *trash = box.addButton(tr("&Trash"), QMessageBox::AcceptRole);
    trash->setObjectName(QStringLiteral("Trash"));
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("Cancel"));
    // Cancel is both default and escape button, so Return or Esc never trashes anything.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    if (LibraryFiles::isLink(item) && isFolderRow(listPath)) {
        // Only the link goes: what it points to is neither counted nor touched.
        box.setText(tr("Trash Folder"));
        box.setInformativeText(tr("Are you sure you want to delete the \"%1\" link? The folder it points to "
                                  "stays where it is.").arg(name));
    } else if (isFolderRow(listPath)) {
        box.setText(tr("Trash Folder"));
        const int count = LibraryFiles::entryCount(item);
        // entryCount picks the singular or plural sentence: 1 gives "1 Item", 3 gives "3 Items".
        box.setInformativeText(tr("Are you sure you want to delete the \"%1\" Folder and all its items.").arg(name)
                               + (count == 1 ? tr(" The Folder contains 1 Item.")
                                             : tr(" The Folder contains %1 Items.").arg(count)));
    } else {
        box.setText(tr("Trash Webcam"));
        box.setInformativeText(tr("Are you sure you want to delete the \"%1\" WebCam.").arg(name));
    }
    // The title repeats whichever text the branch above set.
    box.setWindowTitle(box.text());
    Runtime::DialogSeam::showModal(box);
    // Any close other than the Trash button, including the window's close control, cancels.
    if (box.clickedButton() != trash)
        return;
    QString error;
    // On failure the row stays, since the item is still there.
    if (!LibraryFiles::moveToTrash(item, &error)) {
        qWarning("Cannot move %s to the Trash: %s", qPrintable(item), qPrintable(error));
        LibraryDialog::showNote(m_window, QStringLiteral("TrashError"), tr("Trash"),
                                tr("\"%1\" could not be moved to the Trash.").arg(name), QMessageBox::Warning);
        return;
    }
    removeRowOf(list, listPath, row);
}

void LibraryCommands::MoveToUsers()
{
    // Always takes the standard list's selection, whatever list is current.
    const QString listPath = m_camsList->GetSelectedItem();
    if (listPath.isEmpty())
        return;
    const QString item = LibraryFiles::itemPath(listPath);
    // item is captured by value because the outcome arrives after this method has returned.
    UserCamsCopy::start(item, libraryOf(m_userCamsList), m_window, this,
                        [this, item](const Utilidades::CopyOutcome &outcome) { copiedToUsers(item, outcome); });
}

void LibraryCommands::copiedToUsers(const QString &item, const Utilidades::CopyOutcome &outcome)
{
    // Stopped by the user, who knows.
    if (outcome.stopped)
        return;
    const QString name = LibraryFiles::itemName(item);
    // An empty copy path means the copy failed; nameTaken picks which message goes with the
    // system's reason.
    if (outcome.copy.isEmpty()) {
        qWarning("Cannot copy %s to the user cams folder: %s", qPrintable(item), qPrintable(outcome.reason));
        // The old guess only where it is true; otherwise the system's reason alone.
        const QString message =
            outcome.nameTaken
                ? tr("A problem ocurred while copying the '%1' file or folder. Probably already exists a item with "
                     "the same name in the 'User Cams' folder.")
                      .arg(name)
                : tr("A problem ocurred while copying the '%1' file or folder.").arg(name);
        LibraryDialog::showFailure(m_window, QStringLiteral("FileError"), tr("File Error"), message, outcome.reason);
        return;
    }
    // The copy's row is added before any warning about left-out items, so the partial copy still
    // shows.
    m_userCamsList->AddNewFolder(outcome.copy);
    if (!outcome.leftOut.isEmpty()) {
        LibraryDialog::showFailure(
            m_window, QStringLiteral("FileError"), tr("File Error"),
            tr("The '%1' folder was copied without the items below, which are neither files nor folders.").arg(name),
            tr("Left out: %1").arg(outcome.leftOut.join(QStringLiteral(", "))));
    }
}

void LibraryCommands::RevealSelected()
{
    const QString item = currList()->GetSelectedItem();
    if (!item.isEmpty())
        Utilidades::RevealFileFinder(LibraryFiles::itemPath(item));
}

// Example: a folder in the standard list gives Show in File Manager, Copy To 'User Cams', Delete;
// a webcam in the user list gives Edit…, Show in File Manager, Delete.
QStringList LibraryCommands::rowMenuRows(bool standardList, bool folder)
{
    QStringList rows;
    if (!folder)
        rows.append(tr("Edit…"));
    rows.append(tr("Show in File Manager"));
    if (standardList)
        rows.append(tr("Copy To 'User Cams'"));
    rows.append(tr("Delete"));
    return rows;
}

bool LibraryCommands::runMenuRow(const QString &row)
{
    // Compared with the same tr() texts that rowMenuRows uses, so matching holds in any language.
    if (row == tr("Edit…"))
        EditWebCam();
    else if (row == tr("Copy To 'User Cams'"))
        MoveToUsers();
    else if (row == tr("Show in File Manager"))
        RevealSelected();
    else if (row == tr("Delete"))
        DeleteItem();
    else
        return false;
    return true;
}
