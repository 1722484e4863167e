#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include <QStringList>
#include <QThread>

#include "browser/filelistmodel.h"

// The matching rule, its text prepared once for the many paths of a walk: the path
// holds the text without regard to case (each character compared by its simple case
// folding, as QString does).
class SearchText final
{
public:
    explicit SearchText(const QString &text);

    bool foundIn(QStringView path) const;
    // The same for a name as the file system holds it; none when its bytes alone
    // cannot tell (a byte beyond ASCII, or a text beyond it).
    std::optional<bool> foundInBytes(QByteArrayView name) const;
    const QString &text() const { return m_text; }

private:
    QString m_text;
    // The text folded to lower case when it is plain ASCII; empty otherwise.
    std::string m_asciiFolded;
};

// One search of a webcam library, on a worker thread: every folder and listed file
// whose relative path (the names below the root joined by ":", a folder's ending in
// ":") holds the text, without regard to case. The matches reach the window as flat
// rows, in walk order and in batches; searchDone comes last. Cancel stops the walk
// after the item in hand.
class SearchThread final : public QThread
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchThread)

public:
    // fileTypes: the found list's kinds, taken now so the walk never reads the list.
    SearchThread(const QString &searchStr, const QString &baseFolder, const QStringList &fileTypes,
                 QObject *parent = nullptr);
    ~SearchThread() override;

    // Safe from any thread.
    void Cancel() { m_canceled.store(true); }
    bool canceled() const { return m_canceled.load(); }
    QString searchStr() const { return m_searchStr; }

    // The matching rule.
    static bool matches(const QString &relativePath, const QString &text);

Q_SIGNALS:
    // Emitted from the walking thread.
    void found(const std::vector<FileListRow> &rows);
    void searchDone(int itemCount);

protected:
    void run() override;

private:
    const QString m_searchStr;
    const QString m_baseFolder;
    const QStringList m_fileTypes;
    std::atomic_bool m_canceled{false};
};
