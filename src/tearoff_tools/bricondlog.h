#pragma once

#include <QImage>

#include "tearoff_tools/toolsheet.h"

class CPictScroller;
class QLabel;
class QSlider;
class TearToolWindow;

// The sheet that chooses a torn-off window's brightness and contrast, with a live
// preview made from the window's last picture as it arrived, before any adjustment.
class BriConDlog final : public ToolSheet
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BriConDlog)

public:
    explicit BriConDlog(QWidget *window);

    // Previews the window's unadjusted picture with bri and con, runs the sheet and
    // sets bri and con to the sliders' values (after Cancel too). True when the user
    // confirmed with OK.
    bool SetBriCon(TearToolWindow &w, int &bri, int &con);

    // Makes the preview again from the source: brightness first, then contrast.
    void FixValues();

    bool okPressed() const { return m_okPressed; }
    const QImage &origPic() const { return m_origPic; }
    // The picture the preview shows, and how many times it has been made.
    QImage previewPicture() const;
    int previewsMade() const { return m_previewsMade; }

private:
    void briSlider_ValueChanged(int value);
    void conSlider_ValueChanged(int value);
    void ResetButton_Action();
    void subBut_Action();
    void canBut_Action();

    bool m_okPressed = false;
    int m_previewsMade = 0;
    QImage m_origPic;
    CPictScroller *m_preview;
    QSlider *m_briSlider;
    QLabel *m_briText;
    QSlider *m_conSlider;
    QLabel *m_conText;
};
