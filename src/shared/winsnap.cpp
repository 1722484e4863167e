/*
 * Snaps a dragged window's top-left corner to the edges of other windows. CollectWinPositions
 * fills one shared SnapEdges when a drag starts, and the one-argument CorrectWinPos reads it on
 * each move, so the collection must come first. The three-argument form works on edges and spacing
 * from the caller and reads no preferences. snapAxis corrects each axis on its own.
 */
#include "shared/winsnap.h"

#include <cstdlib>

#include "shared/realeasyprefs.h"

namespace Utilidades {

namespace {

// The browser's edges are pushed this far out from its content area.
constexpr int kBrowserMargin = 6;

void append(SnapEdges &edges, const QRect &r, int margin)
{
    // Right and bottom edges are Left + Width and Top + Height, not QRect's inclusive ones.
    edges.tops.push_back(r.y() - margin);
    edges.lefts.push_back(r.x() - margin);
    edges.bots.push_back(r.y() + r.height() + margin);
    edges.rights.push_back(r.x() + r.width() + margin);
}

bool snapOn()
{
    return REALEasyPrefs::GetPrefBoolean(QStringLiteral("AutoSnap"), true);
}

// The near edge snaps to the first facing edge in reach; failing that the far edge.
int snapAxis(int start, int extent, const std::vector<int> &farEdges,
             const std::vector<int> &nearEdges, int spacing)
{
    // An edge within twice the spacing captures the window, which then sits the spacing away from
    // it. With spacing 3, a left side at 105 and a right edge at 100 differ by 5, at most 6, so x
    // becomes 103. Failing that, a window at 200 of width 50 ends 5 short of a left edge at 255
    // and goes to 255 - 50 - 3 = 202.
    const long reach = 2L * spacing;
    for (int edge : farEdges) {
        if (std::labs(long(start) - edge) <= reach)
            return edge + spacing;
    }
    for (int edge : nearEdges) {
        if (std::labs(long(start) + extent - edge) <= reach)
            return edge - extent - spacing;
    }
    return start;
}

} // namespace

SnapEdges &CollectedEdges()
{
    static SnapEdges edges;
    return edges;
}

void CollectWinPositions(const std::optional<SnapWindow> &browser,
                         const std::vector<SnapWindow> &others)
{
    const bool invisible = REALEasyPrefs::GetPrefBoolean(QStringLiteral("incInvisible"), false);
    if (!snapOn())
        return;
    SnapEdges &edges = CollectedEdges();
    // Cleared before refilling, so edges from an earlier drag never remain.
    edges = SnapEdges();
    if (browser && REALEasyPrefs::GetPrefBoolean(QStringLiteral("incBrowser"), true)
        && (browser->visible || invisible))
        append(edges, browser->bounds, kBrowserMargin);
    for (const SnapWindow &w : others) {
        if (w.visible || invisible)
            append(edges, w.bounds, 0);
    }
}

QPoint CorrectWinPos(const QRect &window, const SnapEdges &edges, int spacing)
{
    // The window's left side meets the other windows' right edges and its right side their left
    // edges; likewise its top meets bottoms and its bottom meets tops.
    return {snapAxis(window.x(), window.width(), edges.rights, edges.lefts, spacing),
            snapAxis(window.y(), window.height(), edges.bots, edges.tops, spacing)};
}

QPoint CorrectWinPos(const QRect &window)
{
    if (!snapOn())
        return window.topLeft();
    // Without a stored value the spacing is 3 pixels.
    const int spacing = REALEasyPrefs::GetPrefNumber(QStringLiteral("SnapSpacing"), 3);
    return CorrectWinPos(window, CollectedEdges(), spacing);
}

} // namespace Utilidades
