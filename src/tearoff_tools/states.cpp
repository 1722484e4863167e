#include "tearoff_tools/states.h"

#include "app/app.h"
#include "app/tornoffwindow.h"
#include "app/utilidades.h"

namespace States {

void RestoreState(const QString &name)
{
    Q_UNUSED(name)
    Utilidades::NotImplemented();
}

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

} // namespace

void HideAll()
{
    forEachTornOff([](auto &window) { window.HideMe(); });
}

void ShowAll()
{
    forEachTornOff([](auto &window) { window.ShowMe(); });
}

} // namespace States
