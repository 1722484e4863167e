#include "runtime/dialogseam.h"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDrag>
#include <QEventLoop>
#include <QFileDialog>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include "runtime/desktopopener.h"
#include "runtime/nativename.h"

namespace Runtime::DialogSeam {

namespace {

DialogScript *g_script = nullptr;
int g_modalDepth = 0;

// The nested loops running on the GUI thread, innermost last, each with what ends it.
struct RunningLoop
{
    quint64 id;
    std::function<void()> end;
};
QList<RunningLoop> g_running;
quint64 g_lastId = 0;
bool g_ending = false;
std::function<void()> g_afterEnding;

bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void finishEnding()
{
    // Queued, so that the code after the last loop has unwound before the quit goes on.
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        if (!g_ending || !g_running.isEmpty())
            return;
        g_ending = false;
        const std::function<void()> then = std::exchange(g_afterEnding, {});
        if (then)
            then();
    });
}

// Known as running for its lifetime.
class Tracked
{
public:
    explicit Tracked(std::function<void()> end) : m_id(++g_lastId) { g_running.append({m_id, std::move(end)}); }
    ~Tracked()
    {
        g_running.removeIf([this](const RunningLoop &loop) { return loop.id == m_id; });
        if (g_running.isEmpty() && g_ending)
            finishEnding();
    }
    Q_DISABLE_COPY_MOVE(Tracked)

private:
    quint64 m_id;
};

// Ends a dialog as its Cancel would, whatever its own reject or close handling does.
std::function<void()> dialogEnder(QDialog &dialog)
{
    return [guard = QPointer<QDialog>(&dialog)] {
        if (guard)
            guard->QDialog::done(QDialog::Rejected);
    };
}

int runDialog(QDialog &dialog, const std::function<int(QDialog &)> &run)
{
    ++g_modalDepth;
    int result = QDialog::Rejected;
    {
        Tracked running(dialogEnder(dialog));
        result = run(dialog);
    }
    --g_modalDepth;
    return result;
}

// Whether a dialog had the keyboard as it went. A dialog may delete itself as it closes.
class KeyboardWatch final : public QObject
{
public:
    explicit KeyboardWatch(QDialog &dialog) : m_dialog(&dialog) { dialog.installEventFilter(this); }
    ~KeyboardWatch() override
    {
        if (m_dialog)
            m_dialog->removeEventFilter(this);
    }
    Q_DISABLE_COPY_MOVE(KeyboardWatch)
    bool hadIt() const { return m_hadIt; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A dialog loses the keyboard as it hides; only a loss while it stays up counts.
        if (watched == m_dialog && event->type() == QEvent::WindowActivate)
            m_hadIt = true;
        else if (watched == m_dialog && event->type() == QEvent::WindowDeactivate && !m_dialog->isHidden())
            m_hadIt = false;
        return false;
    }

private:
    QPointer<QDialog> m_dialog;
    bool m_hadIt = false;
};

// A dialog that had the keyboard gives it back to its window (for one without a parent,
// the window that had the keyboard as it opened); where that window is not on screen
// (minimized with it, or hidden), a window manager has nowhere to put it and the keys the
// user types next would be lost: another window of the program takes it.
void giveTheKeyboardBack(QWidget *owner, const QDialog *dialog)
{
    if (owner && owner != dialog && takesKeys(*owner)) {
        owner->activateWindow();
        return;
    }
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window != dialog && takesKeys(*window)) {
            window->activateWindow();
            return;
        }
    }
}

int execDialog(QDialog &dialog)
{
    return runDialog(dialog, [](QDialog &shown) {
        const QPointer<QWidget> owner =
            shown.parentWidget() ? shown.parentWidget()->window() : QApplication::activeWindow();
        const QPointer<QDialog> alive(&shown);
        const KeyboardWatch keyboard(shown);
        const int result = shown.exec();
        if (keyboard.hadIt())
            giveTheKeyboardBack(owner, alive);
        return result;
    });
}

QString chooseFile(QWidget *parent, const QString &caption, const QString &folder, const QString &filter,
                   QFileDialog::FileMode mode, QFileDialog::AcceptMode acceptMode)
{
    QFileDialog dialog(parent, caption, folder, filter);
    dialog.setFileMode(mode);
    dialog.setAcceptMode(acceptMode);
    if (mode == QFileDialog::Directory)
        dialog.setOption(QFileDialog::ShowDirsOnly);
    if (execDialog(dialog) != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

} // namespace

DialogScript *script()
{
    return g_script;
}

void setScript(DialogScript *script)
{
    g_script = script;
}

int showModal(QDialog &dialog)
{
    if (g_ending)
        return QDialog::Rejected;
    if (g_script)
        return runDialog(dialog, [](QDialog &asked) { return g_script->answerModal(asked); });
    return execDialog(dialog);
}

bool isShowingModal()
{
    return g_modalDepth > 0;
}

bool takesKeys(const QWidget &window)
{
    const Qt::WindowType type = window.windowType();
    return window.isVisible() && !window.isMinimized() && (type == Qt::Window || type == Qt::Dialog)
           && !window.testAttribute(Qt::WA_X11NetWmWindowTypeDesktop)
           && !window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus);
}

QAction *execMenu(QMenu &menu, const QPoint &position, QAction *atAction)
{
    if (g_ending)
        return nullptr;
    Tracked running([guard = QPointer<QMenu>(&menu)] {
        if (guard)
            guard->close();
    });
    return menu.exec(position, atAction);
}

Qt::DropAction execDrag(QDrag &drag, Qt::DropActions actions)
{
    if (g_ending)
        return Qt::IgnoreAction;
    Tracked running([guard = QPointer<QDrag>(&drag)] {
        if (guard)
            QDrag::cancel();
    });
    return drag.exec(actions);
}

int execLoop(QEventLoop &loop, const std::function<void()> &cancel)
{
    if (!onGuiThread())
        return loop.exec();
    const std::function<void()> end = cancel ? cancel : [&loop] { loop.exit(); };
    if (g_ending) {
        end();
        return -1;
    }
    Tracked running(end);
    return loop.exec();
}

bool isInNestedLoop()
{
    return !g_running.isEmpty();
}

bool endModalLoops(std::function<void()> then)
{
    if (g_running.isEmpty()) {
        // Every loop has returned already: whatever was to follow the ending is the
        // caller's to do now.
        g_ending = false;
        g_afterEnding = {};
        return false;
    }
    // An ending still pending when the event loop ends is dropped with it: nothing is
    // left to follow, and a later loop starts afresh.
    static const bool dropsAtLoopEnd = [] {
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
            g_ending = false;
            g_afterEnding = {};
        });
        return true;
    }();
    Q_UNUSED(dropsAtLoopEnd)
    g_ending = true;
    g_afterEnding = std::move(then);
    // Innermost first; an end may let others return meanwhile, so each is looked up again.
    const QList<RunningLoop> running = g_running;
    for (auto loop = running.crbegin(); loop != running.crend(); ++loop) {
        const bool stillRunning = std::any_of(g_running.cbegin(), g_running.cend(),
                                              [&](const RunningLoop &other) { return other.id == loop->id; });
        if (stillRunning && loop->end)
            loop->end();
    }
    return true;
}

bool isEndingModalLoops()
{
    return g_ending;
}

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filter)
{
    if (g_ending)
        return {};
    if (g_script)
        return g_script->answerFileChooser(caption, folder, false);
    return chooseFile(parent, caption, folder, filter, QFileDialog::ExistingFile, QFileDialog::AcceptOpen);
}

QString getSaveFileName(QWidget *parent, const QString &caption, const QString &folder, const QString &filter)
{
    if (g_ending)
        return {};
    if (g_script)
        return g_script->answerFileChooser(caption, folder, true);
    return chooseFile(parent, caption, folder, filter, QFileDialog::AnyFile, QFileDialog::AcceptSave);
}

QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &folder)
{
    if (g_ending)
        return {};
    if (g_script)
        return g_script->answerFileChooser(caption, folder, false);
    return chooseFile(parent, caption, folder, QString(), QFileDialog::Directory, QFileDialog::AcceptOpen);
}

QColor getColor(const QColor &initial, QWidget *parent, const QString &title)
{
    if (g_ending)
        return {};
    if (g_script)
        return g_script->answerColor(initial);
    QColorDialog dialog(initial, parent);
    if (!title.isEmpty())
        dialog.setWindowTitle(title);
    if (execDialog(dialog) != QDialog::Accepted)
        return {};
    return dialog.selectedColor();
}

void beep()
{
    if (g_script) {
        g_script->beeped();
        return;
    }
    QApplication::beep();
}

bool openUrl(const QUrl &url, std::function<void(bool succeeded)> ended)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https" && scheme != u"mailto")
        return false;
    if (g_script)
        return g_script->openedUrl(url);
    return startDesktopOpener(url, std::move(ended));
}

bool openLocalFolder(const QString &path, std::function<void(bool succeeded)> ended)
{
    if (g_script)
        return g_script->openedFolder(path);
    return startDesktopOpener(NativeName::fileUrl(path), std::move(ended));
}

} // namespace Runtime::DialogSeam
