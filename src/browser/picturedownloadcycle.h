#pragma once

#include <functional>
#include <optional>

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

#include "shared/blankpictureretry.h"
#include "shared/camsocket.h"
#include "shared/cwebcam.h"
#include "shared/decodepool.h"
#include "shared/downloadfailure.h"
#include "shared/picturecheck.h"
#include "shared/refreshrate.h"
#include "shared/refusalbackoff.h"
#include "shared/timeouttimer.h"

// The browser's fetch-and-refresh loop for the webcam on show, apart from the window
// that shows it: one request at a time into a temporary file, a watchdog on the
// connection's silence, the refresh timer armed once each download has ended. The
// window follows it through the signals and draws the looks, texts and picture.
class PictureDownloadCycle final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PictureDownloadCycle)

public:
    // Asks for "user:password" with the message; nullopt when the user cancelled.
    using CredentialsPrompt = std::function<std::optional<QString>(const QString &message)>;

    // The refresh periods of the refresh menu's rows; 0 for the separator row.
    static constexpr int kRateRows = RefreshRate::kRows;
    static constexpr int kImmediatelyRow = RefreshRate::kImmediately;

    // What the browser's one line says of a failure: its words first, so that they show
    // without the line expanded; a webcam's failure goes on with the window's standing
    // words that it sends no pictures.
    static QString failureText(const DownloadFailure &failure);
    // Said of a webcam whose login the user would not give.
    static const QString &loginRefusedText();

    explicit PictureDownloadCycle(QObject *parent = nullptr);
    ~PictureDownloadCycle() override;

    CWebCamPtr currCam() const { return m_currCam; }
    // Takes the webcam on: drops what the socket was doing and prepares it with the
    // webcam's referer, or its address when it has none. Fetches nothing yet.
    void TakeOn(const CWebCamPtr &cam);
    // Drops the webcam on show; the socket and the watchdog are left alone.
    void Forget();
    // Aborts the download, stops both timers; the webcam is forgotten.
    void Stop();
    // Aborts the download and stops both timers, keeping the webcam on show (a hidden
    // window); Resume fetches it again unless something else has fetched meanwhile.
    void Suspend();
    void Resume();
    bool suspended() const { return m_suspended; }
    // Whether the user gave the login up and nothing has been fetched since.
    bool loginGivenUp() const { return m_loginGivenUp; }

    // The period of the next refresh waits; a row without a period leaves it.
    void setRate(int row);
    int refreshPeriod() const { return m_updateTimer.interval(); }

    // Starts a new fetch of the webcam on show; nothing without one.
    void UpdateCurrentWebCam();

    // The info line of a shown picture from the record and the Last-Modified header,
    // by the "DateFormat" preference: 0 local long date and time, 1 as sent.
    static QString pictureInfo(const CWebCam *cam, const QString &lastModified, int dateFormat);

    void setCredentialsPrompt(CredentialsPrompt prompt) { m_prompt = std::move(prompt); }
    // The box the view fits pictures into (empty: shown whole), asked at each download.
    void setPictureBound(std::function<QSize()> bound) { m_pictureBound = std::move(bound); }
    // Of the picture last shown: null unless it was read smaller than it is.
    const Utilidades::PictureSource &shownSource() const { return m_shownSource; }

    CAMSocket &Conexion() { return m_conexion; }
    QTimer &updateTimer() { return m_updateTimer; }
    TimeOutTimer &timeout() { return m_timeout; }
    // The temporary file of the download in progress; empty when none.
    QString downloadFile() const { return m_file; }
    // How the refresh waits for a picture it refused.
    RefusalBackOff &backOff() { return m_backOff; }

Q_SIGNALS:
    // A fetch starts: the fetching look, with the address requested (without a login
    // written into it).
    void fetching(const QString &url);
    void statusChanged(const QString &text);
    // maximum 0: no length known.
    void progressChanged(int maximum, int value);
    // The download ended one way or another: the idle look.
    void idle();
    // A picture arrived and passed the check; info is empty when there is nothing to say.
    void pictureShown(const QImage &picture, const QString &info);
    // The server asks for a login and the user gave none (Cancel, or both fields
    // empty): the webcam stays on show, and nothing is fetched or asked for again
    // until it is viewed, edited or shown again (see loginGivenUp).
    void loginRefused();
    // A download failed, and it is said until the next picture. Where fetching again may
    // help, the refresh goes on at its rate (at once after the watchdog gave up); where
    // not, the webcam is forgotten.
    void failed(const DownloadFailure &failure);

private:
    void fetch();
    void dropDownload();
    void Conexion_Connected();
    void Conexion_ReceiveProgress(qint64 bytesReceived, qint64 totalBytes);
    void Conexion_AuthenticationRequired(Runtime::HTTPCredentials *credentials);
    void Conexion_LoginFailed(bool *newCredentials);
    void giveUpLogin();
    void Conexion_DownloadComplete(const Runtime::InternetHeaders &headers, const QString &file);
    // The rest of a completed download once its picture is decoded (null: none;
    // refusedAnswer: the bytes were of a picture, and this tells them from others).
    void pictureDecoded(const DownloadFailure::Answer &answer, const Utilidades::DownloadedPicture &decoded,
                        const QByteArray &refusedAnswer);
    // The picture could not be stored, for the system's reason: told, and the refresh
    // goes on.
    void notStoredFailure(int systemError);
    // Ends the download that failed so, says it, and goes on at the rate or stops.
    void fail(const DownloadFailure &failure);
    void Conexion_NoChange();
    void Conexion_Error(int code);
    void Conexion_Cancelled();
    void updateTimer_Action();
    void timeout_Action();
    std::optional<QString> askCredentials(bool *stillCurrent);

    CAMSocket m_conexion;
    QTimer m_updateTimer;
    TimeOutTimer m_timeout;
    CWebCamPtr m_currCam;
    QString m_file;
    BlankPictureRetry m_blankRetry;
    RefusalBackOff m_backOff;
    CredentialsPrompt m_prompt;
    bool m_fetchAgainNow = false;
    bool m_suspended = false;
    bool m_loginGivenUp = false;
    bool m_waitingForFirstPicture = false; // a webcam just taken on: someone waits to see it
    // A download started whose answer is not handled yet (still coming, or its picture
    // being read): one dropped meanwhile was never shown, so it is no answer to compare.
    bool m_answerPending = false;
    std::function<QSize()> m_pictureBound;
    Utilidades::PictureSource m_shownSource;
    quint64 m_decodeTicket = 0; // the decode whose result counts; others are stale
    // One decode at a time: a picture that completes while the last one is still being
    // read waits for it.
    DecodePool m_decodes;
};
