#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include "shared/cwebcam.h"

class QColor;

// What the application shell and the browser ask of a torn-off webcam window: the
// application object lists the open ones (App::CamWins, App::FCamWins), its Windows
// menu shows and marks them, reopens them at launch, turns one kind into the other,
// moves and closes them all; the preferences dialog hands them a new background; the
// window states hide and show them; the browser tears a webcam off into a new one.
// The windows themselves live in src/tearoff and are made through AppParts.
class TornOffWindow
{
public:
    virtual ~TornOffWindow() = default;

    // Shows a hidden window; brings a shown one to the front.
    virtual void ShowMe() = 0;
    virtual void HideMe() = 0;
    // Whether the window is on screen (its menu entry is marked so).
    virtual bool isShown() const = 0;
    // Whether the window is recording a movie: quitting would stop it.
    virtual bool isRecording() const { return false; }
    // Takes over the running recording of the window it replaces (a conversion between
    // the normal and the floating kind): the movie goes on in the same file.
    virtual void takeRecordingFrom(TornOffWindow &other) { Q_UNUSED(other) }

    // The background of the picture view, the chosen colour or none.
    virtual void applyBackColor(bool enabled, const QColor &color) = 0;

    // The webcam's name as the title strip and the Windows menu show it.
    virtual QString title() const = 0;
    // The address of the webcam's picture; the window states find windows by it.
    virtual QString url() const = 0;
    // Left, top, width and height of the content area on the screen.
    virtual QRect bounds() const = 0;
    virtual void setBounds(const QRect &bounds) = 0;
    // The window's tear file, empty before the first write and after a permanent close.
    virtual QString tearFile() const = 0;
    // The floating kind stays above other windows; the normal kind is a document window.
    virtual bool isFloating() const = 0;
    // The picture on show, and one handed over from another window.
    virtual QImage picture() const = 0;
    virtual void setPicture(const QImage &picture) = 0;
    // The picture on show as it came, before the window's brightness and contrast, and
    // the same handed over from another window, so that they are not applied twice.
    virtual QImage unadjustedPicture() const { return picture(); }
    virtual void setUnadjustedPicture(const QImage &picture) { Q_UNUSED(picture) }

    // Opens a new window on a webcam torn off from the browser, with the picture the
    // browser shows and the browser's rate row: shown, registered, its tear file
    // written, its first download started. The window is sized for the picture at
    // pictureSize, its own size, when the browser shows a smaller copy of it.
    virtual void ViewWebCam(const CWebCamPtr &cam, const QImage &pic, int rate, QSize pictureSize = {}) = 0;
    // Makes a new, hidden window the one the tear file describes, registers it and
    // starts its refresh. False when the file cannot be read, or holds no address (the
    // user is told, as for a link file); the window is then left unregistered for the
    // caller to close.
    virtual bool OpenTearFile(const QString &path) = 0;
    // Writes the tear file now; false when it could not be written (the user is told).
    virtual bool CreateTearFile() = 0;
    // Closes the window for good: its download and timers stop, it leaves the registry,
    // writes its tear file when it changed since the last write, and is deleted.
    virtual void closeWindow() = 0;
};
