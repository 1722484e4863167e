#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include "runtime/internetheaders.h"
#include "shared/refusalbackoff.h"

class CAMSocket;
class DecodePool;
class QScreen;
class QTimer;
class TimeOutTimer;

// A desktop webcam: a frameless window below every other window, covering or centred
// on one monitor, that shows a webcam's latest picture and fetches it again at its
// refresh rate. Clicks pass through it and it never takes the focus. It keeps its
// settings in "mon" + N + ".inf" and its last picture in "mon" + N + ".jpg" in the
// "monitors" folder, and is listed in App::DeskCams while it runs.
class deskWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(deskWindow)

public:
    static constexpr QSize kInitialSize{477, 311};

    // The plain construction, for a restore through OpenMonitorFile.
    deskWindow();
    // A new assignment: the window stays hidden until a download brings a picture.
    deskWindow(int monitor, int position, const QImage &picture, const QString &address, int rateIndex);
    ~deskWindow() override;

    QString url;
    QString monitorPicFile;
    int monitor = 0;
    int rate = 0;
    QString mode;
    QImage monitorPic;

    CAMSocket *conexion;
    QTimer *updateTimer;
    // The watchdog on the download's silence: a server that takes the request and never
    // answers is given up, and asked again at the next period.
    TimeOutTimer *timeout;

    // Starts one download of url, unless the address is empty or not a web address or
    // the monitor has no screen.
    void GetURLImage();
    // Restores the webcam from its settings file; false, leaving the window hidden and
    // idle, when the file cannot be read.
    bool OpenMonitorFile(const QString &file, int n);
    // Loads the picture file when no picture is held, places the window by its mode on
    // its screen and shows it; without its screen the window stays hidden.
    void SetupWindow();
    // Rows 0 to 6 set the period, download at once and arm the timer; 8 downloads once
    // and stops. Any other row changes nothing.
    void SetRate(int index);
    // A new assignment: mode, address and picture, a download, the settings file.
    void UpdateInfo(int position, const QImage &picture, const QString &address, int rateIndex);
    // Rewrites the settings file; false, keeping the old one, when it cannot be written.
    bool WriteInfo(QString *error = nullptr);
    // WriteInfo, telling the user when it fails.
    void KeepInfo();
    // Stops, deletes both files, leaves App::DeskCams and closes for good.
    void Remove();
    // Re-places and repaints by the mode code; the settings file is left to the caller.
    void ChangePosition(const QString &modeCode);

    // The screen of the monitor, or null when it is not attached.
    QScreen *monitorScreen() const;

    // How the refresh waits for a picture it refused.
    RefusalBackOff &backOff() { return m_backOff; }

    // What the downloads fail with, until the next picture; empty while they bring them.
    // The window itself says nothing: Desktop Cams shows it beside its last picture.
    QString failureText() const { return m_failure; }

Q_SIGNALS:
    void failureChanged(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void conexion_DownloadComplete(const QString &address, int httpStatus, const Runtime::InternetHeaders &headers,
                                   const QString &file);
    // An unchanged picture, an error or a cancel: the refresh goes on as after a picture.
    void conexion_Ended();
    void updateTimer_Action();
    void timeout_Action();
    // The picture kept from the last run, read off the GUI thread; the window is placed
    // and shown once it is read.
    void loadKeptPicture();
    void placeAndShow(QScreen *screen);
    void armTimer();
    void dropDownload();
    QString monitorsFolder() const;
    void nameAfterMonitor();
    void sayFailure(const QString &text);

    QString m_download; // the temporary file of the download in progress
    QString m_failure;
    RefusalBackOff m_backOff;
    bool m_placed = false;
    bool m_loadingKept = false;
    // The window's decodes, one at a time: a picture that comes while the last one is
    // still being read waits for it.
    DecodePool *m_decodes;
};
