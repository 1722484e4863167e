#pragma once

#include <QPixmap>
#include <QWidget>

#include "shared/cwebcam.h"

class QLabel;

// A webcam torn off the browser into a window of its own. For now it shows the
// picture it was handed, titled after the webcam; the torn-off window change gives it
// its own refresh cycle, its tear file and its tools.
class TearOffWin final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TearOffWin)

public:
    TearOffWin();
    ~TearOffWin() override;

    // Takes the webcam and its latest picture and shows the window sized to the
    // picture. cam must not be null.
    void ViewWebCam(const CWebCamPtr &cam, const QPixmap &pic);

    CWebCamPtr webCam() const { return m_cam; }
    QPixmap picture() const;

private:
    CWebCamPtr m_cam;
    QLabel *m_imagen;
};
