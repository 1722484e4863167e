#include "app/programfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ProgramFolders {

bool runningFromBuildTree()
{
    const QString here = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
    const QString built = QFileInfo(QStringLiteral(OCULORA_BUILD_APP_DIR)).canonicalFilePath();
    return !here.isEmpty() && here == built;
}

QString standardCams()
{
    if (runningFromBuildTree())
        return QDir(QStringLiteral(OCULORA_SOURCE_DIR)).filePath(QStringLiteral("resources/WebCams"));
    return QDir(QStringLiteral(OCULORA_DATA_DIR)).filePath(QStringLiteral("WebCams"));
}

QString plugins()
{
    if (runningFromBuildTree())
        return QStringLiteral(OCULORA_BUILD_PLUGIN_DIR);
    return QStringLiteral(OCULORA_PLUGIN_DIR);
}

} // namespace ProgramFolders
