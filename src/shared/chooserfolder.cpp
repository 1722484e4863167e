/*
 * Picks where a save chooser starts for pictures or movies and remembers the folder chosen. The
 * start folder comes from the stored preference if it is still a folder, then from the desktop's
 * location for that kind, then from home.
 */
#include "shared/chooserfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "shared/realeasyprefs.h"

namespace ChooserFolder {

namespace {

QString prefName(Kind kind)
{
    // Pictures and movies are kept under separate preference keys, so each kind remembers its own
    // folder.
    return kind == Kind::Picture ? QStringLiteral("ExportFolder") : QStringLiteral("MovieFolder");
}

bool isFolder(const QString &path)
{
    // An empty preference or location counts as no folder, so the next fallback is tried.
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

QString startFolder(Kind kind)
{
    const QString last = REALEasyPrefs::GetPrefFolderItem(prefName(kind), QString());
    if (isFolder(last))
        return last;
    const QString desktop = QStandardPaths::writableLocation(
        kind == Kind::Picture ? QStandardPaths::PicturesLocation : QStandardPaths::MoviesLocation);
    if (isFolder(desktop))
        return desktop;
    return QDir::homePath();
}

QString proposedPath(Kind kind, const QString &fileName)
{
    return QDir(startFolder(kind)).filePath(fileName);
}

void remember(Kind kind, const QString &chosenPath)
{
    if (chosenPath.isEmpty())
        return;
    // absolutePath drops the file name, so the folder is remembered even for a file not yet
    // written. A folder that no longer exists is not stored.
    const QString folder = QFileInfo(chosenPath).absolutePath();
    if (isFolder(folder))
        REALEasyPrefs::SetPrefFolderItem(prefName(kind), folder);
}

} // namespace ChooserFolder
