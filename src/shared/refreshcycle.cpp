#include "shared/refreshcycle.h"

#include <utility>

#include <QPointer>

#include "decodebudget.h"
#include "runtime/credentials.h"
#include "shared/downloadfailure.h"
#include "shared/downloadfiles.h"
#include "shared/pacingqueue.h"
#include "shared/picturecheck.h"
#include "shared/pictureeffects.h"
#include "shared/picturekind.h"
#include "shared/realeasyprefs.h"
#include "shared/utilidades.h"

RefreshCycle::RefreshCycle(const Behaviour &behaviour, QObject *parent)
    : QObject(parent), m_behaviour(behaviour), m_timeout(behaviour.watchdogLayoutPeriod)
{
    m_updateTimer.setSingleShot(true);
    // Exact, so that windows whose refreshes were spread out stay spread: a coarse
    // timer of a second lands on the nearest half second, with every other window's.
    m_updateTimer.setTimerType(Qt::PreciseTimer);
    m_updateTimer.setInterval(m_periods[0]);
    connect(&m_updateTimer, &QTimer::timeout, this, &RefreshCycle::refreshDue);
    m_backOff.setRefresh(&m_updateTimer, [this] { refreshDue(); });
    connect(&m_timeout, &QTimer::timeout, this, &RefreshCycle::timeout_Action);
    // A picture that waits for its turn to be decoded is not downloaded again meanwhile:
    // the refresh is armed once it has been read.
    connect(&m_decodes, &DecodePool::waitingForTurn, this,
            [this](bool waiting) { setStatus(waiting ? DecodePool::waitingText() : QString()); });

    connect(&m_conexion, &CAMSocket::Connected, this, &RefreshCycle::conexion_Connected);
    connect(&m_conexion, &CAMSocket::AuthenticationRequired, this,
            [this](const Runtime::InternetHeaders &, Runtime::HTTPCredentials *credentials) {
                conexion_AuthenticationRequired(credentials);
            },
            Qt::DirectConnection);
    connect(&m_conexion, &CAMSocket::LoginFailed, this, &RefreshCycle::conexion_LoginFailed, Qt::DirectConnection);
    connect(&m_conexion, &CAMSocket::NoChange, this, &RefreshCycle::conexion_NoChange);
    connect(&m_conexion, &CAMSocket::ReceiveProgress, this,
            [this](qint64 received, qint64 total, const QByteArray &) { conexion_ReceiveProgress(received, total); });
    connect(&m_conexion, &CAMSocket::DownloadComplete, this,
            [this](const QString &address, int, const Runtime::InternetHeaders &headers, const QString &file) {
                conexion_DownloadComplete(address, headers, file);
            });
    connect(&m_conexion, &CAMSocket::Error, this, &RefreshCycle::conexion_Error);
    connect(&m_conexion, &CAMSocket::Cancelled, this, &RefreshCycle::conexion_Cancelled);
}

RefreshCycle::~RefreshCycle()
{
    Stop();
}

void RefreshCycle::Init(const QString &referer)
{
    m_conexion.Init(referer);
}

void RefreshCycle::setAdjustments(int brightness, int contrast)
{
    m_brightness = brightness;
    m_contrast = contrast;
    followAdjustments();
}

void RefreshCycle::followAdjustments()
{
    m_shownSource = {};
    if (m_unadjustedSource.isNull())
        return;
    // Made again, at another size or whole, with the adjustments of now.
    m_shownSource.size = m_unadjustedSource.size;
    m_shownSource.read = [read = m_unadjustedSource.read, brightness = m_brightness,
                          contrast = m_contrast](const QSize &bound) {
        const QImage made = read(bound);
        if (made.isNull() || (brightness == 0 && contrast == 0))
            return made;
        // The picture made and its adjusted copy beside it, counted while the copy is
        // made; under the scope of one who keeps what comes back (the larger view, a
        // command), in place of the read's own.
        const std::optional<PictureBytes::DecodeBudget::Reservation> room
            = PictureBytes::DecodeBudget::process().reserve(2 * made.sizeInBytes());
        return room ? adjustedBy(made, brightness, contrast) : QImage();
    };
}

QImage RefreshCycle::adjusted(const QImage &source) const
{
    return adjustedBy(source, m_brightness, m_contrast);
}

QImage RefreshCycle::adjustedBy(const QImage &source, int brightness, int contrast)
{
    QImage picture = source;
    if (brightness != 0)
        picture = PictureEffects::Brightness(picture, brightness);
    if (contrast != 0)
        picture = PictureEffects::Contrast(picture, contrast);
    return picture;
}

QImage RefreshCycle::lastUnadjusted() const
{
    return m_unadjusted;
}

QImage RefreshCycle::heldAdjusted(const QImage &source) const
{
    return heldAdjustedBy(source, m_brightness, m_contrast);
}

QImage RefreshCycle::heldAdjustedBy(const QImage &source, int brightness, int contrast)
{
    if (source.isNull() || (brightness == 0 && contrast == 0))
        return source;
    // Room for the copy first, then the copy: a window's picture is no larger than its
    // screen, made here at once.
    PictureBytes::DecodeBudget::KeepScope keep;
    if (!PictureBytes::DecodeBudget::process().reserve(source.sizeInBytes()))
        return QImage();
    return keep.hold(adjustedBy(source, brightness, contrast));
}

void RefreshCycle::setLastUnadjusted(const QImage &picture)
{
    m_unadjusted = picture;
    m_unadjustedSource = {};
    m_shownSource = {};
}

void RefreshCycle::clearStatus()
{
    setStatus(QString());
}

void RefreshCycle::setStatus(const QString &text)
{
    m_failureSaid = false;
    if (text == m_status)
        return;
    m_status = text;
    Q_EMIT statusChanged(text);
}

void RefreshCycle::sayNews(const QString &text)
{
    // A failure said stays until the next picture: a connection made, or data coming, is
    // no picture yet.
    if (!m_failureSaid)
        setStatus(text);
}

void RefreshCycle::sayFailure(const QString &text)
{
    setStatus(text);
    m_failureSaid = true;
}

void RefreshCycle::armRefresh()
{
    if (m_timerMode == 1 && !m_stopped && !m_asking)
        m_updateTimer.start();
}

void RefreshCycle::dropDownload()
{
    if (PacingQueue *starts = PacingQueue::downloadStarts())
        starts->drop(this);
    ++m_decodeTicket;
    m_decodes.cancel();
    m_taken = false;
    // A second fetch while one is under way: the same answer again is news to the window.
    if (std::exchange(m_answerPending, false))
        m_conexion.ForgetAnswer();
    m_conexion.Purge();
    m_conexion.Close();
    Utilidades::DeleteTempFile(m_file);
    m_file.clear();
}

void RefreshCycle::GetURLImage(const QString &address)
{
    if (m_stopped || m_asking || address.isEmpty())
        return;
    if (m_mayFetch && !m_mayFetch())
        return;
    m_updateTimer.stop();
    m_timeout.Stop();
    dropDownload();
    m_loginGivenUp = false;
    if (m_behaviour.clearStatusOnFetch)
        sayNews(QString());
    // The address as given, for words that are no address; the request is made of it.
    if (const QString url = Utilidades::FormatURL(address); url != m_url) {
        m_givenUrl = address;
        m_url = url;
    }
    // Each download reports its own progress, so one that stalls after its first data
    // is restarted too.
    m_downloadDone = false;
    int systemError = 0;
    m_file = Utilidades::GetNewTempFileFor(m_url, &systemError);
    if (m_file.isEmpty()) {
        // Ends as a download that could not be written, and the refresh tries again.
        notStored(systemError);
        return;
    }
    m_conexion.Get(m_url, m_file);
    m_answerPending = true;
    m_timeout.Start();
}

void RefreshCycle::ChangeRate(int index)
{
    m_timeout.Stop();
    m_updateTimer.stop();
    if (const int period = RefreshRate::periodOf(m_periods, index); period > 0) {
        m_updateTimer.setInterval(period);
        m_timerMode = 1;
        GetURLImage(m_url);
    } else if (index == RefreshRate::kStopped) {
        m_timerMode = 0;
        dropDownload();
        setStatus(m_showLastModif ? m_conexion.GetHeaderVal(QStringLiteral("last-modified")) : QString());
    } else if (index == RefreshRate::kUpdateNow) {
        GetURLImage(m_url);
    }
    // A row no menu has (a damaged file) leaves the rate as it was.
    if (index >= 0 && index <= RefreshRate::kStopped)
        m_currRate = index;
    Q_EMIT rateApplied(m_currRate);
}

void RefreshCycle::Suspend()
{
    dropDownload();
    m_updateTimer.stop();
    m_timeout.Stop();
}

void RefreshCycle::Stop()
{
    m_stopped = true;
    Suspend();
}

void RefreshCycle::ShowModificationDate()
{
    const QString value = m_conexion.GetHeaderVal(QStringLiteral("last-modified"));
    if (value.isEmpty()) {
        setStatus(tr("Last Modified Date not available"));
        return;
    }
    switch (REALEasyPrefs::GetPrefNumber(QStringLiteral("DateFormat"), 0)) {
    case 0:
        setStatus(m_status + tr(" Last Modified: ") + Utilidades::LocalDateText(value));
        break;
    case 1:
        setStatus(value);
        break;
    default:
        break;
    }
}

void RefreshCycle::conexion_Connected()
{
    m_taken = true;
    sayNews(tr("connected"));
}

void RefreshCycle::conexion_AuthenticationRequired(Runtime::HTTPCredentials *credentials)
{
    if (!m_camPass.isEmpty()) {
        Credentials::answer(m_camPass, credentials);
        return;
    }
    // The login written into the address, which the socket has filled in.
    if (credentials->accepted)
        return;
    // Not from inside the socket's signal: a server that closes while the prompt is
    // open would pull the connection away under it.
    dropDownload();
    m_timeout.Stop();
    QMetaObject::invokeMethod(this, &RefreshCycle::askCredentials, Qt::QueuedConnection);
}

void RefreshCycle::conexion_LoginFailed(bool *newCredentials)
{
    *newCredentials = false;
    dropDownload();
    m_timeout.Stop();
    QMetaObject::invokeMethod(this, &RefreshCycle::askAfterRefusal, Qt::QueuedConnection);
}

void RefreshCycle::askCredentials()
{
    if (m_stopped)
        return;
    if (!m_prompt) {
        armRefresh();
        return;
    }
    m_asking = true;
    m_updateTimer.stop();
    m_timeout.Stop();
    QPointer<RefreshCycle> self(this);
    const std::optional<QString> answer = m_prompt(tr("Please enter a name and password for this webcam."), QString());
    if (!self)
        return;
    m_asking = false;
    if (m_stopped)
        return;
    if (answer && !answer->isEmpty()) {
        m_camPass = *answer;
        GetURLImage(m_url);
    } else {
        giveUpLogin();
    }
}

void RefreshCycle::giveUpLogin()
{
    // Nothing is sent and the refresh stays off: every download would ask again. The
    // user's next fetch of the webcam (Update Now, a rate, showing or editing the
    // window) asks once more, and the refresh goes on at the rate, which stays the
    // user's.
    m_loginGivenUp = true;
    setStatus(loginRefusedText());
}

void RefreshCycle::askAfterRefusal()
{
    if (m_stopped)
        return;
    if (!m_loginFailed) {
        giveUpLogin();
        return;
    }
    m_asking = true;
    m_updateTimer.stop();
    m_timeout.Stop();
    QPointer<RefreshCycle> self(this);
    const bool retry = m_loginFailed(quotedName() + tr(" webcam authentication failed."));
    if (!self)
        return;
    std::optional<QString> answer;
    if (retry && !m_stopped && m_prompt) {
        answer = m_prompt(tr("Please enter a name and password for ") + quotedName() + tr(" webcam."), m_camPass);
        if (!self)
            return;
    }
    m_asking = false;
    if (m_stopped)
        return;
    if (!retry) {
        // The same credentials would be refused again at every refresh.
        giveUpLogin();
        return;
    }
    if (answer && answer->isEmpty()) {
        // Both fields emptied: without a login the next download would ask at once.
        m_camPass.clear();
        giveUpLogin();
        return;
    }
    if (answer)
        m_camPass = *answer;
    GetURLImage(m_url);
}

QString RefreshCycle::quotedName() const
{
    return u'"' + m_name + u'"';
}

QString RefreshCycle::loginRefusedText()
{
    return tr("This webcam needs a name and password.");
}

void RefreshCycle::conexion_NoChange()
{
    m_taken = false;
    m_answerPending = false;
    // The answer that was refused, once more: it stays refused, and said so.
    if (m_backOff.refusedAgain(m_url)) {
        sayFailure(m_refusalStatus);
        m_timeout.Stop();
        Utilidades::DeleteTempFile(m_file);
        m_file.clear();
        armRefresh();
        return;
    }
    if (m_showLastModif)
        ShowModificationDate();
    else
        setStatus(QString());
    m_timeout.Stop();
    Utilidades::DeleteTempFile(m_file);
    m_file.clear();
    // The socket has hung up and nothing completes: the next refresh comes at the rate.
    armRefresh();
}

void RefreshCycle::conexion_ReceiveProgress(qint64 received, qint64 total)
{
    m_timeout.Stop();
    if (m_downloadDone)
        return;
    m_timeout.Start();
    if (received > 0)
        sayNews(Utilidades::ProgressText(received, total));
}

namespace {

// A downloaded picture as the window gets it: decoded and checked.
struct DecodedPicture
{
    QImage picture;
    QImage adjusted; // with the window's brightness and contrast; null when it asks none
    Utilidades::PictureSource source;
    bool blank = false;
    bool refused = false; // no picture from the bytes of one
    bool tooLarge = false; // refused for the memory it would take
    bool deferred = false; // none yet: other decodes held the memory it needs
    QByteArray answer; // of one refused: what tells it from another
};

DecodedPicture decodedPicture(Utilidades::DownloadedPicture read)
{
    DecodedPicture result;
    result.deferred = read.deferred;
    result.tooLarge = read.tooLarge;
    if (read.picture.isNull())
        return result;
    result.picture = PictureEffects::EnsurePictureCompatible(read.picture);
    read.picture = QImage();
    result.blank = !Utilidades::CheckPicture(result.picture);
    if (!result.blank && !read.source.isNull()) {
        result.source.size = read.source.size;
        result.source.read = [make = std::move(read.source.read)](const QSize &other) {
            const QImage picture = make(other);
            return picture.isNull() ? picture : PictureEffects::EnsurePictureCompatible(picture);
        };
    }
    return result;
}

} // namespace

void RefreshCycle::conexion_DownloadComplete(const QString &address, const Runtime::InternetHeaders &headers,
                                             const QString &file)
{
    m_downloadDone = true;
    m_taken = false;
    m_timeout.Stop();
    sayNews(QString());
    // What came, should it be no picture.
    const DownloadFailure::Answer answer = DownloadFailure::answerOf(m_conexion, headers);
    if (file == m_file)
        m_file.clear();
    // Whatever drops the download before the picture is read makes it stale.
    const quint64 ticket = ++m_decodeTicket;
    const QSize bound = m_pictureBound ? m_pictureBound() : QSize();
    // Read off the GUI thread, however small: a hundred windows' reads would keep it busy
    // half of every second, and on a machine with every core busy a thread that busy
    // loses its core for whole scheduler periods at a time, its event loop with it.
    // Nothing on the pool's thread looks at the cycle; a result reaches only a cycle
    // still waiting for this picture.
    m_decodes.run(
        [encoded = Utilidades::TakeDownloadedBytes(file), bound, brightness = m_brightness, contrast = m_contrast] {
            // What the window keeps of the picture holds its bytes of the budget: the
            // picture as it came, made drawable, and the copy it shows adjusted.
            PictureBytes::DecodeBudget::KeepScope keep;
            DecodedPicture result = decodedPicture(Utilidades::ReadDownloadedPicture(encoded, bound));
            result.picture = keep.hold(result.picture);
            if (!result.picture.isNull() && !result.blank && (brightness != 0 || contrast != 0)) {
                PictureBytes::DecodeBudget::Refusal why = PictureBytes::DecodeBudget::Refusal::None;
                std::optional<PictureBytes::DecodeBudget::Reservation> room
                    = PictureBytes::DecodeBudget::process().reserve(result.picture.sizeInBytes(), false, &why);
                if (!room) {
                    result.picture = QImage();
                    result.deferred = why == PictureBytes::DecodeBudget::Refusal::Busy;
                    result.tooLarge = why == PictureBytes::DecodeBudget::Refusal::TooCostly;
                } else {
                    room.reset();
                    result.adjusted = keep.hold(adjustedBy(result.picture, brightness, contrast));
                }
            }
            // One that waits for room is no bad picture: it is read at the next refresh.
            if (result.picture.isNull() && !result.deferred) {
                const QByteArray bytes = encoded.bytes();
                result.refused = PictureKind::isPicture(bytes.left(PictureKind::kHeadBytes));
                if (result.refused)
                    result.answer = RefusalBackOff::bytesAnswer(bytes);
            }
            return result;
        },
        [this, ticket, address, answer](DecodedPicture result) {
            if (ticket != m_decodeTicket)
                return;
            if (result.picture.isNull() && result.deferred)
                noPicture(std::nullopt);
            else if (result.picture.isNull() && result.tooLarge)
                noPicture(DownloadFailure::tooCostly(), result.answer);
            else if (result.picture.isNull())
                noPicture(DownloadFailure::ofAnswer(address, answer, result.refused), result.answer);
            else
                pictureDecoded(address, result.picture, result.adjusted, result.source, result.blank);
        });
}

void RefreshCycle::pictureDecoded(const QString &address, const QImage &picture, const QImage &adjusted,
                                  const Utilidades::PictureSource &source, bool blank)
{
    m_answerPending = false;
    if (blank) {
        // A blank frame: fetched again at once a few times, then at the rate.
        if (m_blankRetry.retryNow() && !address.isEmpty())
            GetURLImage(address);
        else
            armRefresh();
        return;
    }
    m_blankRetry.reset();
    m_backOff.reset();
    m_conexion.KeepAnswer();
    m_unadjusted = picture;
    m_unadjustedSource = source;
    followAdjustments();
    QPointer<RefreshCycle> self(this);
    Q_EMIT pictureReady(adjusted.isNull() ? picture : adjusted);
    if (!self || m_stopped)
        return;
    // What failed before has passed.
    setStatus(QString());
    if (m_conexion.GotHeaders() && m_showLastModif)
        ShowModificationDate();
    armRefresh();
}

void RefreshCycle::noPicture(const std::optional<DownloadFailure> &failure, const QByteArray &refusedAnswer)
{
    m_answerPending = false;
    // The picture on show stays, and what came instead is said.
    if (failure)
        sayFailure(failure->text);
    // A refused picture is the webcam's answer: the same again is refused unchanged.
    if (!refusedAnswer.isEmpty())
        m_conexion.KeepAnswer();
    if (refusedAnswer.isEmpty())
        m_backOff.reset();
    else
        m_backOff.refused(m_url, refusedAnswer);
    m_refusalStatus = m_status;
    armRefresh();
}

void RefreshCycle::notStored(int systemError)
{
    m_taken = false;
    m_timeout.Stop();
    Utilidades::DeleteTempFile(m_file);
    m_file.clear();
    sayFailure(DownloadFailure::notStored(systemError ? qt_error_string(systemError) : m_conexion.errorString()).text);
    m_backOff.notStored(m_url, systemError);
    armRefresh();
}

void RefreshCycle::conexion_Error()
{
    Utilidades::DeleteTempFile(m_file);
    m_file.clear();
    const DownloadFailure failure = DownloadFailure::ofSocket(m_conexion, m_givenUrl);
    // The proxy failed, or could not reach the webcam: said in the socket's words, which
    // name the proxy, and fetched again at the rate. The connection the proxy took is no
    // download the webcam cut short.
    if (failure.party == DownloadFailure::Party::Proxy
        || m_conexion.lastErrorCode() == CAMSocket::UnreachableThroughProxy) {
        m_taken = false;
        m_timeout.Stop();
        sayFailure(failure.text);
        armRefresh();
        return;
    }
    // Over what an answer may be: refused, as it will be again.
    if (m_conexion.lastErrorCode() == CAMSocket::TooLarge) {
        m_taken = false;
        m_timeout.Stop();
        sayFailure(failure.text);
        m_backOff.refused(m_url, RefusalBackOff::headersAnswer("cap", m_conexion));
        m_refusalStatus = m_status;
        armRefresh();
        return;
    }
    // Lost once the server had taken the download: it was cut short, and what came is
    // no picture, said in the socket's words as the browser says it. Otherwise (not
    // reached, not found) whichever comes first, the refresh or the watchdog, fetches
    // again; the last picture stays, with what failed under it.
    if (std::exchange(m_taken, false)) {
        m_timeout.Stop();
        noPicture(failure);
        return;
    }
    sayFailure(failure.text);
    armRefresh();
}

void RefreshCycle::conexion_Cancelled()
{
    // The picture could not be written where downloads go.
    if (m_conexion.lastErrorCode() == CAMSocket::FileError) {
        notStored(m_conexion.lastSystemError());
        return;
    }
    m_taken = false;
    m_timeout.Stop();
    Utilidades::DeleteTempFile(m_file);
    m_file.clear();
    // An address that cannot be requested: tried again at the rate, the window having
    // said why.
    sayFailure(DownloadFailure::ofSocket(m_conexion, m_givenUrl).text);
    armRefresh();
}

void RefreshCycle::refreshDue()
{
    // A refused picture is fetched again less and less often; it stays said meanwhile.
    if (!m_url.isEmpty() && !m_backOff.mayRefresh(m_url, m_updateTimer.interval())) {
        armRefresh();
        return;
    }
    // Windows opened together would otherwise refresh together for good, and their
    // answers would keep the event loop busy for a long stretch every time.
    if (PacingQueue *starts = PacingQueue::downloadStarts())
        starts->run(this, [this] { timer_Action(); });
    else
        timer_Action();
}

void RefreshCycle::timeout_Action()
{
    // Nothing came for the watchdog's whole period: said, and asked again at once.
    if (m_conexion.isBusy())
        sayFailure(DownloadFailure::ofSilence(m_conexion, m_url, m_timeout.interval()).text);
    timer_Action();
}

void RefreshCycle::timer_Action()
{
    if (m_url.isEmpty())
        return;
    m_blankRetry.reset();
    GetURLImage(m_url);
}
