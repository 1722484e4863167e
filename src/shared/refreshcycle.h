#pragma once

#include <functional>
#include <optional>

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

#include "shared/blankpictureretry.h"
#include "shared/camsocket.h"
#include "shared/decodepool.h"
#include "shared/downloadfailure.h"
#include "shared/picturecheck.h"
#include "shared/refreshrate.h"
#include "shared/refusalbackoff.h"
#include "shared/timeouttimer.h"

// The picture refresh of a torn-off webcam window, apart from the window: one download
// at a time into a temporary file, a watchdog on the connection's silence, and a
// one-shot refresh timer armed at the window's rate once a download has been handled.
// Each picture is made drawable, checked for blankness, adjusted for brightness and
// contrast and handed to the window; the status line's text is kept here.
//
// Questions (the password prompt, the refused-login alert) are never asked inside a
// socket's signal: the download is dropped, the question is asked from a queued call
// with both timers off, and the download starts again on a new connection.
class RefreshCycle final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RefreshCycle)

public:
    // Asks for "user:password" with the message and the current credentials filling
    // the fields; nullopt when the user cancelled.
    using CredentialsPrompt = std::function<std::optional<QString>(const QString &message, const QString &current)>;
    // Tells that the stored credentials were refused; true when the user chose Retry.
    using LoginFailedQuestion = std::function<bool(const QString &message)>;

    // How the two window kinds differ here.
    struct Behaviour
    {
        // A fetch empties the status line (the floating kind keeps it until news).
        bool clearStatusOnFetch = true;
        // The watchdog's period before the preferences choose one.
        int watchdogLayoutPeriod = 30000;
    };

    explicit RefreshCycle(const Behaviour &behaviour, QObject *parent = nullptr);
    ~RefreshCycle() override;

    // Prepares the socket for a new series of downloads: referer, proxy, headers; the
    // previous answer is forgotten, so the next one is never "unchanged".
    void Init(const QString &referer);
    // Starts a download of the address when the window may fetch (it is visible or
    // records); an empty address fetches nothing.
    void GetURLImage(const QString &address);
    // Applies a row of the rate menu: a period (0 to 6, 8) fetches at once and goes on
    // at that rate; 10 stops; 11 fetches once; other rows leave both timers off.
    void ChangeRate(int index);
    // Drops the download and switches both timers off (a hidden window).
    void Suspend();
    // Ends the cycle for good: nothing more is fetched, asked or reported.
    void Stop();

    // The modification-date text of the last answer, appended to the status line as
    // the "DateFormat" preference asks.
    void ShowModificationDate();
    // Empties the status line.
    void clearStatus();

    // Whether a download may start now; by default always.
    void setMayFetch(std::function<bool()> mayFetch) { m_mayFetch = std::move(mayFetch); }
    // The size the window needs pictures at most (empty: whole), asked at each download.
    void setPictureBound(std::function<QSize()> bound) { m_pictureBound = std::move(bound); }
    // Of the picture last made ready: null unless it was read smaller than it is.
    const Utilidades::PictureSource &shownSource() const { return m_shownSource; }
    void setCredentialsPrompt(CredentialsPrompt prompt) { m_prompt = std::move(prompt); }
    void setLoginFailedQuestion(LoginFailedQuestion question) { m_loginFailed = std::move(question); }
    // The webcam's name, quoted in the refused-login texts.
    void setName(const QString &name) { m_name = name; }
    // What the status line says when the server asks for a login and the user gave
    // none: the refresh stops asking until the user fetches the webcam again.
    static QString loginRefusedText();
    // Whether the user gave the login up (cancelled a question about it) and no
    // download has started since.
    bool loginGivenUp() const { return m_loginGivenUp; }
    // Other periods for the rows, so tests need not wait minutes.
    void setRatePeriods(const RefreshRate::Periods &periods) { m_periods = periods; }

    QString url() const { return m_url; }
    void setUrl(const QString &url)
    {
        m_url = url;
        m_givenUrl = url;
    }
    int currRate() const { return m_currRate; }
    int timerMode() const { return m_timerMode; }
    QString camPass() const { return m_camPass; }
    void setCamPass(const QString &credentials) { m_camPass = credentials; }
    bool showLastModif() const { return m_showLastModif; }
    void setShowLastModif(bool show) { m_showLastModif = show; }
    void setAdjustments(int brightness, int contrast);
    int camBrightness() const { return m_brightness; }
    int camContrast() const { return m_contrast; }
    // The last picture as it came, before brightness and contrast; a picture handed in
    // from elsewhere (the browser's, another window's) may take its place. At the size
    // the window was given it, which may be smaller than the picture is: nothing is
    // decoded for it.
    QImage lastUnadjusted() const;
    void setLastUnadjusted(const QImage &picture);
    // The source with the brightness and contrast of now, as adjusted() makes it, the
    // copy's bytes held in the decode budget for as long as it is kept; null when others
    // hold the memory for it now.
    QImage heldAdjusted(const QImage &source) const;
    static QImage heldAdjustedBy(const QImage &source, int brightness, int contrast);
    // The source with the brightness and contrast of now; the source is not changed.
    QImage adjusted(const QImage &source) const;
    static QImage adjustedBy(const QImage &source, int brightness, int contrast);

    // The status line: what a download failed with (DownloadFailure's words) stays there
    // until the next picture.
    QString statusText() const { return m_status; }
    // True while a question is open.
    bool isAsking() const { return m_asking; }

    CAMSocket &conexion() { return m_conexion; }
    QTimer &updateTimer() { return m_updateTimer; }
    TimeOutTimer &timeout() { return m_timeout; }
    // The temporary file of the download under way; empty when none.
    QString downloadFile() const { return m_file; }
    // How the refresh waits for a picture it refused.
    RefusalBackOff &backOff() { return m_backOff; }

Q_SIGNALS:
    void statusChanged(const QString &text);
    // A picture passed the check and was adjusted: the window shows it (and records it).
    void pictureReady(const QImage &picture);
    // The rate row changed: the window marks it in its rate menu.
    void rateApplied(int index);

private:
    void setStatus(const QString &text);
    // Said unless a failure is: news of a download under way.
    void sayNews(const QString &text);
    // Said until the next picture.
    void sayFailure(const QString &text);
    void armRefresh();
    void dropDownload();
    void conexion_Connected();
    void conexion_AuthenticationRequired(Runtime::HTTPCredentials *credentials);
    void conexion_LoginFailed(bool *newCredentials);
    void conexion_NoChange();
    void conexion_ReceiveProgress(qint64 received, qint64 total);
    void conexion_DownloadComplete(const QString &address, const Runtime::InternetHeaders &headers,
                                   const QString &file);
    void pictureDecoded(const QString &address, const QImage &picture, const QImage &adjusted,
                        const Utilidades::PictureSource &source, bool blank);
    // The source of the picture shown, made again with the adjustments of now.
    void followAdjustments();
    // The download ended without a picture, for the failure said (none: the picture waits
    // for room to be read). A refused answer (its bytes' hash) is waited for longer each
    // time it comes again.
    void noPicture(const std::optional<DownloadFailure> &failure, const QByteArray &refusedAnswer = {});
    // The picture could not be stored (no file for it, or a write refused), for the
    // reason the system gave.
    void notStored(int systemError);
    void conexion_Error();
    void conexion_Cancelled();
    void askCredentials();
    void askAfterRefusal();
    void giveUpLogin();
    // The watchdog fired: the download is given up, said, and fetched again.
    void timeout_Action();
    void timer_Action();
    // The refresh timer fired: the download starts in its turn among the windows.
    void refreshDue();
    QString quotedName() const;

    Behaviour m_behaviour;
    CAMSocket m_conexion;
    QTimer m_updateTimer;
    TimeOutTimer m_timeout;
    BlankPictureRetry m_blankRetry;
    RefusalBackOff m_backOff;
    RefreshRate::Periods m_periods = RefreshRate::kPeriods;
    std::function<bool()> m_mayFetch;
    CredentialsPrompt m_prompt;
    LoginFailedQuestion m_loginFailed;

    QString m_url;
    QString m_givenUrl; // as it was given, before the request was made of it
    QString m_name;
    QString m_camPass;
    QString m_status;
    QString m_refusalStatus; // what was said of the answer refused last
    QString m_file;
    QImage m_unadjusted;
    Utilidades::PictureSource m_unadjustedSource; // when m_unadjusted is smaller than it is
    int m_currRate = 0;
    int m_timerMode = 0;
    int m_brightness = 0;
    int m_contrast = 0;
    bool m_showLastModif = false;
    bool m_downloadDone = false;
    bool m_asking = false;
    bool m_loginGivenUp = false;
    bool m_stopped = false;
    bool m_failureSaid = false; // the status line says what failed, until the next picture
    bool m_taken = false; // the server took the download under way: lost now, it was cut short
    // A download started whose answer is not handled yet (still coming, or its picture
    // being read): one dropped meanwhile was never shown, so it is no answer to compare.
    bool m_answerPending = false;
    std::function<QSize()> m_pictureBound;
    Utilidades::PictureSource m_shownSource;
    quint64 m_decodeTicket = 0; // a decode that ends under another ticket is stale
    // The window's decodes, one at a time: a download that completes while the last
    // picture is still being read waits for it.
    DecodePool m_decodes;
};
