#pragma once

#include <functional>

#include <QObject>
#include <QStringList>

#include "app/filetree.h"
#include "browser/newcamdlog.h"

class CFileList;
class QWidget;

// The browser's library commands over its two lists: new and edited webcams, new
// folders, deletion to the Trash, copies into the user's library, and the menu of a
// row. The standard library is read-only: it is copied from, never changed, and new
// items made while it is on show go into the user's library.
class LibraryCommands final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LibraryCommands)

public:
    // currentList: the list of the page on show; the commands work on it and its
    // selection. window: the parent of the dialogs.
    LibraryCommands(CFileList *camsList, CFileList *userCamsList, std::function<CFileList *()> currentList,
                    QWidget *window);

    CFileList *currList() const { return m_currentList(); }
    // The browser's refresh rate and webcam on show, read by the webcam dialog.
    void setDialogContext(std::function<NewCamDlog::Context()> context) { m_context = std::move(context); }

    void NewWebCam(const QString &url);
    void EditWebCam();
    void NewFolder();
    void DeleteItem();
    // Copies the selected item of the standard library into the user's library, on a
    // thread of its own; the copy's row is added once it is there.
    void MoveToUsers();
    // Shows the selected item of the current list in the file manager.
    void RevealSelected();

    // The rows of a row's menu in that list, for a folder or a link file.
    static QStringList rowMenuRows(bool standardList, bool folder);
    // Runs the command of a row of the row menu; false for any other text.
    bool runMenuRow(const QString &row);

Q_SIGNALS:
    // The link file of the webcam on show (cam) was edited: before is what the file
    // held, file the link file written.
    void camOnShowEdited(const CWebCamPtr &cam, const CWebCam &before, const QString &file);

private:
    QString libraryOf(const CFileList *list) const;
    NewCamDlog::Context context() const;
    // False, after telling the user, when the item lies in the standard library.
    bool changeable(const QString &item);
    // Shows the new or changed item in the list and selects it.
    void place(CFileList *list, const QString &item);
    // The list whose library receives new webcams and folders: the one on show, but
    // never the read-only standard library.
    CFileList *newItemsList() const;
    void removeRowOf(CFileList *list, const QString &listPath, int row);
    void copiedToUsers(const QString &item, const Utilidades::CopyOutcome &outcome);

    CFileList *m_camsList;
    CFileList *m_userCamsList;
    std::function<CFileList *()> m_currentList;
    QWidget *m_window;
    std::function<NewCamDlog::Context()> m_context;
};
