#include "desktop/deskwindow.h"

#include <utility>

#include <QFile>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "app/app.h"
#include "app/utilidades.h"
#include "controls/accessiblecontrols.h"
#include "desktop/deskcaminfo.h"
#include "desktop/deskcamrules.h"
#include "desktop/deskcams.h"
#include "desktop/desktoplevel.h"
#include "runtime/atomicfile.h"
#include "runtime/dialogseam.h"
#include "shared/downloadfiles.h"
#include "shared/picturekind.h"
#include "shared/camsocket.h"
#include "shared/decodepool.h"
#include "shared/downloadfailure.h"
#include "shared/picturecheck.h"
#include "shared/timeouttimer.h"

deskWindow::deskWindow()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint)
    , conexion(new CAMSocket(this))
    , updateTimer(new QTimer(this))
    , timeout(new TimeOutTimer(30000, this))
    , m_decodes(new DecodePool(this))
{
    setObjectName(QStringLiteral("deskWindow"));
    setWindowTitle(tr("Desktop WebCam"));
    AccessibleControls::setRole(this, QAccessible::Window);
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(kInitialSize);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    Utilidades::SetWindowIgnoreClicks(this, true);

    conexion->setObjectName(QStringLiteral("conexion"));
    connect(conexion, &CAMSocket::DownloadComplete, this, &deskWindow::conexion_DownloadComplete);
    connect(conexion, &CAMSocket::NoChange, this, &deskWindow::conexion_Ended);
    connect(conexion, &CAMSocket::Error, this, &deskWindow::conexion_Ended);
    connect(conexion, &CAMSocket::Cancelled, this, &deskWindow::conexion_Ended);
    // Every piece of the picture gives the download a whole period again.
    connect(conexion, &CAMSocket::ReceiveProgress, timeout, &TimeOutTimer::Start);

    timeout->setObjectName(QStringLiteral("timeout"));
    connect(timeout, &QTimer::timeout, this, &deskWindow::timeout_Action);

    updateTimer->setObjectName(QStringLiteral("updateTimer"));
    updateTimer->setSingleShot(true);
    updateTimer->setInterval(DeskCamRules::kFirstPeriodMs);
    connect(updateTimer, &QTimer::timeout, this, &deskWindow::updateTimer_Action);
    m_backOff.setRefresh(updateTimer, [this] { updateTimer_Action(); });

    if (App *app = App::instance())
        app->DeskCams.append(this);
}

deskWindow::deskWindow(int monitorNumber, int position, const QImage &picture, const QString &address, int rateIndex)
    : deskWindow()
{
    monitor = monitorNumber;
    monitorPicFile = DeskCamInfo::picturePath(monitorsFolder(), monitor);
    nameAfterMonitor();
    UpdateInfo(position, picture, address, rateIndex);
}

deskWindow::~deskWindow()
{
    if (App *app = App::instance())
        app->DeskCams.removeAll(this);
    Utilidades::DeleteTempFile(m_download);
}

// The window has no title bar; its title names it to a screen reader and a task list.
void deskWindow::nameAfterMonitor()
{
    setWindowTitle(tr("Desktop WebCam, Monitor %1").arg(monitor + 1));
}

QString deskWindow::monitorsFolder() const
{
    const App *app = App::instance();
    return app ? app->monitorsFolder : QString();
}

QScreen *deskWindow::monitorScreen() const
{
    const QList<QScreen *> screens = DeskCams::monitors();
    return monitor >= 0 && monitor < screens.size() ? screens.at(monitor) : nullptr;
}

namespace {

struct DeskPicture
{
    QImage picture;
    QByteArray body; // when it is a picture, to keep for the next launch
    QByteArray refusedAnswer; // of the bytes of a picture that gave none
    bool deferred = false; // none yet: other decodes held the memory it needs
    bool tooLarge = false; // refused for the memory it would take
};

} // namespace

void deskWindow::sayFailure(const QString &text)
{
    if (text == m_failure)
        return;
    m_failure = text;
    Q_EMIT failureChanged(text);
}

void deskWindow::conexion_DownloadComplete(const QString &, int, const Runtime::InternetHeaders &headers,
                                           const QString &file)
{
    // The end of a download abandoned since: the one in progress goes on.
    if (file != m_download)
        return;
    m_download.clear();
    timeout->Stop();
    // What came, should it be no picture.
    const DownloadFailure::Answer answer = DownloadFailure::answerOf(*conexion, headers);
    // The picture is read off the GUI thread, and the refresh goes on once it is read.
    m_decodes->run(
        [encoded = Utilidades::TakeDownloadedBytes(file)] {
            DeskPicture result;
            result.body = encoded.bytes();
            const Utilidades::DownloadedPicture read =
                Utilidades::ReadDownloadedPicture(Utilidades::DownloadedBytes(result.body), QSize());
            result.picture = read.picture;
            result.deferred = read.deferred;
            result.tooLarge = read.tooLarge;
            if (result.picture.isNull()) {
                if (!read.deferred && PictureKind::isPicture(result.body.left(PictureKind::kHeadBytes)))
                    result.refusedAnswer = RefusalBackOff::bytesAnswer(result.body);
                result.body.clear();
            }
            return result;
        },
        [this, answer](DeskPicture result) {
            const bool placing = std::exchange(m_loadingKept, false);
            if (!result.picture.isNull())
                sayFailure(QString());
            else if (result.tooLarge)
                sayFailure(DownloadFailure::tooCostly().text);
            else if (!result.deferred)
                sayFailure(DownloadFailure::ofAnswer(DeskCamRules::requestAddress(url), answer,
                                                     !result.refusedAnswer.isEmpty())
                               .text);
            // The same refused picture is fetched again less and less often.
            if (result.refusedAnswer.isEmpty())
                m_backOff.reset();
            else
                m_backOff.refused(url, result.refusedAnswer);
            // Only a picture, taken or refused, is what a later answer is unchanged against.
            if (!result.picture.isNull() || !result.refusedAnswer.isEmpty())
                conexion->KeepAnswer();
            if (!result.picture.isNull()) {
                // Only a body that is a picture replaces the one kept for the next launch.
                QString error;
                if (!Runtime::writeFileAtomically(monitorPicFile, result.body, Runtime::FileAccess::Default)
                         .report(&error))
                    qWarning("Cannot keep the desktop picture %s: %s", qPrintable(monitorPicFile), qPrintable(error));
                monitorPic = result.picture;
                SetupWindow();
                update();
            } else if (placing) {
                // The kept picture's read gave way to this one, which is none.
                if (QScreen *screen = monitorScreen())
                    placeAndShow(screen);
            }
            // Its file is gone already; a download started since arms the timer itself.
            if (m_download.isEmpty() && rate < DeskCamRules::kStoppedRate)
                armTimer();
        });
}

void deskWindow::conexion_Ended()
{
    // Over the size a picture may be, or not to be written where downloads go: refused,
    // as it will be again. An unchanged answer to a refused picture is refused once more.
    // The room a failed write leaves is told without its file.
    timeout->Stop();
    dropDownload();
    if (conexion->lastErrorCode() != 0)
        sayFailure(DownloadFailure::ofSocket(*conexion, url).text);
    if (conexion->lastErrorCode() == CAMSocket::TooLarge)
        m_backOff.refused(url, RefusalBackOff::headersAnswer("cap", *conexion));
    else if (conexion->lastErrorCode() == CAMSocket::FileError)
        m_backOff.notStored(url, conexion->lastSystemError());
    else if (conexion->lastErrorCode() == 0 && !m_backOff.refusedAgain(url))
        sayFailure(QString()); // the picture on show is the one sent now
    if (rate < DeskCamRules::kStoppedRate)
        armTimer();
}

void deskWindow::updateTimer_Action()
{
    if (url.isEmpty())
        return;
    if (!m_backOff.mayRefresh(url, updateTimer->interval())) {
        armTimer();
        return;
    }
    GetURLImage();
}

void deskWindow::timeout_Action()
{
    // Nothing came for a whole period: given up, said, and fetched again at the next one.
    if (conexion->isBusy())
        sayFailure(DownloadFailure::ofSilence(*conexion, DeskCamRules::requestAddress(url), timeout->interval()).text);
    conexion->Close();
    dropDownload();
    if (rate < DeskCamRules::kStoppedRate)
        armTimer();
}

void deskWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    DeskCamRules::paint(painter, mode, monitorPic, size());
}

void deskWindow::armTimer()
{
    updateTimer->start();
}

void deskWindow::dropDownload()
{
    Utilidades::DeleteTempFile(m_download);
    m_download.clear();
}

void deskWindow::GetURLImage()
{
    updateTimer->stop();
    timeout->Stop();
    // A second fetch while one is under way: the same answer again is news to the window.
    if (!m_download.isEmpty())
        conexion->ForgetAnswer();
    conexion->Close();
    dropDownload();
    const QString address = DeskCamRules::requestAddress(url);
    if (address.isEmpty() || !monitorScreen())
        return;
    int systemError = 0;
    m_download = Utilidades::GetNewTempFileFor(url, &systemError);
    if (m_download.isEmpty()) {
        // Tried again at the next refresh.
        sayFailure(DownloadFailure::notStored(qt_error_string(systemError)).text);
        m_backOff.notStored(url, systemError);
        if (rate < DeskCamRules::kStoppedRate)
            armTimer();
        return;
    }
    conexion->Get(address, m_download);
    timeout->Start();
}

bool deskWindow::OpenMonitorFile(const QString &file, int n)
{
    QString error;
    const std::optional<DeskCamInfo> info = DeskCamInfo::read(file, &error);
    if (!info) {
        qWarning("Cannot read the desktop webcam settings %s: %s", qPrintable(file), qPrintable(error));
        return false;
    }
    url = info->url;
    rate = info->rate;
    mode = info->mode;
    monitor = n;
    monitorPicFile = DeskCamInfo::picturePath(monitorsFolder(), monitor);
    nameAfterMonitor();
    conexion->Init();
    SetupWindow();
    // A row no menu has (a file edited by hand) refreshes at the first period.
    SetRate(DeskCamRules::isRate(rate) ? rate : 0);
    return true;
}

void deskWindow::SetupWindow()
{
    QScreen *screen = monitorScreen();
    if (!screen)
        return;
    if (monitorPic.isNull() && QFile::exists(monitorPicFile)) {
        loadKeptPicture();
        return;
    }
    placeAndShow(screen);
}

void deskWindow::loadKeptPicture()
{
    if (m_loadingKept)
        return;
    m_loadingKept = true;
    m_decodes->run([file = monitorPicFile] { return Utilidades::OpenPicture(file); },
                   [this](QImage picture) {
                       if (!std::exchange(m_loadingKept, false))
                           return;
                       if (monitorPic.isNull())
                           monitorPic = picture;
                       if (QScreen *screen = monitorScreen())
                           placeAndShow(screen);
                       update();
                   });
}

void deskWindow::placeAndShow(QScreen *screen)
{
    // Separate X screens are separate root windows: moving there is no mere geometry.
    if (!windowHandle())
        create();
    if (windowHandle()->screen() != screen)
        windowHandle()->setScreen(screen);
    if (!monitorPic.isNull()) {
        const QRect bounds = screen->geometry();
        // A window never placed starts in the middle of its own monitor.
        QRect current = geometry();
        if (!m_placed)
            current.moveCenter(bounds.center());
        setGeometry(DeskCamRules::placement(mode, bounds, monitorPic.size(), current));
        m_placed = true;
    }
    if (!m_placed) {
        QRect current = geometry();
        current.moveCenter(screen->geometry().center());
        setGeometry(current);
        m_placed = true;
    }
    DesktopLevel::setDesktopType(this);
    show();
    // Without a window manager to honour the stay-below hint, the stacking is ours.
    lower();
}

void deskWindow::SetRate(int index)
{
    if (!DeskCamRules::isRate(index))
        return;
    updateTimer->stop();
    if (const std::optional<int> period = DeskCamRules::periodMs(index))
        updateTimer->setInterval(*period);
    GetURLImage();
    rate = index;
    if (index < DeskCamRules::kStoppedRate)
        armTimer();
}

void deskWindow::UpdateInfo(int position, const QImage &picture, const QString &address, int rateIndex)
{
    updateTimer->stop();
    timeout->Stop();
    conexion->Close();
    // A picture of the old assignment still being read is not shown.
    m_decodes->cancel();
    m_loadingKept = false;
    // A new address never meets the no-change memory of the old one.
    conexion->Init();
    const QString newMode = DeskCamRules::modeForPosition(position);
    if (!newMode.isEmpty())
        mode = newMode;
    url = address;
    monitorPic = picture;
    if (DeskCamRules::isRate(rateIndex))
        SetRate(rateIndex);
    else
        GetURLImage();
    KeepInfo();
}

void deskWindow::KeepInfo()
{
    QString error;
    if (!WriteInfo(&error)) {
        // Over the window the change was made in: a desktop webcam takes no input.
        QMessageBox box(QMessageBox::Warning, tr("Desktop WebCam"),
                        tr("The desktop webcam settings could not be saved."), QMessageBox::Ok, App::dialogParent());
        box.setObjectName(QStringLiteral("DeskCamWriteError"));
        box.setInformativeText(error);
        Runtime::DialogSeam::showModal(box);
    }
}

bool deskWindow::WriteInfo(QString *error)
{
    const QString folder = monitorsFolder();
    if (folder.isEmpty()) {
        if (error)
            *error = tr("There is no monitors folder.");
        return false;
    }
    DeskCamInfo info;
    info.url = url;
    info.rate = rate;
    info.mode = mode;
    const QString file = DeskCamInfo::infoPath(folder, monitor);
    if (!info.write(file, error)) {
        qWarning("Cannot write the desktop webcam settings %s: %s", qPrintable(file),
                 error ? qPrintable(*error) : "");
        return false;
    }
    return true;
}

void deskWindow::Remove()
{
    m_decodes->cancel();
    m_loadingKept = false;
    updateTimer->stop();
    timeout->Stop();
    conexion->Close();
    dropDownload();
    if (QFile::exists(monitorPicFile))
        QFile::remove(monitorPicFile);
    const QString info = DeskCamInfo::infoPath(monitorsFolder(), monitor);
    if (QFile::exists(info))
        QFile::remove(info);
    if (App *app = App::instance())
        app->DeskCams.removeAll(this);
    close();
    deleteLater();
}

void deskWindow::ChangePosition(const QString &modeCode)
{
    mode = modeCode;
    SetupWindow();
    update();
}
