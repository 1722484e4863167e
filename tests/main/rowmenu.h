#pragma once

#include <QPoint>
#include <QRect>

#include "fixtures/scriptedserver.h"
#include "xdisplay.h"

// Opens the menu of a row of the browser's standard list (counted from 0) with the
// pointer and clicks its item (counted from 0 of count). False when no menu came up.
inline bool chooseFromRowMenu(XDisplay &x, int row, int item, int count)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (!Fixtures::waitUntil([&] { return !x.window("Oculora Browser").geometry.isEmpty(); }, 30000))
            return false;
        const QPoint at = x.window("Oculora Browser").geometry.topLeft() + QPoint(60, 101 + 18 * row);
        x.click(at, 3);
        if (!Fixtures::waitUntil([&] { return x.popups().size() == 1; }, 3000))
            continue;
        const QRect menu = x.popups().constFirst().geometry;
        x.click(
            QPoint(menu.left() + menu.width() / 3, menu.top() + menu.height() * (2 * item + 1) / (2 * count)));
        return true;
    }
    return false;
}
