/*
 * Runs the close refusal and the cancel key shared by the tool windows while their walk runs. The
 * constructor installs the object as an application-wide event filter, so it sees the window's
 * close events and every key press. While running is set and no quit has forced the close, a close
 * event is ignored and an alert is queued; the cancel key pressed inside the window calls the
 * window's cancel function. closeForQuit sets the force flag, lets the caller end its walk, then
 * closes the window.
 */
#include "tools/toolrun.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "runtime/dialogseam.h"

namespace {

// Held with other modifiers too, it still cancels.
constexpr QKeyCombination kCancelKey = Qt::CTRL | Qt::Key_Period;

} // namespace

ToolRun::ToolRun(QWidget *window, Alert alert, std::function<void()> cancel)
    : QObject(window), m_window(window), m_alert(std::move(alert)), m_cancel(std::move(cancel))
{
    // Application-wide, so key presses aimed at any child of the window pass through eventFilter.
    qApp->installEventFilter(this);
}

QString ToolRun::cancelKeyText()
{
    return QKeySequence(kCancelKey).toString(QKeySequence::NativeText);
}

bool ToolRun::refuseClose()
{
    if (!running || m_forceClose)
        return false;
    if (!m_alertQueued) {
        m_alertQueued = true;
        // Queued so the modal alert opens after the close event has finished, and the flag keeps
        // repeated closes from stacking alerts.
        QMetaObject::invokeMethod(this, &ToolRun::tell, Qt::QueuedConnection);
    }
    return true;
}

void ToolRun::closeForQuit(const std::function<void()> &endWalk)
{
    m_forceClose = true;
    endWalk();
    running = false;
    m_window->close();
}

void ToolRun::tell()
{
    QMessageBox box(QMessageBox::Critical, m_alert.title, m_alert.title, QMessageBox::Ok, m_window);
    box.setObjectName(m_alert.objectName);
    box.setInformativeText(m_alert.explanation);
    // The modal loop can delete the window and this object with it; the flag is reset only if this
    // object still exists.
    const QPointer<ToolRun> self(this);
    Runtime::DialogSeam::showModal(box);
    if (self)
        m_alertQueued = false;
}

bool ToolRun::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close && refuseClose()) {
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const auto *widget = qobject_cast<QWidget *>(watched);
        // testFlags requires Ctrl but allows extra modifiers, and the widget must sit in this
        // window, so another tool's walk is not cancelled.
        if (key->key() == kCancelKey.key() && key->modifiers().testFlags(kCancelKey.keyboardModifiers()) && widget
            && widget->window() == m_window && m_cancel)
            m_cancel();
    }
    return false;
}
