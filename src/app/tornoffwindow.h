#pragma once

class QColor;

// What the application shell asks of a torn-off webcam window: the application object
// lists the open ones (App::CamWins, App::FCamWins), its menu shows and marks them, the
// preferences dialog hands them a new background and the window states hide and show
// them. The windows themselves live in src/tearoff.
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

    // The background of the picture view, the chosen colour or none.
    virtual void applyBackColor(bool enabled, const QColor &color) = 0;
};
