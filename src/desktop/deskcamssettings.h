#pragma once

#include <array>

#include <QDialog>
#include <QList>
#include <QPointer>

class DeskCamControls;
class QGroupBox;
class QLabel;
class QPushButton;
class deskWindow;

// "Desktop Cams": the desktop webcams monitor by monitor. A change of rate or
// placement goes at once to the monitor's running window, and into its settings file
// when the window closes, so the next launch brings it back; "Remove" takes the webcam
// off the monitor for good. One at a time, modal, gone when it closes.
class DeskCamsSettings final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeskCamsSettings)

public:
    // The open window, or a new one.
    static DeskCamsSettings *instance();
    // Runs the window modally, over parent (the window it is opened from) when given,
    // then has the menus enabled anew.
    static void ShowModal(QWidget *parent = nullptr);

    // Fills the controls for a monitor counted from 1.
    void SetSettings(int monitor);
    void EnableControls(bool enable);
    void SetPosition(int index);
    void CollectCurrentInfo();
    void ChangePosition();

    int lastMonitor = 1;
    int lastPosition = 0;
    // Slot monitor + 1 holds that monitor's window; an empty slot, none.
    std::array<QPointer<deskWindow>, 11> currentCams;

    DeskCamControls *controls;
    QGroupBox *mSetGroup;
    QPushButton *removeBut;
    QLabel *noText;
    // What the downloads of the monitor's webcam fail with, until its next picture.
    QLabel *failText;
    QPushButton *PushButton1; // Done

    // Closing (Done or the close box) keeps the changed windows' settings.
    void done(int result) override;

private:
    DeskCamsSettings();

    deskWindow *shownCam() const;
    void showFailure();
    void monBut_Action(int index);
    void posBut_Action(int index);
    void autoPos_Action();
    void rateMenu_Change(int row);
    void removeBut_Action();
    void PushButton1_Action();

    // The windows whose rate or placement was changed here.
    QList<QPointer<deskWindow>> m_changed;
};
