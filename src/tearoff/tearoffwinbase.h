#pragma once

#include <memory>
#include <optional>

#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include "app/app.h"
#include "app/menuwindow.h"
#include "app/tornoffwindow.h"
#include "shared/contactmenu.h"
#include "shared/cwebcam.h"
#include "shared/heldstatus.h"
#include "shared/refreshcycle.h"
#include "tearoff_tools/teartoolwindow.h"

class CPictScroller;
class MovieWriter;
class QTimer;
class QLabel;
class QMenu;
class QToolButton;

// What sets the two kinds of torn-off window apart; everything else they share.
struct TearOffKind
{
    const char *objectName;
    bool floating;              // stays above every other window; "Floating:true" in its file
    bool resizeCornerAlways;    // the resize corner shows while inactive too
    bool marksWindowMenu;       // activation marks its Windows-menu entry, titles the close item
    bool clearsStatusOnFetch;   // a fetch empties the status line
    int watchdogLayoutPeriod;   // ms, before the preferences choose one
    const char *convertRowText; // the close-button row that turns it into the other kind

    static const TearOffKind kNormal;
    static const TearOffKind kFloating;
};

// A torn-off webcam window: a frameless window with a black title strip (close-button
// menu, the webcam's name), the picture fitted in the middle and a black status strip
// (rate menu, status line, resize corner). It refreshes its picture by itself
// (RefreshCycle), keeps itself across launches in its tear file and answers the menu
// bar's items while it is in front. TearOffWin and TearOffWinFloat only choose a kind.
class TearOffWinBase : public QWidget, public TornOffWindow, public MenuWindow, public TearToolWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TearOffWinBase)

public:
    static constexpr int kStripHeight = 16;
    static constexpr int kMinimumSize = 100;
    static constexpr int kLayoutWidth = 275;
    static constexpr int kLayoutHeight = 214;
    // Characters of a webcam's name that a new window shows.
    static constexpr int kTitleLength = 31;

    // Rows of the close-button menu.
    enum CloseRow {
        RowHide = 0, RowClose, RowEdit, RowSeparator1, RowBrightnessContrast, RowTransparency, RowSeparator2,
        RowLastModified, RowRecording, RowDesktop, RowSeparator3, RowConvert
    };

    ~TearOffWinBase() override;

    const TearOffKind &kind() const { return m_kind; }

    // TornOffWindow.
    void ShowMe() override;
    void HideMe() override;
    bool isShown() const override { return isVisible(); }
    void applyBackColor(bool enabled, const QColor &color) override;
    QString title() const override;
    QString url() const override { return m_cycle.url(); }
    QRect bounds() const override { return geometry(); }
    void setBounds(const QRect &bounds) override { setGeometry(bounds); }
    bool isRecording() const override { return recording; }
    void takeRecordingFrom(TornOffWindow &other) override;
    QString tearFile() const override { return m_tearFile; }
    bool isFloating() const override { return m_kind.floating; }
    QImage picture() const override;
    void setPicture(const QImage &picture) override;
    QImage unadjustedPicture() const override { return toolUnadjustedPicture(); }
    void setUnadjustedPicture(const QImage &picture) override { m_cycle.setLastUnadjusted(picture); }
    void ViewWebCam(const CWebCamPtr &cam, const QImage &pic, int rate, QSize pictureSize = {}) override;
    bool OpenTearFile(const QString &path) override;
    bool CreateTearFile() override;
    void closeWindow() override;

    // MenuWindow.
    void EnableMenuItems() override;
    bool MenuAction(const QString &name, int index) override;

    // TearToolWindow: what the tool dialogs read and write back.
    QWidget *toolWidget() override { return this; }
    QString toolTitle() const override { return title(); }
    void setToolTitle(const QString &title) override;
    QString toolTearFile() const override { return m_tearFile; }
    void setToolTearFile(const QString &path) override { m_tearFile = path; }
    TearToolFields toolFields() const override;
    void setToolFields(const TearToolFields &fields) override;
    QImage toolUnadjustedPicture() const override;

    // The commands of the close-button menu that open a dialog (tearoffcommands.cpp).
    // Each marks the window changed when the user changed something it keeps.
    void EditMe();
    void SetMyTrasparency();
    void SetMyBrightnessContrast();
    // Hands the picture, the address and the rate to the desktop-webcam dialog.
    void SetDesktopWebcam();
    // The desktop dialog's rate row for a window's: the timed rows as they are,
    // "Immediately" the fastest, anything else "Stopped".
    static int desktopRateFor(int rate);
    // The row of the close-button menu being carried out; the separator at row 3
    // between commands.
    int closeButRow() const { return m_closeRow; }

    // The contact button and its menu: one row per contact, the button hidden
    // without any.
    void SetupMailMenu();
    void mailMenu_Action(const ContactMenu::Row &row);
    // The picture's own menu, opened only while there is a picture: at the pointer for
    // the secondary button, at the focus for the keyboard (contextMenuEvent).
    void imagen_DoContextualClick();
    void WinContextMenu_Action(const QString &item);
    // Copy, export and print, with the whole picture once it has been read off the GUI
    // thread; the status line says so when it cannot be.
    void pictureCommand(App::PictureCommand command);
    // Tells on the status line why a command did nothing.
    void refuse(const QString &text);

    // Opens the window on a name, an address, a picture and a rate row.
    void ViewCam(const QString &name, const QString &address, const QImage &pic, int rate, QSize pictureSize);
    // Deletes the tear file and forgets it, so closing writes none.
    void DestroyTearFile();
    void WindowChanged() { changed = true; }
    // Applies a rate row (see RefreshCycle::ChangeRate).
    void ChangeRate(int index) { m_cycle.ChangeRate(index); }
    void GetURLImage(const QString &address) { m_cycle.GetURLImage(address); }
    // Rebuilds the close-button menu, whose texts follow the window's state.
    void SetupMenu();
    // The close-button and rate menus, made when first wanted.
    QMenu *closeMenu();
    QMenu *ratePopup();
    // Carries out a row of the close-button menu.
    void CloseWindow(int row);
    // Starts recording through the movie settings dialog, or stops and finishes the movie.
    void SetRecording(bool on);
    void recLedTimer_Action();
    // The movie being recorded, or none.
    MovieWriter *movie() const { return m_movie.get(); }
    // Rebuilds the rate menu and marks the window's row.
    void SetupRateMenu();

    RefreshCycle &cycle() { return m_cycle; }
    // The status line, where a command's refusal outlasts the refresh's next word.
    HeldStatus &statusHold() { return m_statusHold; }
    bool isChanged() const { return changed; }
    bool isActiveTornOff() const { return winActive; }
    QString statusLine() const;

    // The webcam's settings, as the tear file keeps them.
    QString camInfo;
    QString camEmail;
    QString camICQ;
    QString camReferer;
    int camTransparency = 100;
    bool camRmveTrans = true;
    bool recording = false;

    // Controls, named as the window's handlers name them.
    QWidget *Rectangle1 = nullptr; // the title strip
    QWidget *Rectangle2 = nullptr; // the status strip
    CPictScroller *imagen = nullptr;
    QLabel *titleText = nullptr;
    QToolButton *closeBut = nullptr;
    QLabel *statusText = nullptr;
    QLabel *gicon = nullptr;
    QToolButton *rateMenu = nullptr;
    QLabel *recLed = nullptr;
    QToolButton *mailBut = nullptr;
    QLabel *dragPicBut = nullptr;
    QTimer *recLedTimer = nullptr;
    // Made once there are contacts, and once the picture's menu is first opened.
    QMenu *mailMenu = nullptr;
    QMenu *WinContextMenu = nullptr;

protected:
    explicit TearOffWinBase(const TearOffKind &kind, QWidget *parent = nullptr);

    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void layOut();
    // The button's menu, made and filled now if it is not yet.
    QMenu *buttonMenu(QMenu *&menu, QToolButton *button, void (TearOffWinBase::*fill)());
    void fillCloseMenu();
    void fillRateMenu();
    // The contact and picture menus (tearoffcommands.cpp).
    void setUpCommandMenus();
    void openContextMenu(const QPoint &at);
    void rateMenu_Action(int row);
    void showCloseConfirmation();
    void switchLastModified();
    void tellWriteFailure(const QString &path, const QString &error);
    void noteBounds();
    void appendFrame(const QImage &picture);
    void showRecordingLight();
    // Paints what changed, in the window's turn among the windows that want to paint.
    void paintInTurn();

    const TearOffKind &m_kind;
    HeldStatus m_statusHold; // outlives the cycle, which may still speak as it goes
    RefreshCycle m_cycle;
    std::unique_ptr<MovieWriter> m_movie;
    bool m_ledOn = false;
    // Once a recording starts with the mail button hidden, the light keeps to the
    // right edge, 28 pixels in.
    bool m_ledAtEdge = false;
    QMenu *m_closeMenu = nullptr;
    QMenu *m_rateMenu = nullptr;
    QList<ContactMenu::Row> m_mailRows;
    int m_closeRow = RowSeparator1;
    // A rate the edit dialog wrote back, until the window applies it.
    std::optional<int> m_editedRate;
    QString m_tearFile;
    QRect m_notedBounds;
    bool changed = false;
    bool winActive = false;
    bool m_closing = false;
    bool m_registered = false;
    // When the window last painted, and the timer of its next paint.
    QElapsedTimer m_lastPaint;
    QTimer *m_paintTimer = nullptr;
    // The press that moves or resizes the window: 1 move, 2 resize, 0 none.
    int dragMode = 0;

    // Moving, resizing, expanding and dragging the picture out (tearoffmouse.cpp).
public:
    // Grows the window to its picture's full size, centred where it is, while the
    // mouse stays over it; nothing when the picture fits or the window is expanded.
    void Expand();
    // Back to the bounds from before the expansion.
    void Restore();
    bool isExpanded() const { return wasExpanded; }
    void dragPicBut_MouseDown(const QPoint &at);

private:
    void setUpMouse();
    void collectSnapEdges();
    // While expanded: the bounds before; at a press: the press point and size.
    int xoffset = 0;
    int yoffset = 0;
    int initWidth = 0;
    int initHeight = 0;
    bool optionWasDown = false;
    bool wasExpanded = false;
    bool m_pressTaken = false;
    qint64 lastClickTime = 0;
};
