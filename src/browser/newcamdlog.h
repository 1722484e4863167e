#pragma once

#include "browser/librarydialog.h"
#include "browser/linkfileform.h"
#include "shared/cwebcam.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

// The dialog in which the user makes a new webcam link file or edits one: name,
// address, refresh rate, referer, info, contact, login and the folder of the library
// the file goes to. Each dialog serves one call of NewWebCam or EditWebCam.
class NewCamDlog final : public LibraryDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NewCamDlog)

public:
    // What the browser lends the dialog.
    struct Context
    {
        QString libraryFolder;  // the library on show: the location list's root
        int browserRate = 0;    // the browser's refresh-menu row, the rate of a new webcam
        CWebCamPtr camOnShow;   // proposes the fields of a new webcam; may be null
    };

    explicit NewCamDlog(const Context &context, QWidget *parent = nullptr);

    // Runs the dialog for a new webcam of that address, in the folder the item
    // proposes. The link file written, or empty when the user cancelled.
    QString NewWebCam(const QString &url, const QString &location);
    // Runs the dialog on an existing link file. The file written, under its new name
    // or in its new folder, or empty when the user cancelled or the file could not be
    // read. The edited file itself is left for the caller to remove.
    QString EditWebCam(const QString &file);

    LinkFileForm form() const;
    void setForm(const LinkFileForm &form);
    QString oldWebCam() const { return m_oldWebCam; }

private:
    void TabPanel1_Change(int index);
    void okbut_Action();
    void PushButton2_Action();
    void nameField_TextChange();
    void urlField_TextChange();
    QString run();

    Context m_context;
    QString m_oldWebCam;
    // The edited file's own name, kept while the user leaves the name as it shows.
    QString m_storedName;
    QString m_written;
    QTabWidget *m_tabPanel1;
    QPushButton *m_okbut;
    QComboBox *m_rateMenu;
    QLineEdit *m_nameField;
    QPlainTextEdit *m_urlField;
    QPlainTextEdit *m_infoField;
    QLineEdit *m_emailField;
    QLineEdit *m_icqField;
    QLineEdit *m_userNameField;
    QLineEdit *m_passwordField;
    QLineEdit *m_refField;
};
