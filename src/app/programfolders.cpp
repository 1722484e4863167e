#include "app/programfolders.h"

#include <sys/auxv.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ProgramFolders {

QString programFolder()
{
    QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // Where /proc cannot be read (a sandbox or chroot without it): the name the program
    // was started by, which the kernel hands every program.
    if (program.isEmpty()) {
        if (const auto *started = reinterpret_cast<const char *>(::getauxval(AT_EXECFN)))
            program = QFileInfo(QFile::decodeName(started)).canonicalFilePath();
    }
    // Not found (no /proc, and a start through a descriptor, /dev/fd/N, that needs it):
    // nothing, never the working folder.
    return program.isEmpty() ? QString() : QFileInfo(program).path();
}

namespace {

// A folder of the installed program, from its place relative to the program's own;
// nothing where that is not found.
QString installed(const QString &relative)
{
    const QString program = programFolder();
    return program.isEmpty() ? QString() : QDir::cleanPath(QDir(program).filePath(relative));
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
    const QString data = installed(QStringLiteral(OCULORA_REL_DATA_DIR));
    return data.isEmpty() ? QString() : QDir(data).filePath(QStringLiteral("WebCams"));
}

QString plugins()
{
    if (runningFromBuildTree())
        return QStringLiteral(OCULORA_BUILD_PLUGIN_DIR);
    return installed(QStringLiteral(OCULORA_REL_PLUGIN_DIR));
}

} // namespace ProgramFolders
