#include "tearoff_tools/states.h"

#include "app/app.h"
#include "app/utilidades.h"
#include "tearoff/tearoffwin.h"
#include "tearoff/tearoffwinfloat.h"

namespace States {

void RestoreState(const QString &name)
{
    Q_UNUSED(name)
    Utilidades::NotImplemented();
}

void HideAll()
{
    const App *app = App::instance();
    if (!app)
        return;
    for (qsizetype k = 1; k < app->CamWins.size(); ++k) {
        if (TearOffWin *window = app->CamWins.at(k))
            window->HideMe();
    }
    for (qsizetype k = 1; k < app->FCamWins.size(); ++k) {
        if (TearOffWinFloat *window = app->FCamWins.at(k))
            window->HideMe();
    }
}

void ShowAll()
{
    const App *app = App::instance();
    if (!app)
        return;
    for (qsizetype k = 1; k < app->CamWins.size(); ++k) {
        if (TearOffWin *window = app->CamWins.at(k))
            window->ShowMe();
    }
    for (qsizetype k = 1; k < app->FCamWins.size(); ++k) {
        if (TearOffWinFloat *window = app->FCamWins.at(k))
            window->ShowMe();
    }
}

} // namespace States
