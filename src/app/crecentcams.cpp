/*
 * Keeps the Go menu's webcam items in step with the list: every change rebuilds the items from the
 * list, then enables them. Item 0 of the Go menu is a separator, shown only while the list has
 * entries.
 */
#include "app/crecentcams.h"

#include <QDir>

#include "app/app.h"
#include "app/menubar.h"
#include "shared/recentcamsfile.h"

CRecentCams::CRecentCams(const QString &folder) : m_folder(folder)
{
    if (MenuItem *separator = Menu()->item(QStringLiteral("GoMenu"), 0))
        separator->setVisible(false);
    ReadRecentFile();
}

QString CRecentCams::filePath() const
{
    return QDir(m_folder).filePath(QLatin1String(kFileName));
}

void CRecentCams::AddWebcam(const CWebCamPtr &cam)
{
    if (!cam)
        return;
    // Already listed and already first: nothing changes and the menu is not rebuilt.
    for (qsizetype k = 0; k < goList.size(); ++k) {
        if (goList.at(k)->wcURL.compare(cam->wcURL, Qt::CaseInsensitive) != 0)
            continue;
        if (k == 0)
            return;
        goList.removeAt(k);
        break;
    }
    goList.prepend(cam);
    // The oldest entries fall off the end once the list is over kMaxEntries.
    while (goList.size() > kMaxEntries)
        goList.removeLast();
    SetupMenu();
    EnableMenuItems();
}

void CRecentCams::SetupMenu()
{
    MenuBar *bar = Menu();
    bar->removeElements(QStringLiteral("GoMenu"));
    if (MenuItem *separator = bar->item(QStringLiteral("GoMenu"), 0))
        separator->setVisible(!goList.isEmpty());
    for (const CWebCamPtr &cam : std::as_const(goList)) {
        // One clone for each entry; if no clone can be made, the remaining entries get no item.
        MenuItem *element = bar->_InstallClone(QStringLiteral("GoMenu"));
        if (!element)
            break;
        element->setText(cam->wcName);
        element->setVisible(true);
    }
}

void CRecentCams::EnableMenuItems()
{
    // An empty list returns at once, leaving the items' enabled states as they were.
    if (goList.isEmpty())
        return;
    MenuBar *bar = Menu();
    if (MenuItem *clear = bar->item(QStringLiteral("GoClearRecent")))
        clear->setEnabled(true);
    for (int i = 1; i <= count(); ++i) {
        if (MenuItem *element = bar->item(QStringLiteral("GoMenu"), i))
            element->setEnabled(true);
    }
}

void CRecentCams::ClearRecent()
{
    goList.clear();
    SetupMenu();
    EnableMenuItems();
}

void CRecentCams::GoWebCam(int i)
{
    const CWebCamPtr cam = entry(i);
    App *app = App::instance();
    if (cam && app)
        app->ViewWebCam(cam);
}

bool CRecentCams::SaveRecentFile(QString *error)
{
    return RecentCamsFile::write(filePath(), goList, error);
}

void CRecentCams::ReadRecentFile()
{
    QString error;
    goList = RecentCamsFile::read(filePath(), &error);
    // A read error is only logged; the list keeps whatever the read returned.
    if (!error.isEmpty())
        qWarning("Oculora: cannot read the recent list: %s", qUtf8Printable(error));
    SetupMenu();
}
