#pragma once

#include <atomic>
#include <vector>

#include <QDateTime>
#include <QMetaType>
#include <QStringList>
#include <QThread>

#include "tools/webcamcheck.h"

// One check run of a webcam library, on a worker thread: it counts the listed link
// files, then walks the tree again and tests each webcam (WebCamCheck), one after the
// other. Failures reach the window in walk order and in batches, each batch followed
// by the running counts; completed comes last. A failure of the proxy fails no webcam:
// it is reported once and ends the run. Cancel stops after the webcam in hand;
// destroying the thread also breaks off a request that is waiting.
class CheckThread final : public QThread
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CheckThread)

public:
    struct Settings
    {
        QString baseFolder;
        // The kinds that the browser's standard list shows, taken at the start.
        QStringList fileTypes;
        // Age limit in seconds; 0 for no age test.
        double outDatedTime = 0;
        // Also list the folders in which nothing is listed.
        bool doCheckFolders = false;
        // Where the downloads go for the moment of their test.
        QString tempFolder;
        WebCamCheck::Timeouts timeouts;
    };

    // One failed item: a link file, or a folder for "Folder is Empty".
    struct FailedRow
    {
        QString name;
        QString reason;
        // Absolute; a folder's ends with "/".
        QString path;
    };

    explicit CheckThread(const Settings &settings, QObject *parent = nullptr);
    ~CheckThread() override;

    // Safe from any thread.
    void Cancel() { m_canceled.store(true); }
    bool canceled() const { return m_canceled.load(); }
    // The time the run was set up; every age is measured against it.
    QDateTime currDate() const { return m_currDate; }

Q_SIGNALS:
    // Emitted from the worker thread, in this order: counted once, then failed and
    // progressed as the run goes, completed last.
    void counted(int total);
    void failed(const std::vector<CheckThread::FailedRow> &rows);
    void progressed(int notPassed, int handled);
    // The proxy failed, in the words of the download, which name it; the run stops and
    // completed follows.
    void proxyFailed(const QString &message);
    void completed(int notPassed, int handled);

protected:
    void run() override;

private:
    friend class CheckVisitor;

    const Settings m_settings;
    const QDateTime m_currDate;
    std::atomic_bool m_canceled{false};
};

Q_DECLARE_METATYPE(std::vector<CheckThread::FailedRow>)
