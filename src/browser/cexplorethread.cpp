/*
 * Walks a folder tree depth first on its own thread. Each listed file is added as a row to a
 * batch, which is emitted through found every 256 rows and once more at the end.
 */
#include "browser/cexplorethread.h"

#include "app/filetypes.h"

namespace {

constexpr size_t batchSize = 256;

} // namespace

CExploreThread::CExploreThread(const QString &baseFolder, const QStringList &fileTypes, QObject *parent)
    : QThread(parent)
    , m_baseFolder(FileListModel::folderPath(baseFolder))
    , m_fileTypes(fileTypes)
{
}

void CExploreThread::run()
{
    Explore(m_baseFolder);
    // This also runs after an interruption, so rows already found are still sent.
    flush();
}

void CExploreThread::Explore(const QString &folder)
{
    const QList<FolderEntry> entries = FolderReader::read(folder);
    for (const FolderEntry &entry : entries) {
        if (isInterruptionRequested())
            return;
        const QString type =
            entry.kind == FolderEntry::Kind::File ? FileTypes::typeOfFile(folder, entry.name) : QString();
        if (!FileListModel::isListed(entry, type, m_fileTypes))
            continue;
        if (entry.kind == FolderEntry::Kind::Folder) {
            // Folders reached through links are neither entered nor given a row.
            if (!entry.link)
                Explore(folder + entry.name + u'/');
            continue;
        }
        m_batch.push_back(FileListModel::makeRow(folder, entry, 0, type));
        if (m_batch.size() >= batchSize)
            flush();
    }
}

void CExploreThread::flush()
{
    if (m_batch.empty())
        return;
    Q_EMIT found(m_batch);
    m_batch.clear();
}
