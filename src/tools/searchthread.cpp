#include "tools/searchthread.h"

#include <type_traits>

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
            return m_text.foundIn(QString(folder.relative + name));
        return m_text.foundIn(name) || folderMatches(folder);
    }
    Answer wantsFileBytes(const LibraryWalk::Item &folder, QByteArrayView name) override
    {
        if (m_textHasColon)
            return Answer::AskByName;
        if (folderMatches(folder))
            return Answer::Yes;
        const std::optional<bool> found = m_text.foundInBytes(name);
        if (!found)
            return Answer::AskByName;
        return *found ? Answer::Yes : Answer::No;
    }
    void visitFile(const LibraryWalk::Item &file, const QString &typeName) override { add(file, typeName); }
    void visitFolder(const LibraryWalk::Item &folder) override
    {
        if (m_text.foundIn(folder.relative))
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
            m_lastFolderMatches = m_text.foundIn(folder.relative);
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
    const SearchText m_text;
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

SearchText::SearchText(const QString &text)
    : m_text(text)
{
    std::string folded;
    folded.reserve(size_t(text.size()));
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return;
        folded += char(c.toLower().unicode());
    }
    m_asciiFolded = std::move(folded);
}

namespace {

// Whether the ASCII characters hold the folded ASCII text, folding them one by one.
template <typename Char>
bool holdsFolded(const Char *chars, qsizetype size, const std::string &folded)
{
    const auto fold = [chars](qsizetype i) {
        const auto c = static_cast<char16_t>(chars[i]);
        return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
    };
    const qsizetype length = qsizetype(folded.size());
    const char16_t first = char16_t(folded.front());
    for (qsizetype at = 0; at + length <= size; ++at) {
        if (fold(at) != first)
            continue;
        qsizetype k = 1;
        while (k < length && fold(at + k) == char16_t(folded[size_t(k)]))
            ++k;
        if (k == length)
            return true;
    }
    return false;
}

template <typename Char>
bool allAscii(const Char *chars, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        if (static_cast<std::make_unsigned_t<Char>>(chars[i]) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

bool SearchText::foundIn(QStringView path) const
{
    // Plain ASCII on both sides, nearly every name, folds byte by byte. Beyond ASCII a
    // character may fold to an ASCII letter (the Kelvin sign to "k"): QString decides.
    if (m_asciiFolded.empty() || !allAscii(path.utf16(), path.size()))
        return path.contains(m_text, Qt::CaseInsensitive);
    return holdsFolded(path.utf16(), path.size(), m_asciiFolded);
}

std::optional<bool> SearchText::foundInBytes(QByteArrayView name) const
{
    // ASCII bytes are the same characters in the name once decoded.
    if (m_asciiFolded.empty() || !allAscii(name.data(), name.size()))
        return std::nullopt;
    return holdsFolded(name.data(), name.size(), m_asciiFolded);
}

bool SearchThread::matches(const QString &relativePath, const QString &text)
{
    return SearchText(text).foundIn(relativePath);
}

void SearchThread::run()
{
    Matcher matcher(*this, m_searchStr);
    LibraryWalk walk(m_baseFolder, m_fileTypes, m_canceled);
    walk.run(matcher);
    matcher.flush();
    Q_EMIT searchDone(matcher.count());
}
