#include "app/programfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ProgramFolders {

namespace {

// The program's own folder, also before the application is made: Qt reads the same link.
QString programFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).path();
}

// A folder of the installed program, from its place relative to the program's own.
QString installed(const QString &relative)
{
    return QDir::cleanPath(QDir(programFolder()).filePath(relative));
}

} // namespace

bool runningFromBuildTree()
{
    const QString here = QFileInfo(programFolder()).canonicalFilePath();
    const QString built = QFileInfo(QStringLiteral(OCULORA_BUILD_APP_DIR)).canonicalFilePath();
    return !here.isEmpty() && here == built;
}

QString standardCams()
{
    if (runningFromBuildTree())
        return QDir(QStringLiteral(OCULORA_SOURCE_DIR)).filePath(QStringLiteral("resources/WebCams"));
    return QDir(installed(QStringLiteral(OCULORA_REL_DATA_DIR))).filePath(QStringLiteral("WebCams"));
}

QString plugins()
{
    if (runningFromBuildTree())
        return QStringLiteral(OCULORA_BUILD_PLUGIN_DIR);
    return installed(QStringLiteral(OCULORA_REL_PLUGIN_DIR));
}

} // namespace ProgramFolders
