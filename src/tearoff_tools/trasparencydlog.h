#pragma once

#include "tearoff_tools/toolsheet.h"

class QCheckBox;
class QLabel;
class QSlider;
class TearToolWindow;

// The sheet that sets a torn-off window's opacity, live while the slider moves, and
// whether the window turns opaque while the mouse is over it. It has only OK, and
// Escape ends it as OK does: what the slider shows when the sheet ends is what the
// window keeps.
class TrasparencyDlog final : public ToolSheet
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrasparencyDlog)

public:
    static constexpr int kMinOpacity = 10;
    static constexpr int kMaxOpacity = 100;

    explicit TrasparencyDlog(QWidget *window);

    // Shows the window's values, runs the sheet and writes both back into the window.
    // True when either differs from what the window had.
    bool SetTrasparency(TearToolWindow &w);

private:
    void TransSlider_ValueChanged(int value);
    void PushButton1_Action();

    TearToolWindow *m_theWindow = nullptr;
    QSlider *m_transSlider;
    QLabel *m_percText;
    QCheckBox *m_removeCheck;
};
