#pragma once

#include <vector>

#include <QPointer>
#include <QWidget>

#include "app/menuwindow.h"
#include "tools/checkthread.h"
#include "tools/toolheader.h"
#include "tools/toolrun.h"

class MSXButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The webcam checker: checks one library over HTTP and lists the webcams that fail,
// with their reasons, so that the user can view them, find them in the browser or
// move them to the Trash. One window at most; it refuses to close while a check runs.
class CheckCamsWin final : public QWidget, public MenuWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CheckCamsWin)

public:
    // Data role of column 0 holding the row's item (its absolute path).
    static constexpr int kItemRole = Qt::UserRole + 1;

    // The open checker window, or a new one with its layout.
    static CheckCamsWin *instance();
    static bool exists();
    // Whether a quit that may ask can go on: not while a check runs (the user is told).
    static bool mayQuit();
    // Closes the window for a quit; a running check is stopped first.
    static void closeForQuit();

    ~CheckCamsWin() override;

    void Show();

    // The run.
    void DoFind();
    void DoProgress(int failed, int handled);
    void DoComplete(int failed, int handled);
    bool IsRunning() const { return m_run->running; }
    // Stops the running check after the webcam in hand.
    void Cancel();

    void viewCam(const QString &f);
    // Asks, then moves the selected rows' items to the Trash and rebuilds the browser's
    // library lists. Rows whose item could not be moved stay, and the user is told.
    void DoDeleteCams();

    void EnableMenuItems() override;
    bool MenuAction(const QString &name, int index) override;

    // Properties.
    CheckThread *aSearch = nullptr;
    QString searchFolder;
    int lastClickCell = 0;
    int totalCams = 0;
    // What the proxy did when it stopped the last run, naming it; empty otherwise.
    QString proxyFailure;
    // The waiting times of each test (tests shorten them).
    WebCamCheck::Timeouts timeouts;

    // Controls, in creation order.
    ToolHeader header;
    QTreeWidget *failedList;
    QPushButton *findBut;
    QPushButton *viewBut;
    QPushButton *showBut;
    QLabel *StaticText1;
    QComboBox *folderMenu;
    QLabel *StaticText2;
    QLabel *statusText;
    QPushButton *delAllBut;
    QComboBox *outDatedMenu;
    QLabel *StaticText3;
    QProgressBar *progress;
    MSXButton *selAllBut;
    MSXButton *selNoneBut;
    MSXButton *selInvertBut;
    QCheckBox *EmptyCheck;

Q_SIGNALS:
    // The final counts show and the controls are back (for its watchers).
    void checkFinished();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    CheckCamsWin();
    void makeControls();
    void layOutChoices();
    void layOutStatus();
    bool CancelClose() { return m_run->refuseClose(); }
    void Close();
    void addRows(const std::vector<CheckThread::FailedRow> &rows);
    void runCompleted(int failed, int handled);
    QString rowItem(int row) const;
    void showLocation(const QString &item);

    // Handlers, in the order of the controls.
    void failedList_CellClick(QTreeWidgetItem *item);
    void failedList_DoubleClick();
    void failedList_Change();
    void findBut_Action();
    void viewBut_Action();
    void showBut_Action();
    void delAllBut_Action();
    void selAllBut_Action();
    void selNoneBut_Action();
    void selInvertBut_Action();
    void selectionButton_Open(MSXButton *button);

    bool _FileClose_Action();

    ToolRun *m_run;
    bool m_closed = false;
};
