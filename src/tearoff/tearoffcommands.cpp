// The torn-off window's commands that reach other parts of the program: the tool
// dialogs of its close-button menu (edit, brightness and contrast, transparency, the
// desktop webcam), the contact button's menu and the picture's own menu.

#include <functional>

#include <QContextMenuEvent>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>

#include "app/app.h"
#include "app/contactcommand.h"
#include "controls/cpictscroller.h"
#include "desktop/deskcamrules.h"
#include "desktop/setdeskcamdlg.h"
#include "runtime/dialogseam.h"
#include "shared/refreshrate.h"
#include "tearoff/tearoffwinbase.h"
#include "tearoff_tools/teartools.h"

namespace {

// The contact button opens its menu at once: where the mouse presses it, or, from Space
// with the focus on it, below it.
class ContactPress final : public QObject
{
public:
    ContactPress(QWidget *button, std::function<void(const QPoint &)> open)
        : QObject(button), m_button(button), m_open(std::move(open))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto *mouse = static_cast<const QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton) {
                m_open(mouse->globalPosition().toPoint());
                return true;
            }
        } else if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<const QKeyEvent *>(event);
            if ((key->key() == Qt::Key_Space || key->key() == Qt::Key_Select) && !key->isAutoRepeat()
                && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                m_open(m_button->mapToGlobal(QPoint(0, m_button->height())));
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *m_button;
    std::function<void(const QPoint &)> m_open;
};

} // namespace

void TearOffWinBase::setUpCommandMenus()
{
    mailBut->installEventFilter(new ContactPress(mailBut, [this](const QPoint &at) {
        if (mailMenu)
            mailMenu->popup(at);
    }));
    mailBut->setCursor(Qt::PointingHandCursor);
    connect(imagen, &CPictScroller::DoContextualClick, this, &TearOffWinBase::imagen_DoContextualClick);
    connect(imagen, &CPictScroller::largerPictureRefused, this,
            [this] { refuse(App::pictureTooLargeText(App::PictureCommand::Enlarge)); });
}

void TearOffWinBase::setToolTitle(const QString &title)
{
    titleText->setText(title);
    setWindowTitle(title);
    m_cycle.setName(title);
}

TearToolFields TearOffWinBase::toolFields() const
{
    TearToolFields fields;
    fields.url = m_cycle.url();
    fields.currRate = m_editedRate.value_or(m_cycle.currRate());
    fields.camPass = m_cycle.camPass();
    fields.camInfo = camInfo;
    fields.camEmail = camEmail;
    fields.camICQ = camICQ;
    fields.camReferer = camReferer;
    fields.camTransparency = camTransparency;
    fields.camRmveTrans = camRmveTrans;
    fields.camBrightness = m_cycle.camBrightness();
    fields.camContrast = m_cycle.camContrast();
    return fields;
}

void TearOffWinBase::setToolFields(const TearToolFields &fields)
{
    m_cycle.setUrl(fields.url);
    // A new rate is applied by the command once the dialog is done with the window.
    if (fields.currRate != m_cycle.currRate())
        m_editedRate = fields.currRate;
    else
        m_editedRate.reset();
    m_cycle.setCamPass(fields.camPass);
    camInfo = fields.camInfo;
    camEmail = fields.camEmail;
    camICQ = fields.camICQ;
    camReferer = fields.camReferer;
    camTransparency = fields.camTransparency;
    camRmveTrans = fields.camRmveTrans;
    m_cycle.setAdjustments(fields.camBrightness, fields.camContrast);
}

QImage TearOffWinBase::toolUnadjustedPicture() const
{
    const QImage unadjusted = m_cycle.lastUnadjusted();
    return unadjusted.isNull() ? picture() : unadjusted;
}

void TearOffWinBase::EditMe()
{
    QPointer<TearOffWinBase> self(this);
    const TearTools::EditOutcome outcome = TearTools::edit(*this, m_kind.floating);
    if (!self)
        return;
    const std::optional<int> rate = std::exchange(m_editedRate, std::nullopt);
    if (!outcome.confirmed)
        return;
    // The edit takes effect at once: a new address, login or referer is tried now, and
    // so is a login the user had given up, which nothing else would ask for again.
    const bool fetchAgain =
        outcome.urlChanged || outcome.loginChanged || outcome.refererChanged || m_cycle.loginGivenUp();
    // What the dialog wrote reaches the tear file when the window next writes it.
    WindowChanged();
    if (outcome.renamed) {
        if (App *app = App::instance())
            m_kind.floating ? app->SetupFCamsMenu() : app->SetupCamsMenu();
    }
    if (outcome.contactChanged)
        SetupMailMenu();
    if (outcome.rateChanged && rate)
        ChangeRate(*rate);
    if (outcome.refererChanged)
        m_cycle.Init(camReferer.isEmpty() ? m_cycle.url() : camReferer);
    if (fetchAgain)
        GetURLImage(m_cycle.url());
}

void TearOffWinBase::SetMyTrasparency()
{
    QPointer<TearOffWinBase> self(this);
    if (TearTools::setTransparency(*this) && self)
        WindowChanged();
}

void TearOffWinBase::SetMyBrightnessContrast()
{
    QPointer<TearOffWinBase> self(this);
    if (!TearTools::setBrightnessContrast(*this) || !self)
        return;
    WindowChanged();
    // The new values show at once, also in a stopped window: applied to the picture
    // as it came, never on top of the old adjustment, and the larger view makes it
    // again with them.
    if (const QImage shown = m_cycle.heldAdjusted(toolUnadjustedPicture()); !shown.isNull())
        imagen->SetPicture(shown, m_cycle.shownSource());
    // A fresh start, so that the next answer is never taken as unchanged.
    m_cycle.Init(camReferer.isEmpty() ? m_cycle.url() : camReferer);
    m_cycle.GetURLImage(m_cycle.url());
}

int TearOffWinBase::desktopRateFor(int rate)
{
    if (DeskCamRules::periodMs(rate))
        return rate;
    if (rate == RefreshRate::kImmediately)
        return 0;
    return DeskCamRules::kStoppedRate;
}

void TearOffWinBase::SetDesktopWebcam()
{
    SetDeskCamDlg::SetupDlg(picture(), DeskCamRules::keptAddress(m_cycle.url(), m_cycle.camPass()),
                            desktopRateFor(m_cycle.currRate()), this);
}

void TearOffWinBase::SetupMailMenu()
{
    m_mailRows = ContactMenu::entries(camEmail, camICQ);
    if (m_mailRows.isEmpty()) {
        mailBut->hide();
        return;
    }
    if (!mailMenu) {
        mailMenu = new QMenu(this);
        mailMenu->setObjectName(QStringLiteral("mailMenu"));
    }
    mailMenu->clear();
    for (const ContactMenu::Row &row : std::as_const(m_mailRows)) {
        QAction *action = mailMenu->addAction(row.text);
        // The row keeps its value: what is done never depends on the text read back.
        connect(action, &QAction::triggered, this, [this, row] { mailMenu_Action(row); }, Qt::QueuedConnection);
    }
    mailBut->show();
}

void TearOffWinBase::mailMenu_Action(const ContactMenu::Row &row)
{
    ContactCommand::run(ContactMenu::choose(row), this);
}

void TearOffWinBase::imagen_DoContextualClick()
{
    openContextMenu(QCursor::pos());
}

void TearOffWinBase::contextMenuEvent(QContextMenuEvent *event)
{
    // The secondary button asks the picture alone; the Menu key and Shift+F10 ask the
    // window, wherever its focus is.
    if (event->reason() == QContextMenuEvent::Mouse) {
        QWidget::contextMenuEvent(event);
        return;
    }
    event->accept();
    openContextMenu(event->globalPos());
}

void TearOffWinBase::openContextMenu(const QPoint &at)
{
    if (imagen->currPicture().isNull())
        return;
    if (!WinContextMenu) {
        WinContextMenu = new QMenu(this);
        WinContextMenu->setObjectName(QStringLiteral("WinContextMenu"));
        // After whatever chose the row has its answer: Export opens a modal chooser.
        connect(WinContextMenu, &QMenu::triggered, this, [this](QAction *row) {
            QMetaObject::invokeMethod(
                this, [this, text = row->text()] { WinContextMenu_Action(text); }, Qt::QueuedConnection);
        });
    }
    WinContextMenu->clear();
    WinContextMenu->addAction(tr("Copy Picture"));
    WinContextMenu->addAction(QStringLiteral("Export Picture\u2026"));
    WinContextMenu->popup(at);
}

void TearOffWinBase::WinContextMenu_Action(const QString &item)
{
    if (item == tr("Copy Picture"))
        pictureCommand(App::PictureCommand::Copy);
    else if (item == u"Export Picture\u2026")
        pictureCommand(App::PictureCommand::Export);
}

void TearOffWinBase::refuse(const QString &text)
{
    m_statusHold.refuse([this, text] { statusText->setText(text); });
}

void TearOffWinBase::pictureCommand(App::PictureCommand command)
{
    m_statusHold.commandStarts();
    // Handed on only while the view, and so the window, is there.
    const qint64 kept = App::pictureCommandStarts(command, imagen->pictureSize(), imagen->currPicture().format());
    imagen->withWholePicture(kept, [this, command](const QImage &whole) {
        if (whole.isNull()) {
            refuse(App::pictureTooLargeText(command));
            return;
        }
        App::runPictureCommand(command, whole, this, title());
    });
}
