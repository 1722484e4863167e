#include "tools/checkthread.h"

#include <QElapsedTimer>

#include "shared/cwebcam.h"
#include "tools/librarywalk.h"

namespace {

// Reports reach the window at most this often, so a fast run does not flood it.
constexpr qint64 kReportMs = 100;

class Counter final : public LibraryWalk::Visitor
{
public:
    void visitFile(const LibraryWalk::Item &, const QString &) override { ++total; }
    int total = 0;
};

} // namespace

class CheckVisitor final : public LibraryWalk::Visitor
{
public:
    explicit CheckVisitor(CheckThread &thread) : m_thread(thread) { m_clock.start(); }

    void visitFile(const LibraryWalk::Item &file, const QString &) override
    {
        QString reason;
        // One record for the whole run: each read overwrites every field.
        if (m_testCam.ReadFromLinkFile(file.path)) {
            const CheckThread::Settings &settings = m_thread.m_settings;
            const WebCamCheck::Result result =
                WebCamCheck::test(m_testCam.wcURL, settings.outDatedTime, m_thread.m_currDate, settings.tempFolder,
                                  settings.timeouts, m_testCam.wcPass);
            if (!result.proxyFailure.isEmpty()) {
                // The proxy's failure is no webcam's, and every webcam after this one would
                // meet it too: said once, and the run stops here, this webcam unchecked.
                report();
                Q_EMIT m_thread.proxyFailed(result.proxyFailure);
                m_thread.Cancel();
                return;
            }
            reason = result.reason;
        } else {
            // Never fetched: it is listed, not counted as passed.
            reason = WebCamCheck::unreadableLinkFile(file.path);
        }
        if (!reason.isEmpty()) {
            m_rows.push_back({file.name, reason, file.path});
            ++m_notPassed;
        }
        ++m_itemCount;
        if (m_clock.elapsed() >= kReportMs)
            report();
    }

    void leaveFolder(const LibraryWalk::Item &folder, bool empty) override
    {
        if (empty && m_thread.m_settings.doCheckFolders)
            m_rows.push_back({folder.name, WebCamCheck::folderIsEmpty(), folder.path});
    }

    void report()
    {
        if (!m_rows.empty())
            Q_EMIT m_thread.failed(std::exchange(m_rows, {}));
        Q_EMIT m_thread.progressed(m_notPassed, m_itemCount);
        m_clock.restart();
    }

    int notPassed() const { return m_notPassed; }
    int itemCount() const { return m_itemCount; }

private:
    CheckThread &m_thread;
    CWebCam m_testCam;
    std::vector<CheckThread::FailedRow> m_rows;
    int m_notPassed = 0;
    int m_itemCount = 0;
    QElapsedTimer m_clock;
};

CheckThread::CheckThread(const Settings &settings, QObject *parent)
    : QThread(parent)
    , m_settings(settings)
    , m_currDate(QDateTime::currentDateTimeUtc())
{
    qRegisterMetaType<std::vector<CheckThread::FailedRow>>();
}

CheckThread::~CheckThread()
{
    Cancel();
    requestInterruption();
    wait();
}

void CheckThread::run()
{
    Counter counter;
    LibraryWalk(m_settings.baseFolder, m_settings.fileTypes, m_canceled).run(counter);
    Q_EMIT counted(counter.total);

    CheckVisitor visitor(*this);
    LibraryWalk(m_settings.baseFolder, m_settings.fileTypes, m_canceled).run(visitor);
    visitor.report();
    Q_EMIT completed(visitor.notPassed(), visitor.itemCount());
}
