#pragma once

#include <QWidget>

// A normal torn-off webcam window. Only what the menus need of it so far: the torn-off windows
// change fills in its webcam, refresh, tear file and recording.
class TearOffWin final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TearOffWin)

public:
    TearOffWin() = default;

    // Shows a hidden window; brings a shown one to the front.
    void ShowMe();
    void HideMe();
};
