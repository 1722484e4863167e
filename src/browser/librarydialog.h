#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>

class CFileList;
class QLabel;
class QLineEdit;
class QTimer;

// What the webcam dialog and the new-folder dialog share: the header band, the
// location list of the library's folders, the name field's rules, the focus
// bookkeeping for Select All and the bounds kept in the preferences.
class LibraryDialog : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LibraryDialog)

public:
    // The folder an item proposes: a folder itself, a file's folder, and the library
    // folder for no item.
    static QString locationFor(const QString &item, const QString &libraryFolder);

    QString locFolder() const { return m_locFolder; }
    bool okPressed() const { return m_okPressed; }
    // The text field with the keyboard focus among those that offer Select All.
    QWidget *FocusEditField() const { return m_focusEditField; }
    // Selects the whole text of the focused field; false when none has the focus.
    bool EditSelectAll();
    CFileList *LocList() const { return m_locList; }

    // A message and an explanation, shown modally over the parent; a note unless
    // another icon is given.
    static void showNote(QWidget *parent, const QString &objectName, const QString &message,
                         const QString &explanation, QMessageBox::Icon icon = QMessageBox::Information);
    // A file operation that failed: the program's message, and under it the system's
    // reason, in a warning titled by the title.
    static void showFailure(QWidget *parent, const QString &objectName, const QString &title,
                            const QString &message, const QString &reason);

protected:
    LibraryDialog(const QString &libraryFolder, const QString &boundsKey, QWidget *parent);

    void makeHeader(int width, const QIcon &icon, QPoint iconAt, const QString &title, QPoint titleAt);
    void makeLocationList(QWidget *parent, const QRect &bounds);
    // At most 31 characters; a typed ":" is refused with a beep.
    void setUpNameField(QLineEdit *field);
    void trackFocus(QWidget *field);
    // Opens the list down to the location and selects it.
    void showLocation(const QString &location);
    // Restores the stored bounds and starts the reselection timer: the end of the set-up.
    void opened();
    // Refuses a name that breaks the rules or clashes, with the dialog's own clash
    // message; true when the name may be used.
    bool nameAccepted(const QString &name, const QString &editedItem, const QString &clashMessage,
                      const QString &clashExplanation);

    void setOkPressed(bool pressed) { m_okPressed = pressed; }
    void setHeaderText(const QString &text);
    void setHeaderIcon(const QIcon &icon);
    QString libraryFolder() const { return m_libraryFolder; }

    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    void Timer1_Action();
    void LocList_FolderSelected(const QString &folder);
    void LocList_NoneSelected();
    void LocList_FolderDoubleClicked();

    QString m_libraryFolder;
    QString m_boundsKey;
    QString m_locFolder;
    bool m_okPressed = false;
    bool m_boundsStored = false;
    QPointer<QWidget> m_focusEditField;
    QLineEdit *m_nameField = nullptr;
    CFileList *m_locList = nullptr;
    QLabel *m_icono = nullptr;
    QLabel *m_titleText = nullptr;
    QTimer *m_timer1 = nullptr;
};
