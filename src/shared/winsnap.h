#pragma once

#include <optional>
#include <vector>

#include <QRect>

// Edge snapping of dragged torn-off windows, as plain arithmetic on content-area
// rectangles in global screen pixels, so it runs without a display.
namespace Utilidades {

// A window whose edges may attract the dragged one.
struct SnapWindow {
    QRect bounds;   // content area
    bool visible = true;
};

// The edges collected when a move drag starts: bare coordinates in collection order.
struct SnapEdges {
    std::vector<int> tops;
    std::vector<int> lefts;
    std::vector<int> bots;
    std::vector<int> rights;
};

// The edges in use by the drag now running; one drag runs at a time.
SnapEdges &CollectedEdges();

// Refills the collected edges from the browser (none when there is no browser) and the
// other torn-off windows (normal ones first, then floating ones, the dragged window
// left out by the caller). The browser's edges lie 6 pixels outside its content area.
// Reads "AutoSnap", "incBrowser" and "incInvisible" at each call; with snapping off the
// edges stay as they were.
void CollectWinPositions(const std::optional<SnapWindow> &browser,
                         const std::vector<SnapWindow> &others);

// The top-left corner that the window at these bounds snaps to against the collected
// edges: top before bottom, left before right, the first captured edge in collection
// order. Reads "AutoSnap" and "SnapSpacing" at each call.
QPoint CorrectWinPos(const QRect &window);

// The same against edges the caller holds, with snapping on and that spacing.
QPoint CorrectWinPos(const QRect &window, const SnapEdges &edges, int spacing);

} // namespace Utilidades
