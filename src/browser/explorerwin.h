#pragma once

#include <QMainWindow>

#include "shared/cwebcam.h"

// The browser window. Today an empty frame with the program's menus: the browser
// change builds its library lists, picture view and downloads. It lives for the whole
// run: closing it hides it, except when the program quits.
class ExplorerWin final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExplorerWin)

public:
    // The browser window, made on first use.
    static ExplorerWin *instance();
    // Whether the window has been made (instance() would not make one).
    static bool exists();

    ~ExplorerWin() override;

    // Ends the download in progress and forgets the webcam on show.
    void Stop();
    // Puts the webcam on show: adds it to the recent list first.
    void GetNewWebCam(const CWebCamPtr &cam);
    // Views the webcam of one line of the server's lists (name, rate, address, info,
    // e-mail, ICQ) and shows the window.
    void ViewOcul(const QString &record);
    // Whether the window's contents and its splitter follow while they are resized.
    void applyLiveResize(bool live) { m_liveResize = live; }
    bool liveResize() const { return m_liveResize; }

Q_SIGNALS:
    // The user closed the window and it hid itself.
    void hiddenByClose();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    ExplorerWin();

    bool m_liveResize = true;
};
