#pragma once

#include <QImage>
#include <QString>

class QWidget;

// The values of a torn-off webcam window that its tool dialogs show and write back.
struct TearToolFields
{
    QString url;
    int currRate = 0; // refresh-rate index: 0-6 timed, 8 "Immediately", 10 "Stopped"
    QString camPass;  // user name, ":" and password; empty for none
    QString camInfo;
    QString camEmail;
    QString camICQ;
    QString camReferer;
    int camTransparency = 100; // opacity in percent, 100 opaque
    bool camRmveTrans = true;  // opaque while the mouse is over the window
    int camBrightness = 0;     // -100..100, 0 none
    int camContrast = 0;       // -100..100, 0 none

    bool operator==(const TearToolFields &) const = default;
};

// What the tool dialogs (edit, transparency, brightness and contrast) reach of a
// torn-off webcam window. The windows implement it; the dialogs never see more.
class TearToolWindow
{
public:
    virtual ~TearToolWindow() = default;

    // The window a sheet attaches to and whose opacity the transparency dialog sets.
    virtual QWidget *toolWidget() = 0;
    // The webcam's name, the text of the window's title strip.
    virtual QString toolTitle() const = 0;
    virtual void setToolTitle(const QString &title) = 0;
    // The window's tear file, an absolute path in "TearOff WebCams".
    virtual QString toolTearFile() const = 0;
    virtual void setToolTearFile(const QString &path) = 0;
    virtual TearToolFields toolFields() const = 0;
    virtual void setToolFields(const TearToolFields &fields) = 0;
    // The last picture the window received, before its brightness and contrast were
    // applied; null before the first one.
    virtual QImage toolUnadjustedPicture() const = 0;
};
