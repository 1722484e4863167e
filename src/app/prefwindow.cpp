#include "app/prefwindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "app/screenplacement.h"
#include "shared/realeasyprefs.h"

namespace REALEasyPrefs {

namespace {

// The main screen first.
QList<QRect> screenAreas()
{
    QList<QRect> areas;
    QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        areas.append(primary->availableGeometry());
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen != primary)
            areas.append(screen->availableGeometry());
    }
    return areas;
}

} // namespace

void GetPrefWindow(const QString &name, QWidget *window)
{
    if (!window)
        return;
    const QRect current = window->geometry();
    QRect stored = GetPrefBounds(name, current);
    if (stored.width() <= 0 || stored.height() <= 0)
        stored.setSize(current.size()); // a damaged entry: keep the window's own size
    const QRect placed = Utilidades::placeOnScreen(stored, window->minimumSize(), screenAreas());
    if (placed != current)
        window->setGeometry(placed);
}

void SetPrefWindow(const QString &name, const QWidget *window)
{
    if (window)
        SetPrefBounds(name, window->geometry());
}

} // namespace REALEasyPrefs
