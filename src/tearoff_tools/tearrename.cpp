/*
 * Checks and carries out renaming a torn-off item's file within its own folder. problemWith checks
 * both the item name and the file name derived from it. clashes looks for a case-insensitive match
 * among the folder's entries, passing over the file itself. rename moves the file without ever
 * overwriting an existing name, re-checking only the file name.
 */
#include "tearoff_tools/tearrename.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QObject>

#include "runtime/nativename.h"
#include "shared/itemname.h"
#include "shared/tearfile.h"

namespace TearRename {

QString problemWith(const QString &name)
{
    ItemName::Problem problem = ItemName::check(name);
    if (problem == ItemName::Problem::None)
        problem = ItemName::check(TearFile::fileNameFor(name));
    return ItemName::problemText(problem);
}

bool clashes(const QString &folder, const QString &fileName, const QString &ownFile)
{
    const QString ownName = QFileInfo(ownFile).fileName();
    // When the folder is the file's own, its own entry is skipped, so changing only the case of
    // its name does not count as a clash.
    const bool ownFolder = QFileInfo(QFileInfo(ownFile).path()) == QFileInfo(folder);
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (ownFolder && entry == ownName)
            continue;
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString rename(const QString &file, const QString &newFileName, QString *error)
{
    const auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return QString();
    };
    if (ItemName::check(newFileName) != ItemName::Problem::None)
        return fail(QObject::tr("not a usable file name"));
    const QFileInfo from(file);
    const QString target = from.dir().filePath(newFileName);
    // Renaming to the same path succeeds without touching the disk.
    if (target == from.filePath())
        return target;
    // By the bytes: the old name may not be UTF-8.
    const QByteArray source = Runtime::NativeName::encode(from.filePath());
    const QByteArray destination = Runtime::NativeName::encode(target);
    // RENAME_NOREPLACE makes the rename fail, rather than overwrite, when the target exists.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, destination.constData(), RENAME_NOREPLACE) == 0)
        return target;
    // errno is kept at once, before later calls can change it.
    int failure = errno;
    // File systems without an exclusive rename still refuse to link over a name.
    if (failure == EINVAL || failure == ENOSYS) {
        // link also fails when the destination exists, so this fallback keeps the no-overwrite
        // rule; the old name is unlinked only after the new one exists.
        if (::link(source.constData(), destination.constData()) == 0) {
            ::unlink(source.constData());
            return target;
        }
        failure = errno;
    }
    return fail(QString::fromLocal8Bit(std::strerror(failure)));
}

} // namespace TearRename
