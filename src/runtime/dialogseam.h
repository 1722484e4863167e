#pragma once

#include <functional>

#include <QColor>
#include <QPoint>
#include <QString>
#include <QUrl>

class QAction;
class QDialog;
class QDrag;
class QEventLoop;
class QMenu;
class QWidget;

namespace Runtime {

// Answers every modal question instead of the user. Tests install one so that no
// test ever waits in a modal loop; the program runs with none.
class DialogScript
{
public:
    virtual ~DialogScript() = default;

    // Called with the dialog set up and not shown; press its buttons or fill its
    // fields, then return the result the modal loop would have returned.
    virtual int answerModal(QDialog &dialog) = 0;
    // The chosen path, or empty for a cancelled chooser.
    virtual QString answerFileChooser(const QString &caption, const QString &folder, bool save)
    {
        Q_UNUSED(caption) Q_UNUSED(folder) Q_UNUSED(save)
        return {};
    }
    // An invalid colour for a cancelled picker.
    virtual QColor answerColor(const QColor &initial) { Q_UNUSED(initial) return {}; }
    virtual void beeped() {}
    // Whether the address "opened".
    virtual bool openedUrl(const QUrl &url) { Q_UNUSED(url) return true; }
    // Whether the folder "opened" in the file manager.
    virtual bool openedFolder(const QString &path) { Q_UNUSED(path) return true; }
};

// The one way the program shows a modal dialog, a chooser, a picker or a pop-up menu,
// runs any other nested event loop, sounds the beep or hands an address to another
// program. Every nested loop it runs on the GUI thread is known here, so that a quit
// can end them all (endModalLoops) before the program closes.
namespace DialogSeam {

// Runs the dialog modally (QDialog::exec) and returns its result. Timers and sockets
// keep running meanwhile: a watchdog that could close the window that asked should
// hold off while isShowingModal() is true, and the caller should hold the window in
// a QPointer and check it after the dialog. While a quit ends the modal loops the
// dialog is not shown and the answer is QDialog::Rejected, as if cancelled.
// When the dialog had the keyboard, its window takes it back as it closes: its parent
// window, or for a dialog with none the window that had the keyboard as it opened.
int showModal(QDialog &dialog);
bool isShowingModal();
// Whether the user can type into the window now: on screen (mapped, not minimized), a
// window or dialog that takes the focus, not one that sits behind every window.
bool takesKeys(const QWidget &window);

// Shows the pop-up menu (QMenu::exec) and answers the chosen action, nullptr when it
// was dismissed or ended by a quit.
QAction *execMenu(QMenu &menu, const QPoint &position, QAction *atAction = nullptr);
// Runs the drag (QDrag::exec); a quit cancels it.
Qt::DropAction execDrag(QDrag &drag, Qt::DropActions actions);
// Runs a local event loop. On the GUI thread a quit calls cancel, which must make the
// loop return (the loop's own exit() when none is given); while a quit ends the loops,
// cancel is called and the loop is not run. Off the GUI thread the loop just runs.
int execLoop(QEventLoop &loop, const std::function<void()> &cancel = {});

// Whether any loop run here (dialog, chooser, picker, menu, drag or local loop) is
// running on the GUI thread now.
bool isInNestedLoop();

// The first step of a quit: ends every modal loop running now, innermost first, each
// answered as Cancel, and answers every one asked for meanwhile as cancelled; once the
// last has returned and its caller has unwound, runs then from the event loop. False
// when none was running: nothing is scheduled and the caller goes on at once.
bool endModalLoops(std::function<void()> then);
// True from endModalLoops until its then runs.
bool isEndingModalLoops();

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &folder = {},
                        const QString &filter = {});
QString getSaveFileName(QWidget *parent, const QString &caption, const QString &folder = {},
                        const QString &filter = {});
QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &folder = {});
// An invalid colour when the user cancels.
QColor getColor(const QColor &initial, QWidget *parent, const QString &title = {});
void beep();
// Only http, https and mailto addresses are handed on; false for any other, and when no
// opener could be started. An opener that started and then failed is told to ended,
// later (see Runtime::startDesktopOpener); a script's answer is all there is.
bool openUrl(const QUrl &url, std::function<void(bool succeeded)> ended = {});
// Opens a local folder in the file manager: false when no opener could be started; one
// that started and then failed is told to ended, later, as for openUrl.
bool openLocalFolder(const QString &path, std::function<void(bool succeeded)> ended = {});

// The installed script, or none.
DialogScript *script();
void setScript(DialogScript *script);

} // namespace DialogSeam

// Installs a script for the life of the object and restores the one before.
class ScopedDialogScript
{
public:
    explicit ScopedDialogScript(DialogScript *script) : m_previous(DialogSeam::script())
    {
        DialogSeam::setScript(script);
    }
    ~ScopedDialogScript() { DialogSeam::setScript(m_previous); }
    ScopedDialogScript(const ScopedDialogScript &) = delete;
    ScopedDialogScript &operator=(const ScopedDialogScript &) = delete;

private:
    DialogScript *m_previous;
};

} // namespace Runtime
