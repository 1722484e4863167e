/*
 * Sends the browser window a drag-enter and then a drop, both carrying text at the same point, so
 * its drop handling sees them in the order a real drag gives.
 */
#pragma once

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>

#include "browser/explorerwin.h"

// Text dragged over the window and dropped on it.
inline void dropText(ExplorerWin *browser, const QString &text)
{
    QMimeData data;
    data.setText(text);
    QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(browser, &enter);
    QDropEvent dropped(QPointF(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(browser, &dropped);
}
