#include "browser/picturedownloadcycle.h"

#include <algorithm>
#include <utility>

#include <QFile>
#include <QPointer>
#include <QWidget>

#include "app/app.h"
#include "app/winpassword.h"
#include "controls/picturefit.h"
#include "runtime/credentials.h"
#include "runtime/dialogseam.h"
#include "shared/downloadfiles.h"
#include "shared/picturecheck.h"
#include "shared/picturekind.h"
#include "shared/realeasyprefs.h"
#include "shared/refreshcycle.h"
#include "shared/utilidades.h"

namespace {

// Parts of a first picture decoded side by side: the picture waits for the slowest.
constexpr int kDecodeBands = 4;

// A downloaded picture as it comes off the pool.
struct Decoded
{
    Utilidades::DownloadedPicture picture;
    QByteArray refusedAnswer; // of the bytes of a picture that gave none
};

} // namespace

QString PictureDownloadCycle::failureText(const DownloadFailure &failure)
{
    const QString notSending = DownloadFailure::notSendingText();
    if (failure.party != DownloadFailure::Party::Webcam || failure.text == notSending)
        return failure.text;
    // The system's reasons ("Connection refused") end in no stop of their own.
    const bool ended = failure.text.endsWith(u'.') || failure.text.endsWith(u'!') || failure.text.endsWith(u'?');
    return failure.text + (ended ? QStringLiteral(" ") : QStringLiteral(". ")) + notSending;
}

const QString &PictureDownloadCycle::loginRefusedText()
{
    static const QString text = RefreshCycle::loginRefusedText();
    return text;
}

PictureDownloadCycle::PictureDownloadCycle(QObject *parent)
    : QObject(parent)
{
    m_updateTimer.setSingleShot(true);
    m_updateTimer.setInterval(RefreshRate::kPeriods[0]);
    connect(&m_updateTimer, &QTimer::timeout, this, &PictureDownloadCycle::updateTimer_Action);
    m_backOff.setRefresh(&m_updateTimer, [this] { updateTimer_Action(); });
    connect(&m_timeout, &QTimer::timeout, this, &PictureDownloadCycle::timeout_Action);
    connect(&m_decodes, &DecodePool::waitingForTurn, this,
            [this](bool waiting) { Q_EMIT statusChanged(waiting ? DecodePool::waitingText() : QString()); });

    connect(&m_conexion, &CAMSocket::Connected, this, &PictureDownloadCycle::Conexion_Connected);
    connect(&m_conexion, &CAMSocket::ReceiveProgress, this,
            [this](qint64 received, qint64 total, const QByteArray &) { Conexion_ReceiveProgress(received, total); });
    connect(&m_conexion, &CAMSocket::AuthenticationRequired, this,
            [this](const Runtime::InternetHeaders &, Runtime::HTTPCredentials *credentials) {
                Conexion_AuthenticationRequired(credentials);
            },
            Qt::DirectConnection);
    connect(&m_conexion, &CAMSocket::LoginFailed, this, &PictureDownloadCycle::Conexion_LoginFailed,
            Qt::DirectConnection);
    connect(&m_conexion, &CAMSocket::DownloadComplete, this,
            [this](const QString &, int, const Runtime::InternetHeaders &headers, const QString &file) {
                Conexion_DownloadComplete(headers, file);
            });
    connect(&m_conexion, &CAMSocket::NoChange, this, &PictureDownloadCycle::Conexion_NoChange);
    connect(&m_conexion, &CAMSocket::Error, this, &PictureDownloadCycle::Conexion_Error);
    connect(&m_conexion, &CAMSocket::Cancelled, this, &PictureDownloadCycle::Conexion_Cancelled);

    // Over the window that drives the cycle (the browser), while it is on screen.
    m_prompt = [window = QPointer<QWidget>(qobject_cast<QWidget *>(parent))](
                   const QString &message) -> std::optional<QString> {
        winPassword prompt(App::dialogParent(window));
        const QString answer = prompt.AskPassword(message, QString());
        if (!prompt.okPressed())
            return std::nullopt;
        return answer;
    };
}

PictureDownloadCycle::~PictureDownloadCycle()
{
    m_conexion.Close();
    Utilidades::DeleteTempFile(m_file);
}

void PictureDownloadCycle::TakeOn(const CWebCamPtr &cam)
{
    m_currCam = cam;
    m_updateTimer.stop();
    dropDownload();
    m_conexion.Init(cam->wcReferer.isEmpty() ? cam->wcURL : cam->wcReferer);
    m_fetchAgainNow = false;
    m_waitingForFirstPicture = true;
    m_suspended = false;
    m_loginGivenUp = false;
}

void PictureDownloadCycle::Forget()
{
    ++m_decodeTicket;
    m_decodes.cancel();
    m_currCam.reset();
    m_updateTimer.stop();
    m_suspended = false;
    m_loginGivenUp = false;
}

void PictureDownloadCycle::Stop()
{
    Suspend();
    Forget();
}

void PictureDownloadCycle::Suspend()
{
    dropDownload();
    m_updateTimer.stop();
    m_timeout.Stop();
    m_fetchAgainNow = false;
    m_suspended = m_currCam != nullptr;
}

void PictureDownloadCycle::Resume()
{
    if (std::exchange(m_suspended, false))
        UpdateCurrentWebCam();
}

void PictureDownloadCycle::setRate(int row)
{
    if (const int period = RefreshRate::periodOf(RefreshRate::kPeriods, row); period > 0)
        m_updateTimer.setInterval(period);
}

void PictureDownloadCycle::UpdateCurrentWebCam()
{
    m_blankRetry.reset();
    fetch();
}

void PictureDownloadCycle::fetch()
{
    if (!m_currCam)
        return;
    m_updateTimer.stop();
    m_timeout.Stop();
    dropDownload();
    m_fetchAgainNow = false;
    m_suspended = false;
    m_loginGivenUp = false;

    const QString url = Utilidades::FormatURL(m_currCam->wcURL);
    Q_EMIT fetching(Credentials::withoutUserInfo(url));
    int systemError = 0;
    m_file = Utilidades::GetNewTempFileFor(url, &systemError);
    if (m_file.isEmpty()) {
        notStoredFailure(systemError);
        return;
    }
    m_conexion.Get(url, m_file);
    m_answerPending = true;
    m_timeout.Start();
}

void PictureDownloadCycle::dropDownload()
{
    ++m_decodeTicket;
    m_decodes.cancel();
    // A second fetch while one is under way: the same answer again is news to the window.
    if (std::exchange(m_answerPending, false))
        m_conexion.ForgetAnswer();
    m_conexion.Purge();
    m_conexion.Close();
    Utilidades::DeleteTempFile(m_file);
    m_file.clear();
}

void PictureDownloadCycle::Conexion_Connected()
{
    Q_EMIT statusChanged(tr("connected"));
}

void PictureDownloadCycle::Conexion_ReceiveProgress(qint64 bytesReceived, qint64 totalBytes)
{
    m_timeout.Stop();
    m_timeout.Start();
    if (totalBytes > 1) {
        if (totalBytes < 2500)
            Q_EMIT progressChanged(int(totalBytes), int(bytesReceived));
        else
            Q_EMIT progressChanged(int(totalBytes / 100), int(bytesReceived / 100));
    }
    Q_EMIT statusChanged(Utilidades::ProgressText(bytesReceived, totalBytes));
}

// The socket raises its credential events from a queued call with the server's
// connection closed, so the prompt's own event loop runs with no download under it.
// Anything may happen while it is up, the cycle going included: the answer counts
// only when the cycle is still there with the same webcam on show.
std::optional<QString> PictureDownloadCycle::askCredentials(bool *stillCurrent)
{
    // The watchdog must not start a new fetch behind the prompt.
    m_timeout.Stop();
    const CWebCamPtr cam = m_currCam;
    const QPointer<PictureDownloadCycle> self(this);
    const CredentialsPrompt prompt = m_prompt; // the cycle may go while it runs
    std::optional<QString> answer = prompt(tr("Please enter a name and password for %1.").arg(cam->wcName));
    *stillCurrent = self && m_currCam == cam;
    if (!*stillCurrent)
        return std::nullopt;
    // Hidden meanwhile: the answer is kept with the webcam, and used once it is shown.
    if (!m_suspended)
        m_timeout.Start();
    return answer;
}

void PictureDownloadCycle::Conexion_AuthenticationRequired(Runtime::HTTPCredentials *credentials)
{
    if (!m_currCam)
        return;
    // The record's login, else the one written into the address, which the socket
    // has filled in.
    if (!m_currCam->wcPass.isEmpty()) {
        Credentials::answer(m_currCam->wcPass, credentials);
        return;
    }
    if (credentials->accepted)
        return;
    const CWebCamPtr cam = m_currCam;
    bool stillCurrent = false;
    const std::optional<QString> answer = askCredentials(&stillCurrent);
    if (!stillCurrent)
        return;
    if (!answer || answer->isEmpty()) {
        giveUpLogin();
        return;
    }
    cam->wcPass = *answer;
    Credentials::answer(*answer, credentials);
}

// The server refused the credentials sent. Sending them again would be refused again,
// so the user is asked once; either the refusal completes as a download and the new
// credentials are tried at once, or the login is given up.
void PictureDownloadCycle::Conexion_LoginFailed(bool *newCredentials)
{
    if (!m_currCam)
        return;
    const CWebCamPtr cam = m_currCam;
    bool stillCurrent = false;
    const std::optional<QString> answer = askCredentials(&stillCurrent);
    if (!stillCurrent)
        return;
    if (!answer || answer->isEmpty()) {
        giveUpLogin();
        return;
    }
    cam->wcPass = *answer;
    *newCredentials = true;
    m_fetchAgainNow = true;
}

// The user would give no login: the refusal is said and the webcam stays on show, but
// nothing is fetched, nor asked, until the user views it again (View, an edit of its
// link file, the window shown again).
void PictureDownloadCycle::giveUpLogin()
{
    m_loginGivenUp = true;
    m_updateTimer.stop();
    m_timeout.Stop();
    dropDownload();
    Q_EMIT idle();
    Q_EMIT loginRefused();
}

QString PictureDownloadCycle::pictureInfo(const CWebCam *cam, const QString &lastModified, int dateFormat)
{
    QString text;
    if (cam) {
        text = cam->wcName;
        if (!cam->wcInfo.isEmpty()) {
            if (!text.isEmpty())
                text += QStringLiteral(": ");
            text += cam->wcInfo;
        }
    }
    if (lastModified.isEmpty())
        return text;
    if (!text.isEmpty())
        text += QStringLiteral(" - ");
    if (dateFormat == 0) {
        text += tr(" Last Modified: ") + Utilidades::LocalDateText(lastModified);
    } else if (dateFormat == 1) {
        text += tr(" Last Modified: ") + lastModified;
    }
    return text;
}

void PictureDownloadCycle::Conexion_DownloadComplete(const Runtime::InternetHeaders &headers, const QString &file)
{
    m_timeout.Stop();
    // What came, should it be no picture.
    const DownloadFailure::Answer answer = DownloadFailure::answerOf(m_conexion, headers);
    if (file == m_file)
        m_file.clear();
    // Whatever drops the download or the webcam meanwhile makes the result stale.
    const quint64 ticket = ++m_decodeTicket;
    // A picture larger than the box it is fitted into is read at its fitted size, so the
    // view draws it as it comes; the source it comes with gives it whole to any command.
    const QSize box = m_pictureBound ? m_pictureBound() : QSize();
    const auto sizeFor = [box](const QSize &full) {
        return box.isEmpty() ? QSize() : PictureFit::fitSize(full.width(), full.height(), box.width(), box.height());
    };
    // Read on the pool shared with the other windows, whatever its size: a small file can
    // hold a picture that takes seconds to decode. The first picture of a webcam, of the
    // usual kind, is decoded in parts side by side where cores are free, as someone is
    // waiting to see it; a refresh in one part, for the least work.
    std::optional<QByteArray> encoded = Utilidades::TakeDownloadedFile(file, Utilidades::kQuickReadBytes);
    const bool firstPicture = m_waitingForFirstPicture;
    auto read = [file, encoded = std::move(encoded), sizeFor, firstPicture] {
        Decoded result;
        Utilidades::DownloadedBytes taken;
        if (encoded) {
            const int bands =
                firstPicture && Utilidades::QuickToRead(*encoded) ? Utilidades::DecodeBandsNow(kDecodeBands) : 1;
            result.picture = Utilidades::ReadDownloadedPicture(*encoded, sizeFor, bands);
            taken = Utilidades::DownloadedBytes(*encoded);
        } else {
            taken = Utilidades::TakeDownloadedBytes(file);
            result.picture = Utilidades::ReadDownloadedPicture(taken, sizeFor);
        }
        // One that waits for room is no bad picture: it is read at the next refresh.
        if (result.picture.picture.isNull() && !result.picture.deferred) {
            const QByteArray bytes = taken.bytes();
            if (PictureKind::isPicture(bytes.left(PictureKind::kHeadBytes)))
                result.refusedAnswer = RefusalBackOff::bytesAnswer(bytes);
        }
        return result;
    };
    m_decodes.run(std::move(read), [this, ticket, answer](Decoded result) {
        if (ticket == m_decodeTicket)
            pictureDecoded(answer, result.picture, result.refusedAnswer);
    });
    Q_EMIT idle();
}

void PictureDownloadCycle::pictureDecoded(const DownloadFailure::Answer &answer,
                                          const Utilidades::DownloadedPicture &decoded, const QByteArray &refusedAnswer)
{
    m_answerPending = false;
    const QImage &picture = decoded.picture;
    const bool refused = !refusedAnswer.isEmpty();
    if (!picture.isNull()) {
        if (!Utilidades::CheckPicture(picture)) {
            // A blank frame: fetched again at once a few times, then left to the refresh.
            if (m_blankRetry.retryNow()) {
                fetch();
                return;
            }
            m_updateTimer.start();
            return;
        }
        m_blankRetry.reset();
        m_backOff.reset();
        m_conexion.KeepAnswer();
        const int dateFormat = REALEasyPrefs::GetPrefNumber(QStringLiteral("DateFormat"), 0);
        const QString lastModified = m_conexion.GetHeaderVal(QStringLiteral("Last-Modified"));
        m_shownSource = decoded.source;
        m_waitingForFirstPicture = false;
        Q_EMIT pictureShown(picture, pictureInfo(m_currCam.get(), lastModified, dateFormat));
    } else if (refused && decoded.tooLarge) {
        Q_EMIT failed(DownloadFailure::tooCostly());
    } else if (!decoded.deferred && m_currCam && !m_fetchAgainNow) {
        // What came instead: an error page, a redirect (not followed), or a picture that
        // cannot be read, damaged or with more pixels than a picture may have. A refusal
        // of the login that the user has just given anew is no news: it is sent at once.
        Q_EMIT failed(DownloadFailure::ofAnswer(Utilidades::FormatURL(m_currCam->wcURL), answer, refused));
    }
    // A refused picture is the webcam's answer: the same again is refused unchanged.
    if (picture.isNull() && refused)
        m_conexion.KeepAnswer();
    // The same refused picture is fetched again less and less often.
    if (picture.isNull() && refused && m_currCam)
        m_backOff.refused(m_currCam->wcURL, refusedAnswer);
    else if (picture.isNull())
        m_backOff.reset();
    if (!m_currCam)
        return;
    if (m_fetchAgainNow) {
        fetch();
        return;
    }
    m_updateTimer.start();
}

void PictureDownloadCycle::Conexion_NoChange()
{
    m_answerPending = false;
    // Unchanged since the last picture: the socket has hung up and nothing completes,
    // so the picture on show stays and the next refresh is armed here. A refused one
    // stays refused.
    if (m_currCam)
        m_backOff.refusedAgain(m_currCam->wcURL);
    m_timeout.Stop();
    Utilidades::DeleteTempFile(m_file);
    m_file.clear();
    Q_EMIT idle();
    if (m_currCam)
        m_updateTimer.start();
}

void PictureDownloadCycle::Conexion_Error(int)
{
    fail(DownloadFailure::ofSocket(m_conexion, m_currCam ? m_currCam->wcURL : QString()));
}

void PictureDownloadCycle::fail(const DownloadFailure &failure)
{
    m_answerPending = false;
    m_timeout.Stop();
    Utilidades::DeleteTempFile(m_file);
    m_file.clear();
    if (!m_currCam) {
        Q_EMIT idle();
        return;
    }
    // Fetched again, it would fail the same way: nothing is asked of it any more.
    if (!failure.mayPass) {
        Stop();
        Q_EMIT idle();
        Q_EMIT failed(failure);
        return;
    }
    Q_EMIT idle();
    Q_EMIT failed(failure);
    if (m_currCam)
        m_updateTimer.start();
}

void PictureDownloadCycle::notStoredFailure(int systemError)
{
    m_timeout.Stop();
    Utilidades::DeleteTempFile(m_file);
    m_file.clear();
    Q_EMIT idle();
    Q_EMIT failed(DownloadFailure::notStored(systemError ? qt_error_string(systemError) : m_conexion.errorString()));
    if (!m_currCam)
        return;
    m_backOff.notStored(m_currCam->wcURL, systemError);
    m_updateTimer.start();
}

void PictureDownloadCycle::Conexion_Cancelled()
{
    // The picture could not be written where downloads go: told, and tried again.
    if (m_conexion.lastErrorCode() == CAMSocket::FileError) {
        notStoredFailure(m_conexion.lastSystemError());
        return;
    }
    fail(DownloadFailure::ofSocket(m_conexion, m_currCam ? m_currCam->wcURL : QString()));
}

void PictureDownloadCycle::updateTimer_Action()
{
    // A refused picture is fetched again less and less often; it stays said meanwhile.
    if (m_currCam && !m_backOff.mayRefresh(m_currCam->wcURL, m_updateTimer.interval())) {
        m_updateTimer.start();
        return;
    }
    UpdateCurrentWebCam();
}

void PictureDownloadCycle::timeout_Action()
{
    // Nothing came for the watchdog's whole period: said, and asked again at once.
    if (m_currCam && m_conexion.isBusy())
        Q_EMIT failed(DownloadFailure::ofSilence(m_conexion, Utilidades::FormatURL(m_currCam->wcURL),
                                                 m_timeout.interval()));
    fetch();
}
