/*
 * Helpers for windows and dialog tabs built on Qt widgets: resizing a window or fixing its size,
 * bringing one of the program's windows to the front, resolving a path to its canonical form, and
 * setting a tab's caption and themed icon.
 */
#include "app/carbondeclares.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QIcon>
#include <QTabWidget>
#include <QWidget>

namespace CarbonDeclares {

void SetWindowGrowTab(QWidget *window, bool on)
{
    if (!window)
        return;
    // Turning it on lifts any size limit that an earlier off set.
    if (on) {
        window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        if (auto *dialog = qobject_cast<QDialog *>(window))
            dialog->setSizeGripEnabled(true);
    } else {
        window->setFixedSize(window->size());
        if (auto *dialog = qobject_cast<QDialog *>(window))
            dialog->setSizeGripEnabled(false);
    }
}

void SetAppToFrontmost()
{
    QWidget *window = QApplication::activeWindow();
    if (!window) {
        // Top-level widgets come in Qt's order, so which visible window is taken is not defined;
        // with none, nothing happens.
        for (QWidget *candidate : QApplication::topLevelWidgets()) {
            if (candidate->isVisible() && candidate->isWindow()) {
                window = candidate;
                break;
            }
        }
    }
    if (window) {
        window->raise();
        window->activateWindow();
    }
}

QString FolderItemToFSRef(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.canonicalFilePath() : QString();
}

} // namespace CarbonDeclares

namespace TabUtils {

void SetTabData(QTabWidget *panel, int tab, const QString &caption, int iconId)
{
    // Tabs outside 1 to count are ignored; an unknown icon id clears the tab's icon.
    if (!panel || tab < 1 || tab > panel->count())
        return;
    const char *iconName = nullptr;
    switch (iconId) {
    case 1250: iconName = "dialog-information"; break;
    case 1251: iconName = "network-wired"; break;
    case 1252: iconName = "dialog-password"; break;
    case 1253: iconName = "mail-message"; break;
    default: break;
    }
    panel->setTabText(tab - 1, caption);
    panel->setTabIcon(tab - 1, iconName ? QIcon::fromTheme(QLatin1String(iconName)) : QIcon());
    panel->update();
}

} // namespace TabUtils
