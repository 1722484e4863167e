#include "tearoff_tools/states.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>

#include <QDir>
#include <QObject>

#include "app/alerta.h"
#include "app/app.h"
#include "app/screenplacement.h"
#include "app/tornoffwindow.h"
#include "runtime/nativename.h"
#include "tearoff_tools/statefile.h"

namespace States {

namespace {

// Every registered torn-off window, normal ones first, entries from index 1.
template <typename Action>
void forEachTornOff(Action action)
{
    const App *app = App::instance();
    if (!app)
        return;
    for (qsizetype k = 1; k < app->CamWins.size(); ++k) {
        if (TornOffWindow *window = app->CamWins.at(k))
            action(*window);
    }
    for (qsizetype k = 1; k < app->FCamWins.size(); ++k) {
        if (TornOffWindow *window = app->FCamWins.at(k))
            action(*window);
    }
}

void stop(const QString &message)
{
    Alerta alert(App::dialogParent());
    alert.showStop(message);
}

QString alreadyExists()
{
    return QObject::tr("A windows state already exists with that name.");
}

enum class Use { Existing, New };

// The state's path in the states folder; empty, the user told, for a refused name.
// A name that is to make a file is held to the stricter rule.
QString statePath(const QString &name, Use use = Use::Existing)
{
    const App *app = App::instance();
    if (!app || app->statesFolder.isEmpty())
        return {};
    const QString problem = use == Use::New ? StateFile::newNameProblem(name) : StateFile::nameProblem(name);
    if (!problem.isEmpty()) {
        stop(problem);
        return {};
    }
    return QDir(app->statesFolder).filePath(name);
}

// By the bytes of the name, which may not be UTF-8 (a state copied from an old disk).
bool exists(const QString &path)
{
    // A dangling link is a name taken all the same.
    return Runtime::NativeName::exists(path);
}

bool isFile(const QString &path)
{
    return Runtime::NativeName::isFile(path);
}

enum class Apply { Set, Append, Hide };

void apply(const QString &name, Apply how)
{
    if (how == Apply::Set)
        HideAll();
    const QString path = statePath(name);
    if (path.isEmpty() || !isFile(path))
        return;
    const std::optional<QStringList> lines = StateFile::readLines(path);
    if (!lines)
        return;
    const QList<QRect> onScreens = Utilidades::screenAreas();
    for (const QString &text : *lines) {
        const StateFile::Line line = StateFile::parseLine(text);
        // A window never ends up too small to grab or out of reach.
        const QRect bounds = Utilidades::placeOnScreen(line.bounds, QSize(100, 100), onScreens);
        forEachTornOff([&](TornOffWindow &window) {
            if (!StateFile::sameAddress(window.url(), line.url))
                return;
            window.setBounds(bounds);
            if (how == Apply::Hide)
                window.HideMe();
            else
                window.ShowMe();
        });
    }
}

void rebuildMenu()
{
    if (App *app = App::instance())
        app->SetupStatesMenu();
}

} // namespace

QString SaveState(const QString &name, bool replace)
{
    const QString path = statePath(name);
    if (path.isEmpty())
        return {};
    // Only a state that is there already may keep a name no new state could take.
    if (!(replace && exists(path)) && statePath(name, Use::New).isEmpty())
        return {};
    if (exists(path) && (!replace || !isFile(path))) {
        stop(alreadyExists());
        return {};
    }
    QList<StateFile::Line> lines;
    forEachTornOff([&lines](TornOffWindow &window) {
        if (window.isShown())
            lines.append({window.url(), window.bounds()});
    });
    QString error;
    if (!StateFile::write(path, lines, &error)) {
        stop(QObject::tr("The windows state %1 could not be saved: %2").arg(u'"' + name + u'"', error));
        return {};
    }
    return path;
}

void RestoreState(const QString &name, StateUse use)
{
    switch (use) {
    case StateUse::Hide:
        HideState(name);
        break;
    case StateUse::Append:
        AppendState(name);
        break;
    case StateUse::Set:
        SetState(name);
        break;
    }
}

void SetState(const QString &name)
{
    apply(name, Apply::Set);
}

void AppendState(const QString &name)
{
    apply(name, Apply::Append);
}

void HideState(const QString &name)
{
    apply(name, Apply::Hide);
}

bool RenameState(const QString &oldName, const QString &newName)
{
    const QString from = statePath(oldName);
    if (from.isEmpty())
        return false;
    const QString to = statePath(newName, Use::New);
    if (to.isEmpty())
        return false;
    if (exists(to)) {
        stop(alreadyExists());
        return false;
    }
    const QByteArray source = Runtime::NativeName::encode(from);
    const QByteArray target = Runtime::NativeName::encode(to);
    bool renamed = ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0;
    // A file system without the exclusive rename: the name was free a moment ago.
    if (!renamed && (errno == EINVAL || errno == ENOSYS))
        renamed = ::rename(source.constData(), target.constData()) == 0;
    rebuildMenu();
    if (!renamed)
        stop(QObject::tr("The windows state %1 could not be renamed.").arg(u'"' + oldName + u'"'));
    return renamed;
}

bool DeleteState(const QString &name)
{
    const QString path = statePath(name);
    if (path.isEmpty())
        return false;
    const bool removed = Runtime::NativeName::remove(path);
    rebuildMenu();
    if (!removed)
        stop(QObject::tr("The windows state %1 could not be deleted.").arg(u'"' + name + u'"'));
    return removed;
}

void HideAll()
{
    forEachTornOff([](auto &window) { window.HideMe(); });
}

void ShowAll()
{
    forEachTornOff([](auto &window) { window.ShowMe(); });
}

} // namespace States
