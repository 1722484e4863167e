#pragma once

#include <QDialog>
#include <QImage>
#include <QString>

class DeskCamControls;
class QPushButton;

// "Set Desktop Webcam": the user picks the monitor, the placement and the refresh
// rate for the picture on show; OK hands them with the picture and its address to
// DeskCams::SetupNewDeskCam. One at a time, modal, gone when it closes.
class SetDeskCamDlg final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SetDeskCamDlg)

public:
    // The open dialog, or a new one.
    static SetDeskCamDlg *instance();
    // Shows the picture, keeps the address, selects the rate row and runs the dialog
    // modally, over parent (the window it is opened from) when given; returns once it
    // has closed. Rows 0 to 6 and 8 ("Stopped") are taken as they are; a caller's other
    // values select row 0.
    static void SetupDlg(const QImage &pic, const QString &url, int rate, QWidget *parent = nullptr);

    int lastMonitor = 1;
    QString url;
    int lastPosition = 0;

    DeskCamControls *controls;
    QPushButton *PushButton1; // OK
    QPushButton *PushButton2; // Cancel

private:
    SetDeskCamDlg();

    void monBut_Action(int index);
    void posBut_Action(int index);
    void autoPos_Action();
    void PushButton1_Action();
    void PushButton2_Action();
};
