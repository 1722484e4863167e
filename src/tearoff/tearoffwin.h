#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include "app/tornoffwindow.h"
#include "shared/cwebcam.h"

class QLabel;

// The normal torn-off webcam window, as far as the application shell and the browser
// reach it today: the application object lists the open ones, the preferences dialog
// hands them a new background, and the browser tears a webcam off into one, which
// shows the picture it was handed. The torn-off windows' own change builds the rest:
// the refresh cycle, the tear file and the tools.
class TearOffWin : public QWidget, public TornOffWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TearOffWin)

public:
    explicit TearOffWin(QWidget *parent = nullptr);
    ~TearOffWin() override;

    // Takes the webcam and its latest picture, titles the window after the webcam,
    // shows it sized to the picture and registers it with the application object.
    // cam must not be null.
    void ViewWebCam(const CWebCamPtr &cam, const QPixmap &pic);
    CWebCamPtr webCam() const { return m_cam; }
    QPixmap picture() const;

    void ShowMe() override;
    void HideMe() override;
    bool isShown() const override { return isVisible(); }

    void applyBackColor(bool enabled, const QColor &color) override;
    bool backColorEnabled() const { return m_backColorEnabled; }
    QColor backColor() const { return m_backColor; }

private:
    CWebCamPtr m_cam;
    QLabel *m_imagen = nullptr;
    bool m_backColorEnabled = false;
    QColor m_backColor = Qt::white;
};
