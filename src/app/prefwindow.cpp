#include "app/prefwindow.h"

#include <QVariant>
#include <QWidget>

#include "app/screenplacement.h"
#include "shared/realeasyprefs.h"

namespace REALEasyPrefs {

namespace {

// A stored place that had to be brought within reach, and where it was brought: while
// the window stays there, the stored place is kept for a later desktop that has room.
constexpr char kStoredPlace[] = "_oculora_storedPlace";
constexpr char kBroughtTo[] = "_oculora_broughtTo";

} // namespace

void GetPrefWindow(const QString &name, QWidget *window)
{
    // Without a stored place the window keeps its own.
    if (!window || GetPrefString(name, QString()).isNull())
        return;
    const QRect current = window->geometry();
    QRect stored = GetPrefBounds(name, current);
    if (stored.width() <= 0 || stored.height() <= 0)
        stored.setSize(current.size()); // a damaged entry: keep the window's own size
    const QRect placed = Utilidades::placeOnScreen(stored, window->minimumSize());
    if (placed != current)
        window->setGeometry(placed);
    window->setProperty(kStoredPlace, placed != stored ? QVariant(stored) : QVariant());
    window->setProperty(kBroughtTo, placed != stored ? QVariant(placed) : QVariant());
}

void SetPrefWindow(const QString &name, const QWidget *window)
{
    if (!window)
        return;
    const QVariant broughtTo = window->property(kBroughtTo);
    if (broughtTo.isValid() && broughtTo.toRect() == window->geometry())
        SetPrefBounds(name, window->property(kStoredPlace).toRect());
    else
        SetPrefBounds(name, window->geometry());
}

} // namespace REALEasyPrefs
