#pragma once

#include <vector>

#include <QStringList>
#include <QThread>

#include "browser/filelistmodel.h"

// Walks a folder tree depth first and hands every listed file below it, as plain rows,
// to the list in batches; folders get no row. Links to folders are not entered, so a
// link loop ends the walk like any other item. Stops after the item in hand once an
// interruption is requested.
class CExploreThread final : public QThread
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CExploreThread)

public:
    // fileTypes: the list's registered kinds, taken now so that the walk never reads the
    // list from its own thread.
    CExploreThread(const QString &baseFolder, const QStringList &fileTypes, QObject *parent = nullptr);

    QString baseFolder() const { return m_baseFolder; }

Q_SIGNALS:
    // Rows in walk order; emitted from the walking thread.
    void found(const std::vector<FileListRow> &rows);

protected:
    void run() override;

private:
    void Explore(const QString &folder);
    void flush();

    const QString m_baseFolder;
    const QStringList m_fileTypes;
    std::vector<FileListRow> m_batch;
};
