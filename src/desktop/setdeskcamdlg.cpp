/*
 * A modal dialog that picks a monitor and a placement for a new desktop webcam and hands them,
 * with the preview picture, address and rate, to DeskCams::SetupNewDeskCam. SetupDlg takes the
 * single instance, fills it, runs it modally and deletes it, so every use starts again from the
 * constructor's defaults. The monitor and position buttons keep lastMonitor (counted from 1) and
 * lastPosition (from 0) in step with the pressed button, and OK reads them only after the dialog
 * has run.
 */
#include "desktop/setdeskcamdlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include "controls/controlresources.h"
#include "controls/cpictscroller.h"
#include "controls/gradientcanvas.h"
#include "desktop/deskcamcontrols.h"
#include "desktop/deskcamrules.h"
#include "desktop/deskcams.h"
#include "runtime/dialogseam.h"

namespace {

// A QPointer turns null once the dialog is deleted, so instance() then builds a fresh one.
QPointer<SetDeskCamDlg> g_dialog;

constexpr int kWidth = 265;
constexpr int kHeight = 433;
constexpr int kHeaderIcon = 143;

} // namespace

SetDeskCamDlg *SetDeskCamDlg::instance()
{
    if (!g_dialog)
        g_dialog = new SetDeskCamDlg;
    return g_dialog;
}

SetDeskCamDlg::SetDeskCamDlg()
    : controls(new DeskCamControls(this))
{
    setObjectName(QStringLiteral("SetDeskCamDlg"));
    setWindowTitle(tr("Set Desktop Webcam"));
    setModal(true);
    setFixedSize(kWidth, kHeight);
    // Without a close button the dialog ends through OK, Cancel or QDialog's own Escape handling.
    setWindowFlag(Qt::WindowCloseButtonHint, false);

    auto *band = new GradientCanvas(this);
    band->setObjectName(QStringLiteral("CPattern1"));
    // One pixel outside the top, left and right edges, so no edge of the band shows.
    band->setGeometry(-1, -1, kWidth + 2, 27);
    auto *icono = new QLabel(band);
    icono->setObjectName(QStringLiteral("icono"));
    icono->setGeometry(8, 6, 16, 16);
    icono->setAccessibleName(tr("Desktop WebCam")); // as the title beside it
    const QImage icon = ControlResources::colorIcon(kHeaderIcon);
    // The coloured resource icon when there is one; otherwise the theme's wallpaper icon, falling
    // back to the style's desktop icon, at 16 by 16.
    icono->setPixmap(icon.isNull() ? QIcon::fromTheme(QStringLiteral("preferences-desktop-wallpaper"),
                                                      QApplication::style()->standardIcon(QStyle::SP_DesktopIcon))
                                         .pixmap(16, 16)
                                   : QPixmap::fromImage(icon));
    auto *titleText = new QLabel(tr("Desktop WebCam"), band);
    titleText->setObjectName(QStringLiteral("titleText"));
    titleText->setGeometry(30, 4, kWidth - 40, 20);
    QFont titleFont = titleText->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(15);
    titleText->setFont(titleFont);
    auto *separator = new QFrame(this);
    separator->setObjectName(QStringLiteral("Separator1"));
    separator->setFrameShape(QFrame::HLine);
    separator->setGeometry(0, 26, kWidth, 2);

    // The three groups stack below the separator, each 10 pixels in from both sides.
    controls->makeMonitorGroup(this, QRect(10, 34, kWidth - 20, 58));
    controls->makePositionGroup(this, QRect(10, 104, kWidth - 20, 86));
    controls->makePictureGroup(this, QRect(10, 198, kWidth - 20, 190), tr("Current Webcam Picture"));

    PushButton2 = new QPushButton(tr("Cancel"), this);
    PushButton2->setObjectName(QStringLiteral("PushButton2"));
    PushButton2->setGeometry(kWidth - 180, kHeight - 36, 80, 26);
    PushButton1 = new QPushButton(tr("OK"), this);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    PushButton1->setGeometry(kWidth - 90, kHeight - 36, 80, 26);
    // Enter presses OK.
    PushButton1->setDefault(true);

    connect(controls, &DeskCamControls::monitorClicked, this, &SetDeskCamDlg::monBut_Action);
    connect(controls, &DeskCamControls::positionClicked, this, &SetDeskCamDlg::posBut_Action);
    connect(controls, &DeskCamControls::autoPosClicked, this, &SetDeskCamDlg::autoPos_Action);
    connect(PushButton1, &QPushButton::clicked, this, &SetDeskCamDlg::PushButton1_Action);
    connect(PushButton2, &QPushButton::clicked, this, &SetDeskCamDlg::PushButton2_Action);

    // The opening state of every use: monitor "1", "Tile", automatic placement.
    lastMonitor = 1;
    lastPosition = 0;
    controls->pressMonitor(0);
    controls->pressPosition(0);
    controls->autoPos->setChecked(true);
    controls->enablePositions();
}

void SetDeskCamDlg::SetupDlg(const QImage &pic, const QString &url, int rate, QWidget *parent)
{
    // If the dialog is destroyed while it runs, data() is null and the delete below does nothing.
    QPointer<SetDeskCamDlg> dialog = instance();
    // Passing the current flags keeps it a dialog window instead of a child widget inside the
    // parent.
    if (parent)
        dialog->setParent(parent, dialog->windowFlags());
    dialog->controls->preview->SetPicture(pic);
    dialog->url = url;
    // A rate with no row in the menu shows the first row.
    dialog->controls->rateMenu->setCurrentIndex(DeskCamRules::isRate(rate) ? rate : 0);
    Runtime::DialogSeam::showModal(*dialog);
    delete dialog.data();
}

void SetDeskCamDlg::monBut_Action(int index)
{
    // index counts from 0 and lastMonitor from 1, so pressing button 0 while lastMonitor is 1
    // changes nothing.
    if (index == lastMonitor - 1)
        return;
    lastMonitor = index + 1;
    controls->pressMonitor(index);
}

void SetDeskCamDlg::posBut_Action(int index)
{
    if (index == lastPosition)
        return;
    lastPosition = index;
    controls->pressPosition(index);
}

void SetDeskCamDlg::autoPos_Action()
{
    controls->enablePositions();
}

void SetDeskCamDlg::PushButton1_Action()
{
    // Automatic placement goes on as position -1, whichever position button is down.
    if (controls->autoPos->isChecked())
        lastPosition = -1;
    // Back to counting from 0: the second monitor button leaves lastMonitor 2 and passes monitor
    // 1.
    const int monitor = lastMonitor - 1;
    const QImage pic = controls->preview->currPicture();
    const int rate = controls->rateMenu->currentIndex();
    // Closed first: a message about the settings file then stands alone.
    accept();
    DeskCams::SetupNewDeskCam(monitor, lastPosition, pic, url, rate);
}

void SetDeskCamDlg::PushButton2_Action()
{
    reject();
}
