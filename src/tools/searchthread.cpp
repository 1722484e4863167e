#include "tools/searchthread.h"

#include <QElapsedTimer>

#include "tools/librarywalk.h"

namespace {

constexpr size_t kBatchSize = 256;
// Rows found in a slow walk still show soon.
constexpr qint64 kBatchMs = 100;

class Matcher final : public LibraryWalk::Visitor
{
public:
    Matcher(SearchThread &thread, const QString &text)
        : m_thread(thread)
        , m_text(text)
        , m_textHasColon(text.contains(u':'))
    {
        m_clock.start();
    }

    bool wantsFile(const LibraryWalk::Item &folder, const QString &name) override
    {
        // A folder's relative path ends in ":", so a text without one matches across
        // the join only if it matches the folder's path or the name alone.
        if (m_textHasColon)
            return SearchThread::matches(folder.relative + name, m_text);
        return SearchThread::matches(name, m_text) || folderMatches(folder);
    }
    void visitFile(const LibraryWalk::Item &file, const QString &typeName) override { add(file, typeName); }
    void visitFolder(const LibraryWalk::Item &folder) override
    {
        if (SearchThread::matches(folder.relative, m_text))
            add(folder, QString());
    }

    void flush()
    {
        if (!m_batch.empty())
            Q_EMIT m_thread.found(std::exchange(m_batch, {}));
        m_clock.restart();
    }
    int count() const { return m_count; }

private:
    // Asked once per folder, for all its files.
    bool folderMatches(const LibraryWalk::Item &folder)
    {
        if (folder.path != m_lastFolder) {
            m_lastFolder = folder.path;
            m_lastFolderMatches = SearchThread::matches(folder.relative, m_text);
        }
        return m_lastFolderMatches;
    }

    void add(const LibraryWalk::Item &item, const QString &typeName)
    {
        FileListRow row;
        row.name = item.name;
        row.path = item.path;
        row.folder = item.folder;
        row.plain = true;
        row.link = item.link;
        row.typeName = typeName;
        m_batch.push_back(std::move(row));
        ++m_count;
        if (m_batch.size() >= kBatchSize || m_clock.elapsed() >= kBatchMs)
            flush();
    }

    SearchThread &m_thread;
    const QString m_text;
    const bool m_textHasColon;
    QString m_lastFolder;
    bool m_lastFolderMatches = false;
    std::vector<FileListRow> m_batch;
    QElapsedTimer m_clock;
    int m_count = 0;
};

} // namespace

SearchThread::SearchThread(const QString &searchStr, const QString &baseFolder, const QStringList &fileTypes,
                           QObject *parent)
    : QThread(parent)
    , m_searchStr(searchStr)
    , m_baseFolder(baseFolder)
    , m_fileTypes(fileTypes)
{
}

SearchThread::~SearchThread()
{
    Cancel();
    wait();
}

bool SearchThread::matches(const QString &relativePath, const QString &text)
{
    return relativePath.contains(text, Qt::CaseInsensitive);
}

void SearchThread::run()
{
    Matcher matcher(*this, m_searchStr);
    LibraryWalk walk(m_baseFolder, m_fileTypes, m_canceled);
    walk.run(matcher);
    matcher.flush();
    Q_EMIT searchDone(matcher.count());
}
