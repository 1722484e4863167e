/*
 * Runs the desktop cams settings window, one at a time and rebuilt for each showing. It collects
 * the open webcam windows by monitor and shows the settings of the monitor whose button is
 * pressed. Each position, rate or removal goes straight to that window. Windows whose position or
 * rate changed are listed, and they write their settings files only in done. Monitor numbers here
 * run from 1: one more than the button index and the windows' own monitor.
 */
#include "desktop/deskcamssettings.h"

#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

#include "app/app.h"
#include "app/menubar.h"
#include "controls/cpictscroller.h"
#include "desktop/deskcamcontrols.h"
#include "desktop/deskcamrules.h"
#include "desktop/deskwindow.h"
#include "runtime/dialogseam.h"

namespace {

// Becomes null when the window is deleted, so instance makes a new one next time.
QPointer<DeskCamsSettings> g_window;

constexpr int kWidth = 295;
constexpr int kHeight = 431;

} // namespace

DeskCamsSettings *DeskCamsSettings::instance()
{
    if (!g_window)
        g_window = new DeskCamsSettings;
    return g_window;
}

void DeskCamsSettings::ShowModal(QWidget *parent)
{
    QPointer<DeskCamsSettings> window = instance();
    // Passing the window's flags keeps it a top-level dialog; setParent alone would make it a
    // child widget.
    if (parent)
        window->setParent(parent, window->windowFlags());
    Runtime::DialogSeam::showModal(*window);
    // Deleted after each showing, so the next showing collects the webcam windows afresh.
    delete window.data();
    if (App::instance())
        Menu()->updateMenus();
}

DeskCamsSettings::DeskCamsSettings()
    : controls(new DeskCamControls(this))
{
    setObjectName(QStringLiteral("DeskCamsSettings"));
    setWindowTitle(tr("Desktop Cams"));
    setModal(true);
    setFixedSize(kWidth, kHeight);

    controls->makeMonitorGroup(this, QRect(10, 10, kWidth - 20, 58));
    mSetGroup = new QGroupBox(tr("Monitor 1 Settings"), this);
    mSetGroup->setObjectName(QStringLiteral("mSetGroup"));
    QFont bold = mSetGroup->font();
    bold.setBold(true);
    mSetGroup->setFont(bold);
    mSetGroup->setGeometry(10, 76, kWidth - 20, 310);
    removeBut = new QPushButton(tr("&Remove"), mSetGroup);
    removeBut->setObjectName(QStringLiteral("removeBut"));
    QFont plain = bold;
    plain.setBold(false);
    removeBut->setFont(plain);
    removeBut->setGeometry(kWidth - 20 - 90, 18, 80, 24);
    controls->makePositionGroup(mSetGroup, QRect(10, 58, kWidth - 40, 86));
    controls->makePictureGroup(mSetGroup, QRect(10, 152, kWidth - 40, 150), tr("Last Webcam Picture"));

    // Laid over the preview in the same group and shown in its place when the monitor has no
    // webcam.
    noText = new QLabel(controls->preview->parentWidget());
    noText->setObjectName(QStringLiteral("noText"));
    noText->setGeometry(controls->preview->geometry());
    QFont large = plain;
    large.setPixelSize(24);
    noText->setFont(large);
    noText->setAlignment(Qt::AlignCenter);
    noText->setWordWrap(true);
    noText->hide();

    // Beside Done, under the last picture it tells about.
    failText = new QLabel(this);
    failText->setObjectName(QStringLiteral("failText"));
    failText->setGeometry(10, kHeight - 42, kWidth - 110, 38);
    failText->setTextFormat(Qt::PlainText);
    failText->setWordWrap(true);
    failText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont small = plain;
    small.setPointSizeF(plain.pointSizeF() * 0.85);
    failText->setFont(small);
    QPalette red = failText->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    failText->setPalette(red);

    PushButton1 = new QPushButton(tr("Done"), this);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    PushButton1->setGeometry(kWidth - 90, kHeight - 36, 80, 26);
    PushButton1->setDefault(true);

    connect(controls, &DeskCamControls::monitorClicked, this, &DeskCamsSettings::monBut_Action);
    connect(controls, &DeskCamControls::positionClicked, this, &DeskCamsSettings::posBut_Action);
    connect(controls, &DeskCamControls::autoPosClicked, this, &DeskCamsSettings::autoPos_Action);
    connect(controls, &DeskCamControls::rateChosen, this, &DeskCamsSettings::rateMenu_Change);
    connect(removeBut, &QPushButton::clicked, this, &DeskCamsSettings::removeBut_Action);
    connect(PushButton1, &QPushButton::clicked, this, &DeskCamsSettings::PushButton1_Action);

    // Button index 0 is monitor 1, which lastMonitor and SetSettings use from here on.
    controls->pressMonitor(0);
    controls->pressPosition(0);
    controls->autoPos->setChecked(false);
    // Must run before SetSettings, which reads currentCams.
    CollectCurrentInfo();
    lastMonitor = 1;
    SetSettings(1);
}

deskWindow *DeskCamsSettings::shownCam() const
{
    // Indexed by lastMonitor directly, since currentCams is filled at each window's monitor + 1.
    return lastMonitor >= 0 && lastMonitor < int(currentCams.size()) ? currentCams.at(std::size_t(lastMonitor))
                                                                      : nullptr;
}

void DeskCamsSettings::CollectCurrentInfo()
{
    // Cleared first, so a window that has gone since the last collection leaves no entry.
    currentCams.fill(nullptr);
    if (App *app = App::instance()) {
        for (deskWindow *window : std::as_const(app->DeskCams)) {
            // Monitor 0 goes to slot 1; slot 0 is never filled, and a monitor beyond the array is
            // left out.
            const int slot = window ? window->monitor + 1 : 0;
            if (slot >= 1 && slot < int(currentCams.size()))
                currentCams[std::size_t(slot)] = window;
            // UniqueConnection keeps a second collection from connecting the same window twice.
            if (window)
                connect(window, &deskWindow::failureChanged, this, &DeskCamsSettings::showFailure,
                        Qt::UniqueConnection);
        }
    }
}

void DeskCamsSettings::showFailure()
{
    const deskWindow *window = shownCam();
    // Empty text when no webcam is shown, which clears any earlier failure.
    const QString text = window ? window->failureText() : QString();
    failText->setText(text);
    failText->setToolTip(text);
}

void DeskCamsSettings::SetSettings(int monitor)
{
    noText->setText(tr("No webcam assigned for monitor %1").arg(monitor));
    showFailure();
    deskWindow *window = monitor >= 0 && monitor < int(currentCams.size()) ? currentCams.at(std::size_t(monitor))
                                                                          : nullptr;
    if (!window) {
        EnableControls(false);
        noText->show();
        return;
    }
    noText->hide();
    controls->preview->SetPicture(window->monitorPic);
    // Filled from code: the window's own rate and mode are not sent back to it.
    const QSignalBlocker rateBlock(controls->rateMenu);
    const QSignalBlocker autoBlock(controls->autoPos);
    // The separator row 7 and unknown rows leave the menu where it was.
    if (DeskCamRules::isRate(window->rate))
        controls->rateMenu->setCurrentIndex(window->rate);
    const std::optional<int> position = DeskCamRules::positionForMode(window->mode);
    // -1 is auto: the box is checked and the position buttons keep their last press. An unknown
    // mode changes neither.
    if (position && *position < 0) {
        controls->autoPos->setChecked(true);
    } else if (position) {
        SetPosition(*position);
        controls->autoPos->setChecked(false);
    }
    // The enablePositions call inside reads the box state just set.
    EnableControls(true);
}

void DeskCamsSettings::EnableControls(bool enable)
{
    noText->setVisible(!enable);
    if (!enable)
        controls->preview->SetPicture(QImage());
    removeBut->setEnabled(enable);
    controls->autoPos->setEnabled(enable);
    controls->rateMenu->setEnabled(enable);
    controls->enablePositions();
}

void DeskCamsSettings::SetPosition(int index)
{
    lastPosition = index;
    controls->pressPosition(index);
}

void DeskCamsSettings::ChangePosition()
{
    deskWindow *window = shownCam();
    if (!window)
        return;
    // With the box checked the mode is auto, whichever button is pressed; otherwise it is the
    // pressed position's mode, so 1 gives cntr.
    window->ChangePosition(controls->autoPos->isChecked() ? QStringLiteral("auto")
                                                          : DeskCamRules::modeForPosition(lastPosition));
    // Listed once, to be kept in done.
    if (!m_changed.contains(window))
        m_changed.append(window);
}

void DeskCamsSettings::monBut_Action(int index)
{
    // A click on the monitor already shown changes nothing, such as index 2 while lastMonitor is
    // 3.
    if (index == lastMonitor - 1)
        return;
    lastMonitor = index + 1;
    controls->pressMonitor(index);
    mSetGroup->setTitle(tr("Monitor %1 Settings").arg(lastMonitor));
    SetSettings(lastMonitor);
}

void DeskCamsSettings::posBut_Action(int index)
{
    // Pressing the same position again sends no change to the window.
    if (index == lastPosition)
        return;
    lastPosition = index;
    controls->pressPosition(index);
    ChangePosition();
}

void DeskCamsSettings::autoPos_Action()
{
    controls->enablePositions();
    ChangePosition();
}

void DeskCamsSettings::rateMenu_Change(int row)
{
    if (deskWindow *window = shownCam()) {
        window->SetRate(row);
        if (!m_changed.contains(window))
            m_changed.append(window);
    }
}

void DeskCamsSettings::removeBut_Action()
{
    if (deskWindow *window = shownCam()) {
        window->Remove();
        // Cleared so that SetSettings shows the no-webcam text for this monitor.
        currentCams[std::size_t(lastMonitor)] = nullptr;
    }
    SetSettings(lastMonitor);
}

void DeskCamsSettings::PushButton1_Action()
{
    // accept goes through done, where the changes are kept.
    accept();
}

// std::exchange empties the list first, so a second done keeps nothing twice. A window deleted in
// the meantime is null in its QPointer and skipped.
void DeskCamsSettings::done(int result)
{
    // A choice that shows on the desktop and is gone at the next launch would be lost
    // without a word: what was changed here is kept as a new assignment is.
    for (const QPointer<deskWindow> &window : std::exchange(m_changed, {})) {
        if (window)
            window->KeepInfo();
    }
    QDialog::done(result);
}
