#pragma once

#include <vector>

#include <QList>
#include <QPointer>
#include <QWidget>

#include "app/menuwindow.h"
#include "browser/filelistmodel.h"
#include "tools/toolheader.h"
#include "tools/toolrun.h"

class CFileList;
class GradientCanvas;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class SearchThread;

// The search window: finds the folders and webcams of one library whose path below
// the library's root holds a text, and hands a found one to the browser. A tool window
// that stays above the others; a new one for every search command, so several can
// search at once. It refuses to close while its search runs.
class SearchWin final : public QWidget, public MenuWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchWin)

public:
    // A new search window, shown (App::DoNewSearch).
    static SearchWin *NewSearch();
    // An open search window, or a new one when none is open.
    static SearchWin *instance();
    // The open search windows, oldest first.
    static QList<SearchWin *> windows();
    // Whether every search window lets a quit that may ask go on: one that searches
    // tells the user so and keeps the quit from going on.
    static bool mayQuit();
    // Closes every search window for a quit; a running search is stopped first, as
    // nobody can be asked.
    static void closeAll();

    SearchWin();
    ~SearchWin() override;

    // Starts a search from the text and the library chosen.
    void DoFind();
    void viewCam(const QString &f);
    // Whether a search runs: from DoFind until its result shows.
    bool IsRunning() const { return m_run->running; }
    // Stops the running search after the item in hand.
    void Cancel();

    void EnableMenuItems() override;
    bool MenuAction(const QString &name, int index) override;

    // Properties.
    QLineEdit *FocusEditField = nullptr;
    SearchThread *aSearch = nullptr;
    QString searchFolder;

    // Controls, in creation order.
    ToolHeader header;
    QGroupBox *GroupBox1;
    QGroupBox *foundGroup;
    QLineEdit *textField;
    CFileList *foundList;
    QTimer *Timer1;
    QPushButton *findBut;
    QPushButton *viewBut;
    QPushButton *showBut;
    QLabel *StaticText1;
    QComboBox *folderMenu;

Q_SIGNALS:
    // The search's result shows and the controls are back (for its watchers).
    void searchFinished();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makeControls();
    bool CancelClose() { return m_run->refuseClose(); }
    void Close();
    void showLocation(const QString &item, bool switchTab);

    // The run, on the window's side.
    void searchStarted();
    void rowsFound(const std::vector<FileListRow> &rows);
    void searchDone(int itemCount);

    // Handlers, in the order of the controls.
    void textField_TextChange(const QString &text);
    void foundList_Open();
    void foundList_NoneSelected();
    void foundList_FolderSelected();
    void foundList_FileSelected();
    void foundList_FileDoubleClicked(const QString &item);
    void foundList_FolderDoubleClicked(const QString &item);
    void Timer1_Action();
    void findBut_Action();
    void viewBut_Action();
    void showBut_Action();


    ToolRun *m_run;
    bool m_closed = false;
};
