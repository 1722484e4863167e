#pragma once

#include "browser/librarydialog.h"

class QLineEdit;
class QPushButton;

// The dialog in which the user names a new folder of the library and picks where it
// goes. Each dialog serves one call of NewFolder.
class NewFoldDlog final : public LibraryDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NewFoldDlog)

public:
    // libraryFolder: the library on show, the location list's root.
    explicit NewFoldDlog(const QString &libraryFolder, QWidget *parent = nullptr);

    // Runs the dialog with the location the item proposes; the folder made, or empty
    // when the user cancelled. A folder that cannot be made is told there and then,
    // and the dialog stays open for another name or place.
    QString NewFolder(const QString &parent);

private:
    void okBut_Action();
    void PushButton2_Action();
    void nameField_TextChange();

    QString m_made;
    QPushButton *m_okBut;
    QLineEdit *m_nameField;
};
