#include "browser/usercamscopy.h"

#include <atomic>

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include "browser/libraryfiles.h"
#include "runtime/applicationpool.h"

// Between the copying thread and the window.
struct UserCamsCopy::Shared
{
    std::atomic<bool> stop{false};
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
};

namespace {

// Copies go one after another: they write to the same disk.
QThreadPool *copyPool()
{
    static QPointer<QThreadPool> pool;
    return Runtime::applicationPool(pool, QStringLiteral("UserCamsCopy"), 1);
}

// How often the window looks at how far the copy has gone.
constexpr int kPollMs = 100;
// A copy over sooner shows no window.
constexpr int kQuietMs = 500;
constexpr int kSteps = 1000;

} // namespace

void UserCamsCopy::start(const QString &item, const QString &folder, QWidget *window, QObject *owner, Done done)
{
    QThreadPool *pool = copyPool();
    // None once the program is ending: no copy begins then.
    if (!pool)
        return;
    auto *copy = new UserCamsCopy(item, window, owner, std::move(done));
    QPointer<UserCamsCopy> told(copy);
    std::shared_ptr<Shared> shared = copy->m_shared;
    pool->start([shared, item, folder, told] {
        const Utilidades::CopyOutcome outcome =
            Utilidades::copyWatched(item, folder, [&shared](qint64 done, qint64 total) {
                shared->done = done;
                shared->total = total;
                return !shared->stop;
            });
        // The application outlives the pools; the copy's window may not.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [told, outcome] {
                if (told)
                    told->finish(outcome);
            },
            Qt::QueuedConnection);
    });
}

UserCamsCopy::UserCamsCopy(const QString &item, QWidget *window, QObject *owner, Done done)
    : QObject(owner)
    , m_shared(std::make_shared<Shared>())
    , m_done(std::move(done))
    , m_progress(new QProgressDialog(window))
    , m_poll(new QTimer(this))
{
    m_progress->setObjectName(QStringLiteral("CopyProgress"));
    m_progress->setWindowTitle(tr("Copy To 'User Cams'"));
    m_progress->setLabelText(tr("Copying '%1' To 'User Cams'…").arg(LibraryFiles::itemName(item)));
    m_progress->setCancelButtonText(tr("Cancel"));
    m_progress->setWindowModality(Qt::NonModal);
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setRange(0, kSteps);
    m_progress->setMinimumDuration(kQuietMs);
    m_progress->setValue(0);
    // Stopped by the user or by the program's quit: nothing is placed.
    const std::shared_ptr<Shared> shared = m_shared;
    connect(m_progress, &QProgressDialog::canceled, this, [shared] { shared->stop = true; });
    connect(qApp, &QCoreApplication::aboutToQuit, this, [shared] { shared->stop = true; });
    connect(m_poll, &QTimer::timeout, this, &UserCamsCopy::showProgress);
    m_poll->start(kPollMs);
}

UserCamsCopy::~UserCamsCopy()
{
    m_shared->stop = true;
    delete m_progress;
}

void UserCamsCopy::showProgress()
{
    const qint64 total = m_shared->total;
    if (total > 0 && m_progress && !m_progress->wasCanceled())
        m_progress->setValue(int(m_shared->done * kSteps / total));
}

void UserCamsCopy::finish(const Utilidades::CopyOutcome &outcome)
{
    m_poll->stop();
    delete m_progress;
    // Done with before the outcome is told: a window the outcome opens waits on its own.
    const Done done = std::move(m_done);
    deleteLater();
    if (done)
        done(outcome);
}
