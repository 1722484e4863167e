#pragma once

#include <QMainWindow>
#include <QString>

#include "app/app.h"
#include "app/menuwindow.h"
#include "shared/contactmenu.h"
#include "shared/cwebcam.h"

class CDivisor;
class CExpandText;
class CFileList;
class CLinksBut;
class CPictScroller;
class CPictScrollerBar;
class CustomTabPanelTabs;
class DownloadFailure;
class HeldStatus;
class LibraryCommands;
class MSXButton;
class PictureDownloadCycle;
class RateMenuButton;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;
class PacedUpdate;
class QToolButton;

// The browser window, the program's main window: the two webcam libraries on the
// left, the webcam on show on the right with its address, info line, picture and
// refresh menu. There is one for the whole run: closing it hides it, except when the
// program quits.
class ExplorerWin final : public QMainWindow, public MenuWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExplorerWin)

public:
    static constexpr int kMinDivisor = 250;

    // The browser window, made on first use.
    static ExplorerWin *instance();
    // Whether the window has been made (instance() would not make one).
    static bool exists();

    ~ExplorerWin() override;

    // The webcam on show; null when none.
    CWebCamPtr currCam() const;
    // Makes the record itself the webcam on show and starts fetching its picture.
    void GetNewWebCam(const CWebCamPtr &cam);
    // Shows the window and takes on the webcam of a server list entry (six fields).
    void ViewOcul(const QString &record);
    // Views the address of the address field: the webcam on show again when it is its
    // address, else a new record of the address.
    void DoView();
    // Aborts the download, sets the idle look, stops both timers, forgets the webcam.
    void Stop();
    // As the window hides: aborts the download and stops both timers, keeping the
    // webcam on show, which is fetched again once the window shows.
    void Suspend();
    // Drops the webcam on show; the socket, the address and the picture stay.
    void ForgetCurrentCam();
    void updateTimeMenu(int rate);
    void UpdateCurrentWebCam();
    // Stores the open folders and selections of both library lists.
    void storeLists();
    // Whether the window's contents and its splitter follow while they are resized.
    void applyLiveResize(bool live);
    bool liveResize() const { return m_liveResize; }

    // The refresh menu's row texts; an empty text is the separator.
    static QString rateText(int row);

    // The library commands. New webcams and folders go into the library on show.
    void NewWebCam();
    void EditWebCam();
    void NewFolder();
    void DeleteItem();
    void MoveToUsers();
    // Hands the webcam on show, with its picture, to a window of its own.
    void TearOffWebCam();
    // Whether a picture is in the view.
    bool pictureShown() const;

    // Enables and names the browser's menu items while it is the front window.
    void EnableMenuItems() override;
    // Runs the browser's handler of that menu item; false for an item it does not handle.
    bool MenuAction(const QString &name, int index) override;

    // Properties.
    int updateRate = 0;
    QLineEdit *FocusEditField = nullptr;
    CFileList *currList = nullptr;

    // Controls, in creation order.
    CPictScrollerBar *HBar;
    CPictScrollerBar *VBar;
    QLineEdit *urlText;
    QPushButton *getBut;
    QProgressBar *progBar;
    QLabel *statusText;
    QWidget *fetchBar; // progBar and statusText, drawn over urlText while fetching
    QWidget *backRect; // the picture view's white, framed ground
    CPictScroller *imagen;
    QToolButton *fitBut;
    QStackedWidget *camTabs;
    CFileList *camsList;
    PictureDownloadCycle *cycle; // the socket Conexion, updateTimer and timeout
    MSXButton *newCamBut;
    MSXButton *searchBut;
    RateMenuButton *timeMenu;
    MSXButton *editbut;
    MSXButton *newFoldBut;
    QToolButton *tearBut;
    MSXButton *delBut;
    QFrame *Separator1;
    CLinksBut *linksBut;
    MSXButton *mailBut;
    QLabel *infoIcon;
    CExpandText *infoText;
    HeldStatus *infoHold; // infoText, where a command's refusal outlasts the next picture's info
    QMenu *messageMenu;
    MSXButton *deskBut;
    CDivisor *divider;
    MSXButton *voteBut;
    QTimer *openTimer;
    PacedUpdate *statusPace; // statusText's changes
    PacedUpdate *progressPace; // progBar's changes
    QTimer *paintHold; // runs while a starting download holds the window's paints
    bool paintHeld = false; // a paint came while held
    MSXButton *dragBut;
    QMenu *WinContextMenu;
    CFileList *userCamsList;
    CustomTabPanelTabs *Tabs;

Q_SIGNALS:
    // The user closed the window and it hid itself.
    void hiddenByClose();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    ExplorerWin();
    void makeControls();
    void makeReachable();
    void Open();
    void Close();
    void setIdleLook();
    void setFetchingLook(const QString &url);
    // Paints the window as it is now, when a paint was held for a starting download.
    void releaseHeldPaint();
    void showInfo(const QString &text, bool italic);
    // The title, site links, info text and contact menu of the record.
    void showRecord(const CWebCam &cam);
    // The info text of a shown picture; empty says there is none.
    void showPictureInfo(const QString &info);
    // The link file of the webcam on show was edited: the edit holds at once.
    void camOnShowEdited(const CWebCamPtr &cam, const CWebCam &before, const QString &file);
    // The information text in red italics.
    void showError(const QString &text);
    // Copy, export and print, with the whole picture once it has been read off the GUI
    // thread; the information text says so when it cannot be.
    void pictureCommand(App::PictureCommand command);
    void showTooLarge(App::PictureCommand command);
    void setTimeMenuRow(int row);
    bool refuseAddress(const QString &address);

    // Handlers, in the order of the controls.
    void urlText_KeyDown();
    void urlText_TextChange(const QString &text);
    void getBut_Action();
    void imagen_Open();
    void imagen_DoContextualClick();
    void fitBut_Open();
    void fitBut_Action(bool down);
    void camTabs_Change(int page);
    void list_Open(CFileList *list);
    void list_InitializeEvent(CFileList *list);
    void list_Close(CFileList *list);
    void list_FolderDoubleClicked(CFileList *list);
    void list_FileDoubleClicked(const QString &item);
    void list_NoneSelected();
    void list_FolderSelected();
    void list_FileSelected();
    // The row's menu, at the pointer for a click, at the row for the keyboard.
    void list_CellContextClick(CFileList *list, int row, const QPoint &at);
    void newCamBut_Action();
    void searchBut_Action();
    void timeMenu_Open();
    void timeMenu_Action(int row);
    void editbut_Action();
    void newFoldBut_Action();
    void tearBut_Action();
    void delBut_Action();
    void mailBut_MouseDown();
    // The set-up of the tool-bar buttons: icon, font, cursor and backgrounds.
    void toolButton_Open(MSXButton *button);
    void infoIcon_Open();
    void infoText_Open();
    void messageMenu_Action(const ContactMenu::Row &row);
    void messageMenu_Closed();
    void deskBut_Action();
    void divider_Open();
    void divider_PosChanged();
    void voteBut_Action();
    void openTimer_Action();
    void dragBut_MouseDown();
    void WinContextMenu_Action(const QString &text);
    void Tabs_Open();
    void Conexion_PictureShown(const QImage &picture, const QString &info);
    // A download failed: said until the next picture.
    void Conexion_Failed(const DownloadFailure &failure);

    // Menu handlers.
    bool _FileClose_Action();
    bool _WebCamNewWebCam_Action();
    bool _WebCamEditWebCam_Action();
    bool _EditCopy_Action();
    bool _FileExport_Action();
    bool _WebCamNewFolder_Action();
    bool _WindowsTearoffWebCam_Action();
    bool _WebCamDelete_Action();
    bool _FilePrint_Action();
    bool _EditSelectAll_Action();
    bool _sendVote_Action();
    bool _FileRevealinFinder_Action();
    bool _FileMoveToMyCams_Action();

    LibraryCommands *m_library = nullptr;
    bool m_closed = false;
    bool m_liveResize = true;
    bool m_reachable = false;
};
