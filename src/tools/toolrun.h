#pragma once

#include <functional>

#include <QObject>
#include <QString>

class QWidget;

// What the tool windows (search, check) share while their walk runs: the window's
// close is refused and the user told so by a stop alert raised from a queued call,
// never inside the close itself, one alert at a time; the cancel key (Ctrl+period)
// anywhere in the window cancels the walk (the key goes on to its target).
class ToolRun final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToolRun)

public:
    struct Alert {
        QString objectName;
        QString title; // also the alert's message
        QString explanation;
    };

    ToolRun(QWidget *window, Alert alert, std::function<void()> cancel);

    // The cancel key as the desktop writes it ("Ctrl+."), for the windows' notes.
    static QString cancelKeyText();

    // From the start of a walk until its result shows.
    bool running = false;
    // Whether a close must be refused now; the alert is queued unless one waits.
    bool refuseClose();
    // Closes the window for a quit, where nobody can be asked: endWalk stops the walk
    // first, so nothing it finds arrives for a window that is no more.
    void closeForQuit(const std::function<void()> &endWalk);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tell();

    QWidget *m_window;
    Alert m_alert;
    std::function<void()> m_cancel;
    bool m_alertQueued = false;
    bool m_forceClose = false;
};
