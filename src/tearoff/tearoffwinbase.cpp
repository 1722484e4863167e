#include "tearoff/tearoffwinbase.h"

#include <algorithm>
#include <functional>

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QHash>
#include <QScreen>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTimer>
#include <QToolButton>

#include "app/alerta.h"
#include "app/app.h"
#include "app/menubar.h"
#include "app/screenplacement.h"
#include "app/utilidades.h"
#include "app/winpassword.h"
#include "controls/accessiblecontrols.h"
#include "controls/contextmenukey.h"
#include "controls/controlresources.h"
#include "controls/cpictscroller.h"
#include "controls/elidedlabel.h"
#include "controls/macfont.h"
#include "controls/toolbuttonmenu.h"
#include "runtime/credentials.h"
#include "runtime/dialogseam.h"
#include "runtime/nativename.h"
#include "shared/pacingqueue.h"
#include "shared/realeasyprefs.h"
#include "shared/tearfile.h"
#include "shared/tearoffmotion.h"
#include "shared/textcharacters.h"
#include "shared/utilidades.h"
#include "tearoff/zoomrects.h"
#include "tearoff_tools/moviewriter.h"

// The two kinds side by side.
const TearOffKind TearOffKind::kNormal = {"TearOffWin", false, false, true, true, 30000, "Float Window"};
const TearOffKind TearOffKind::kFloating = {"TearOffWinFloat", true, true, false, false, 1000, "Normal Window"};

namespace {

const char *const kRateRows[] = {"15 Seconds", "30 Seconds", "1 Minute", "2 Minutes", "5 Minutes", "15 Minutes",
                                 "30 Minutes", "-", "Immediately", "-", "Stopped", "Update Now"};

QWidget *strip(QWidget *parent, const char *name)
{
    auto *widget = new QWidget(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Qt::black);
    widget->setPalette(palette);
    return widget;
}

QLabel *whiteText(QLabel *label, const char *name, bool bold)
{
    label->setObjectName(QLatin1String(name));
    QFont font = MacFont::font(QStringLiteral("Geneva"), 9);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    label->setTextFormat(Qt::PlainText);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

// The strips' icons, one pixmap each that every window shares.
QPixmap stripIcon(int icon)
{
    static QHash<int, QPixmap> made;
    auto found = made.find(icon);
    if (found == made.end())
        found = made.insert(icon, QPixmap::fromImage(ControlResources::colorIcon(icon)));
    return *found;
}

QLabel *iconLabel(QWidget *parent, const char *name, int icon)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setPixmap(stripIcon(icon));
    label->setScaledContents(true);
    return label;
}

// A button of the strips: its icon or its text and nothing else, no frame even under
// the mouse or pressed, and no menu arrow; with the focus, a frame of the focus around
// it. Drawn so by itself, where a style sheet would give every window a style of its own.
// In the Tab order; a click leaves the focus where it was.
class StripButton final : public QToolButton
{
public:
    StripButton(QWidget *parent, const char *name) : QToolButton(parent)
    {
        setObjectName(QLatin1String(name));
        setAutoRaise(true);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        option.features &= ~(QStyleOptionToolButton::HasMenu | QStyleOptionToolButton::MenuButtonPopup);
        option.state &= ~(QStyle::State_Sunken | QStyle::State_On | QStyle::State_MouseOver | QStyle::State_Raised
                          | QStyle::State_HasFocus);
        painter.drawControl(QStyle::CE_ToolButtonLabel, option);
        if (hasFocus()) {
            // The strips are black: drawn in the highlight, which any style leaves plain,
            // all round the part that shows (the rate button reaches past the window's edges).
            painter.setPen(palette().color(QPalette::Highlight));
            painter.setBrush(Qt::NoBrush);
            const QRect shown = visibleRegion().boundingRect();
            painter.drawRect((shown.isEmpty() ? rect() : shown).adjusted(0, 0, -1, -1));
        }
    }
};

// Its menu is made at the first press, as most windows never open it.
QToolButton *popUpButton(QWidget *parent, const char *name, std::function<QMenu *()> makeMenu)
{
    auto *button = new StripButton(parent, name);
    ToolButtonMenu::openThroughSeam(button, std::move(makeMenu));
    button->setPopupMode(QToolButton::InstantPopup);
    return button;
}

} // namespace

TearOffWinBase::TearOffWinBase(const TearOffKind &kind, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | (kind.floating ? Qt::WindowStaysOnTopHint : Qt::Widget)),
      m_kind(kind),
      m_cycle(RefreshCycle::Behaviour{kind.clearsStatusOnFetch, kind.watchdogLayoutPeriod})
{
    setObjectName(QLatin1String(kind.objectName));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Untitled"));
    // The declared minimum is kept by ShowMe; a corner drag may go below it.
    setMinimumSize(1, 1);
    resize(kLayoutWidth, kLayoutHeight);
    // A new window starts in the middle of the main screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    Rectangle2 = strip(this, "Rectangle2");
    Rectangle1 = strip(this, "Rectangle1");
    imagen = new CPictScroller(this);
    imagen->setObjectName(QStringLiteral("imagen"));
    imagen->open();
    imagen->SetFitPicture(true);
    imagen->SetBackColor(REALEasyPrefs::GetPrefBoolean(QStringLiteral("BackColEnabled"), false),
                         REALEasyPrefs::GetPrefColor(QStringLiteral("BackCol"), Qt::white));
    titleText = whiteText(new ElidedLabel(Rectangle1), "titleText", true);
    closeBut = popUpButton(Rectangle1, "closeBut", [this] { return closeMenu(); });
    closeBut->setText(QStringLiteral("\u00d7"));
    closeBut->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QPalette closeColours = closeBut->palette();
    closeColours.setColor(QPalette::ButtonText, Qt::white);
    closeBut->setPalette(closeColours);
    QFont closeFont = closeBut->font();
    closeFont.setPixelSize(11);
    closeBut->setFont(closeFont);
    statusText = whiteText(new ElidedLabel(Rectangle2), "statusText", false);
    gicon = iconLabel(Rectangle2, "gicon", 134);
    gicon->setVisible(kind.resizeCornerAlways);
    rateMenu = popUpButton(Rectangle2, "rateMenu", [this] { return ratePopup(); });
    rateMenu->setIcon(QIcon(stripIcon(135)));
    rateMenu->setIconSize(QSize(14, 14));
    recLed = iconLabel(Rectangle1, "recLed", 142);
    recLed->hide();
    mailBut = new StripButton(Rectangle1, "mailBut");
    mailBut->setIcon(QIcon(stripIcon(152)));
    mailBut->setIconSize(QSize(14, 12));
    // The contact menu is set up with the webcam's contacts; none yet.
    mailBut->hide();
    dragPicBut = iconLabel(Rectangle1, "dragPicBut", 157);
    // The title ends before the first of these that shows, wherever it is shown or hidden.
    for (QWidget *right : {static_cast<QWidget *>(recLed), static_cast<QWidget *>(mailBut)})
        right->installEventFilter(this);
    // Tab goes along the title strip (close, contact), then to the status strip.
    setTabOrder(mailBut, rateMenu);
    // The window draws its own frame; a screen reader is told it is a window, named by
    // its title, and what each of its strips' pictures is.
    AccessibleControls::setRole(this, QAccessible::Window);
    closeBut->setAccessibleName(tr("Window Menu"));
    rateMenu->setAccessibleName(tr("Update"));
    // Pressed by a screen reader as by the mouse: the menu opens after the press is answered.
    AccessibleControls::setRole(closeBut, QAccessible::Button);
    AccessibleControls::setRole(rateMenu, QAccessible::Button);
    AccessibleControls::setRole(mailBut, QAccessible::Button);
    gicon->setAccessibleName(tr("Resize"));
    recLed->setAccessibleName(tr("Recording"));
    mailBut->setAccessibleName(tr("Contact"));
    dragPicBut->setAccessibleName(tr("Drag Picture"));
    imagen->setAccessibleName(tr("Picture"));

    SetupMenu();
    setUpCommandMenus();

    m_statusHold.refreshSays([this, text = m_cycle.statusText()] { statusText->setText(text); });
    connect(&m_cycle, &RefreshCycle::statusChanged, this, [this](const QString &text) {
        m_statusHold.refreshSays([this, text] { statusText->setText(text); });
    });
    connect(&m_cycle, &RefreshCycle::pictureReady, this, [this](const QImage &picture) {
        const Utilidades::PictureSource &source = m_cycle.shownSource();
        imagen->SetPicture(picture, source);
        // A movie takes whole pictures.
        appendFrame(recording && !source.isNull() ? source.read(QSize()) : picture);
    });
    // A picture far larger than the window is read at the window's size; a recording
    // window takes them whole.
    m_cycle.setPictureBound([this] { return recording ? QSize() : imagen->pictureBound(); });
    m_paintTimer = new QTimer(this);
    m_paintTimer->setObjectName(QStringLiteral("paintTimer"));
    m_paintTimer->setSingleShot(true);
    m_paintTimer->setTimerType(Qt::PreciseTimer);
    connect(m_paintTimer, &QTimer::timeout, this, &TearOffWinBase::paintInTurn);
    recLedTimer = new QTimer(this);
    recLedTimer->setObjectName(QStringLiteral("recLedTimer"));
    recLedTimer->setInterval(1000);
    connect(recLedTimer, &QTimer::timeout, this, &TearOffWinBase::recLedTimer_Action);
    connect(&m_cycle, &RefreshCycle::rateApplied, this, [this] { SetupRateMenu(); });
    // A hidden window fetches only while it records.
    m_cycle.setMayFetch([this] { return isVisible() || recording; });
    m_cycle.setCredentialsPrompt([this](const QString &message, const QString &current) -> std::optional<QString> {
        winPassword prompt(this);
        const QString answer = prompt.AskPassword(message, current);
        if (!prompt.okPressed())
            return std::nullopt;
        return answer;
    });
    m_cycle.setLoginFailedQuestion([this](const QString &message) {
        Alerta alert(this);
        alert.setWindowTitle(tr("Authentication Failed"));
        return alert.showQuestion(Alerta::Caution, message, tr("&Retry"), tr("Cancel"), QString()) == 1;
    });
    layOut();
    setUpMouse();
    ContextMenuKey::install();
}

TearOffWinBase::~TearOffWinBase()
{
    m_cycle.Stop();
    if (PacingQueue *paints = PacingQueue::paints())
        paints->drop(this);
    // Either list may still hold the window when it goes without its close.
    if (App *app = App::instance()) {
        app->CamWins.removeAll(this);
        app->FCamWins.removeAll(this);
    }
}

void TearOffWinBase::layOut()
{
    const int w = width();
    const int h = height();
    Rectangle1->setGeometry(-1, -1, w + 2, kStripHeight + 1);
    Rectangle2->setGeometry(0, h - kStripHeight, w + 2, kStripHeight + 1);
    imagen->setGeometry(0, kStripHeight, w, h - 2 * kStripHeight);
    closeBut->setGeometry(4, 3, 11, 11);
    // Rectangle1 starts one pixel left of and above the window.
    recLed->setGeometry((m_ledAtEdge ? w - 28 : w - 47) + 1, 6, 7, 7);
    mailBut->setGeometry(w - 37 + 1, 4, 14, 12);
    dragPicBut->setGeometry(w - 18 + 1, 1, 16, 14);
    // The title takes the strip up to the first picture at its right, with a little air.
    int titleEnd = dragPicBut->x();
    for (const QWidget *right : {static_cast<QWidget *>(recLed), static_cast<QWidget *>(mailBut)}) {
        if (!right->isHidden())
            titleEnd = std::min(titleEnd, right->x());
    }
    constexpr int kTitleLeft = 22;
    titleText->setGeometry(kTitleLeft, -1, std::max(0, titleEnd - 3 - kTitleLeft), 18);
    rateMenu->setGeometry(-1, 0, 24, 17);
    statusText->setGeometry(26, 1, std::max(0, w - 46), 15);
    gicon->setGeometry(w - 15, 0, 16, 16);
}

QString TearOffWinBase::title() const
{
    return titleText->text();
}

QString TearOffWinBase::statusLine() const
{
    return statusText->text();
}

QImage TearOffWinBase::picture() const
{
    return imagen->GetPicture();
}

void TearOffWinBase::setPicture(const QImage &picture)
{
    imagen->SetPicture(picture);
}

void TearOffWinBase::applyBackColor(bool enabled, const QColor &color)
{
    imagen->SetBackColor(enabled, color);
}

void TearOffWinBase::ViewWebCam(const CWebCamPtr &cam, const QImage &pic, int rate, QSize pictureSize)
{
    camInfo = cam->wcInfo;
    camEmail = cam->wcEmail;
    camICQ = cam->wcICQ;
    m_cycle.setCamPass(cam->wcPass);
    camReferer = cam->wcReferer.isEmpty() ? cam->wcURL : cam->wcReferer;
    camTransparency = 100;
    camRmveTrans = true;
    m_cycle.setAdjustments(0, 0);
    m_cycle.Init(camReferer);
    ViewCam(cam->wcName, cam->wcURL, pic, rate, pictureSize.isEmpty() ? pic.size() : pictureSize);
}

void TearOffWinBase::ViewCam(const QString &name, const QString &address, const QImage &pic, int rate,
                             QSize pictureSize)
{
    m_cycle.setUrl(address);
    QString shown = name;
    if (shown.isEmpty())
        shown = CWebCam::withoutScheme(address).remove(u':');
    shown = TextCharacters::left(shown, kTitleLength);
    titleText->setText(shown);
    setWindowTitle(shown);
    m_cycle.setName(shown);
    if (!pic.isNull()) {
        imagen->SetPicture(pic);
        m_cycle.setLastUnadjusted(pic);
        // Half the picture's own size, also when the browser handed over a smaller copy.
        resize((pictureSize.width() + 1) / 2, (pictureSize.height() + 1) / 2 + 2 * kStripHeight);
    }
    show();
    noteBounds();
    SetupMenu();
    SetupMailMenu();
    if (App *app = App::instance()) {
        m_kind.floating ? app->AddCamFloatWin(this) : app->AddCamWin(this);
        m_registered = true;
    }
    m_cycle.ChangeRate(rate);
    CreateTearFile();
    // The download the rate started is abandoned for this one.
    m_cycle.GetURLImage(address);
}

bool TearOffWinBase::OpenTearFile(const QString &path)
{
    QString error;
    const std::optional<TearFile::Record> record = TearFile::read(path, &error);
    if (!record) {
        qWarning("Cannot read the tear file %s: %s", qUtf8Printable(path), qUtf8Printable(error));
        return false;
    }
    // An address of blanks alone would be fetched as "http:///" with not a word: refused
    // as the browser refuses such a link file. The file stays as it is.
    if (Utilidades::isBlank(record->url)) {
        qWarning("The tear file %s has no address", qUtf8Printable(path));
        // Told at every start until the file is mended or removed: named, with its folder.
        const QFileInfo file(path);
        Alerta alert;
        alert.setWindowTitle(record->title.trimmed().isEmpty() ? tr("Torn Off WebCams") : record->title);
        alert.showStop(Utilidades::AddressRefusal(record->url) + QLatin1String("\n\n")
                       + tr("The torn off webcam of the file \"%1\" in the folder \"%2\" is not opened; the file "
                            "is left as it is.")
                             .arg(Runtime::NativeName::shown(file.fileName()),
                                  QDir::toNativeSeparators(Runtime::NativeName::shown(file.path()))));
        return false;
    }
    m_tearFile = path;
    titleText->setText(record->title);
    setWindowTitle(record->title);
    m_cycle.setName(record->title);
    m_cycle.setUrl(record->url);
    m_cycle.setCamPass(record->camPass);
    // Brought within reach before it shows, hidden or not; the file keeps the stored place.
    setGeometry(Utilidades::placeOnScreen(record->bounds, minimumSize()));
    camInfo = record->camInfo;
    camEmail = record->camEmail;
    camICQ = record->camICQ;
    camReferer = record->camReferer;
    camTransparency = record->camTransparency;
    camRmveTrans = record->camRmveTrans;
    m_cycle.setAdjustments(record->camBrightness, record->camContrast);
    m_cycle.setShowLastModif(record->showLastModif);
    Utilidades::SetRBWindowAlpha(this, camTransparency / 100.0);
    m_cycle.Init(camReferer.isEmpty() ? record->url : camReferer);
    SetupMenu();
    SetupMailMenu();
    if (record->visible)
        show();
    noteBounds();
    if (App *app = App::instance()) {
        m_kind.floating ? app->AddCamFloatWin(this) : app->AddCamWin(this);
        m_registered = true;
    }
    m_cycle.ChangeRate(record->rate);
    if (!isVisible())
        m_cycle.Suspend();
    return true;
}

bool TearOffWinBase::CreateTearFile()
{
    App *app = App::instance();
    if (!app || app->TearOffWebCams.isEmpty())
        return false;
    const QString path = TearFile::pathFor(app->TearOffWebCams, title(), m_tearFile);
    TearFile::Record record;
    record.title = title();
    record.url = m_cycle.url();
    record.rate = m_cycle.currRate();
    record.camPass = m_cycle.camPass();
    record.bounds = geometry();
    record.visible = isVisible();
    record.floating = m_kind.floating;
    record.showLastModif = m_cycle.showLastModif();
    record.camInfo = camInfo;
    record.camEmail = camEmail;
    record.camICQ = camICQ;
    record.camReferer = camReferer;
    record.camTransparency = camTransparency;
    record.camRmveTrans = camRmveTrans;
    record.camBrightness = m_cycle.camBrightness();
    record.camContrast = m_cycle.camContrast();
    QString error;
    if (!TearFile::write(path, record, &error)) {
        tellWriteFailure(path, error);
        return false;
    }
    // A renamed window's old file goes once the new one is there.
    if (!m_tearFile.isEmpty() && m_tearFile != path)
        Runtime::NativeName::remove(m_tearFile);
    m_tearFile = path;
    changed = false;
    noteBounds();
    return true;
}

void TearOffWinBase::tellWriteFailure(const QString &path, const QString &error)
{
    qWarning("Cannot write the tear file %s: %s", qUtf8Printable(path), qUtf8Printable(error));
    // Told once a run: at quit every window would tell it again.
    App *app = App::instance();
    if (!app || app->tearWriteFailureTold)
        return;
    app->tearWriteFailureTold = true;
    Alerta alert(this);
    alert.setWindowTitle(tr("Torn Off WebCams"));
    alert.showStop(tr("The torn off webcams could not be saved in the folder \"%1\", they will not come back at "
                      "the next launch: %2")
                       .arg(QDir::toNativeSeparators(Runtime::NativeName::shown(QFileInfo(path).path())), error));
}

void TearOffWinBase::DestroyTearFile()
{
    if (m_tearFile.isEmpty())
        return;
    Runtime::NativeName::remove(m_tearFile);
    m_tearFile.clear();
}

void TearOffWinBase::closeWindow()
{
    m_closing = true;
    close();
}

void TearOffWinBase::closeEvent(QCloseEvent *event)
{
    if (!m_closing) {
        // The window system's close: the window hides, as Close Window does. Not inside
        // this event: Qt counts the window as closing until it returns, so a quit that came
        // during the hiding's zoom could not close it, and its file would not be written.
        event->ignore();
        QMetaObject::invokeMethod(this, &TearOffWinBase::HideMe, Qt::QueuedConnection);
        return;
    }
    m_cycle.Stop();
    // Closing ends a recording: the movie is finished and stays playable.
    m_movie.reset();
    recording = false;
    if (App *app = App::instance()) {
        m_kind.floating ? app->RemoveCamFloatWin(this) : app->RemoveCamWin(this);
    }
    m_registered = false;
    if (!m_tearFile.isEmpty() && changed)
        CreateTearFile();
    event->accept();
}

void TearOffWinBase::HideMe()
{
    if (!isVisible())
        return;
    WindowChanged();
    QPointer<TearOffWinBase> self(this);
    Restore();
    if (!self)
        return;
    const QRect frame = geometry();
    hide();
    if (!recording)
        m_cycle.Suspend();
    Zoom::ZoomRects(frame, TearOffMotion::centreDot(frame), TearOffMotion::kZoomSteps,
                    TearOffMotion::Acceleration::SlowingDown);
}

void TearOffWinBase::ShowMe()
{
    // Shown means on screen: a minimized window chosen in the Windows menu or a state
    // comes back, and one hidden while minimized maps normal again.
    if (isVisible()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
        activateWindow();
        return;
    }
    WindowChanged();
    QPointer<TearOffWinBase> self(this);
    Zoom::ZoomRects(TearOffMotion::centreDot(geometry()), geometry(), TearOffMotion::kZoomSteps,
                    TearOffMotion::Acceleration::SpeedingUp);
    if (!self)
        return;
    show();
    // Only once shown: cleared on a hidden window, it maps bare, without its stays-on-top.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
    resize(std::max(width(), kMinimumSize), std::max(height(), kMinimumSize));
    if (!recording)
        m_cycle.GetURLImage(m_cycle.url());
}

void TearOffWinBase::noteBounds()
{
    m_notedBounds = geometry();
}

void TearOffWinBase::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (isVisible() && geometry() != m_notedBounds)
        WindowChanged();
}

bool TearOffWinBase::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        layOut();
    return QWidget::eventFilter(watched, event);
}

void TearOffWinBase::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
    if (isVisible() && geometry() != m_notedBounds)
        WindowChanged();
}

bool TearOffWinBase::event(QEvent *event)
{
    if (event->type() != QEvent::UpdateRequest)
        return QWidget::event(event);
    // A change is painted a little later, at most once a display frame: the status
    // texts of a quick download and its picture then come in one paint, not five.
    constexpr qint64 kFrameMs = 16;
    constexpr qint64 kSettleMs = 8;
    if (m_paintTimer->isActive())
        return true;
    const qint64 sinceLast = m_lastPaint.isValid() ? m_lastPaint.elapsed() : kFrameMs;
    m_paintTimer->start(int(std::max(kSettleMs, kFrameMs - sinceLast)));
    return true;
}

void TearOffWinBase::paintInTurn()
{
    const auto paint = [this] {
        m_lastPaint.start();
        QEvent request(QEvent::UpdateRequest);
        QWidget::event(&request);
    };
    // Many windows refreshed at once would paint back to back; each paints in its turn
    // instead, everything that changed meanwhile in one go.
    PacingQueue *paints = PacingQueue::paints();
    if (!paints)
        paint();
    else if (!paints->isWaiting(this))
        paints->run(this, paint);
}

void TearOffWinBase::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    const bool active = isActiveWindow();
    // The window itself takes the keys until Tab reaches a button: activated by a click,
    // no button is focused that the click did not reach.
    if (active && !focusWidget())
        setFocus(Qt::ActiveWindowFocusReason);
    QFont font = titleText->font();
    font.setUnderline(active);
    font.setBold(active);
    titleText->setFont(font);
    winActive = active;
    if (!m_kind.marksWindowMenu)
        return;
    gicon->setVisible(active);
    if (active) {
        if (App *app = App::instance())
            app->CheckWindowMenu(this);
    }
    Menu()->setText(QStringLiteral("FileClose"), active ? tr("Hide Window") : tr("Close Window"));
}

QMenu *TearOffWinBase::buttonMenu(QMenu *&menu, QToolButton *button, void (TearOffWinBase::*fill)())
{
    if (!menu) {
        menu = new QMenu(button);
        button->setMenu(menu);
        (this->*fill)();
    }
    return menu;
}

QMenu *TearOffWinBase::closeMenu()
{
    return buttonMenu(m_closeMenu, closeBut, &TearOffWinBase::fillCloseMenu);
}

void TearOffWinBase::SetupMenu()
{
    if (m_closeMenu)
        fillCloseMenu();
    closeBut->setDown(false);
    m_closeRow = RowSeparator1;
}

void TearOffWinBase::fillCloseMenu()
{
    m_closeMenu->clear();
    const QString rows[] = {
        tr("Hide"),
        tr("Close"),
        tr("Edit\u2026"),
        QString(),
        tr("Brightness/Contrast\u2026"),
        tr("Window Transparency\u2026"),
        QString(),
        m_cycle.showLastModif() ? tr("Hide Last Modified") : tr("Show Last Modified"),
        recording ? tr("Stop Recording") : tr("Start Recording\u2026"),
        tr("Set Desktop Webcam\u2026"),
        QString(),
        tr(m_kind.convertRowText),
    };
    for (int row = 0; row < int(std::size(rows)); ++row) {
        if (rows[row].isEmpty()) {
            m_closeMenu->addSeparator();
            continue;
        }
        QAction *action = m_closeMenu->addAction(rows[row]);
        action->setObjectName(QStringLiteral("closeRow%1").arg(row));
        connect(action, &QAction::triggered, this, [this, row] { CloseWindow(row); }, Qt::QueuedConnection);
    }
}

void TearOffWinBase::CloseWindow(int row)
{
    QPointer<TearOffWinBase> self(this);
    m_closeRow = row;
    switch (row) {
    case RowHide:
        HideMe();
        break;
    case RowClose:
        showCloseConfirmation();
        break;
    case RowEdit:
        EditMe();
        break;
    case RowBrightnessContrast:
        SetMyBrightnessContrast();
        break;
    case RowTransparency:
        SetMyTrasparency();
        break;
    case RowLastModified:
        switchLastModified();
        break;
    case RowRecording:
        SetRecording(!recording);
        break;
    case RowDesktop:
        SetDesktopWebcam();
        break;
    case RowConvert:
        if (App *app = App::instance())
            m_kind.floating ? app->ConvertToNormal(this) : app->ConvertToFloat(this);
        break;
    default:
        break;
    }
    // No command row stays current.
    if (self)
        m_closeRow = RowSeparator1;
}

void TearOffWinBase::showCloseConfirmation()
{
    QMessageBox question(QMessageBox::Warning, QString(), tr("Close Webcam"), QMessageBox::NoButton, this);
    question.setObjectName(QStringLiteral("CloseWebcamQuestion"));
    QString explanation = tr("Are you sure you want to permanently close this torn off webcam ?");
    if (recording)
        explanation += tr(" This webcam is being recorded, closing it will stop recording.");
    question.setInformativeText(explanation);
    QPushButton *closeButton = question.addButton(tr("C&lose"), QMessageBox::DestructiveRole);
    closeButton->setObjectName(QStringLiteral("Close"));
    QPushButton *cancel = question.addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("Cancel"));
    question.setDefaultButton(cancel);
    question.setEscapeButton(cancel);
    QPointer<TearOffWinBase> self(this);
    Runtime::DialogSeam::showModal(question);
    if (!self || question.clickedButton() != closeButton)
        return;
    DestroyTearFile();
    closeWindow();
}

void TearOffWinBase::switchLastModified()
{
    m_cycle.setShowLastModif(!m_cycle.showLastModif());
    // The floating kind shows or empties its status line only once a download came in.
    if (!m_kind.floating || m_cycle.conexion().fileDone()) {
        m_cycle.clearStatus();
        if (m_cycle.showLastModif())
            m_cycle.ShowModificationDate();
    }
    WindowChanged();
    SetupMenu();
}

QMenu *TearOffWinBase::ratePopup()
{
    return buttonMenu(m_rateMenu, rateMenu, &TearOffWinBase::fillRateMenu);
}

void TearOffWinBase::SetupRateMenu()
{
    if (m_rateMenu)
        fillRateMenu();
}

void TearOffWinBase::fillRateMenu()
{
    m_rateMenu->clear();
    for (int row = 0; row < int(std::size(kRateRows)); ++row) {
        if (QLatin1String(kRateRows[row]) == u"-") {
            m_rateMenu->addSeparator();
            continue;
        }
        QAction *action = m_rateMenu->addAction(tr(kRateRows[row]));
        action->setObjectName(QStringLiteral("rateRow%1").arg(row));
        action->setCheckable(row != RefreshRate::kUpdateNow);
        action->setChecked(row == m_cycle.currRate());
        connect(action, &QAction::triggered, this, [this, row] { rateMenu_Action(row); }, Qt::QueuedConnection);
    }
}

void TearOffWinBase::rateMenu_Action(int row)
{
    WindowChanged();
    m_cycle.ChangeRate(row);
}

void TearOffWinBase::EnableMenuItems()
{
    MenuBar *bar = Menu();
    if (MenuItem *item = bar->item(QStringLiteral("FileClose")))
        item->setEnabled(true);
    if (m_kind.marksWindowMenu)
        bar->setText(QStringLiteral("FileClose"), tr("Hide Window"));
    const bool shown = !imagen->currPicture().isNull();
    for (const char *name : {"EditCopy", "FilePrint", "FileExport"}) {
        if (MenuItem *item = bar->item(QLatin1String(name)))
            item->setEnabled(shown);
    }
}

bool TearOffWinBase::MenuAction(const QString &name, int index)
{
    Q_UNUSED(index)
    if (name == u"FileClose") {
        HideMe();
        return true;
    }
    if (name == u"EditCopy") {
        pictureCommand(App::PictureCommand::Copy);
        return true;
    }
    if (name == u"FileExport") {
        pictureCommand(App::PictureCommand::Export);
        return true;
    }
    if (name == u"FilePrint") {
        pictureCommand(App::PictureCommand::Print);
        return true;
    }
    return false;
}
