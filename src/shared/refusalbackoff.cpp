#include "shared/refusalbackoff.h"

#include <algorithm>
#include <cerrno>

#include <QCryptographicHash>
#include <QElapsedTimer>

#include "shared/camsocket.h"

RefusalBackOff::RefusalBackOff()
    : m_clock([] {
          static const QElapsedTimer started = [] {
              QElapsedTimer timer;
              timer.start();
              return timer;
          }();
          return started.elapsed();
      })
{
    m_watch.setInterval(kLookMs);
    QObject::connect(&m_watch, &QTimer::timeout, [this] { look(); });
}

void RefusalBackOff::setRefresh(QTimer *timer, std::function<void()> refresh)
{
    m_refreshTimer = timer;
    m_refresh = std::move(refresh);
}

void RefusalBackOff::refused(const QString &address, const QByteArray &answer)
{
    if (address == m_address && answer == m_answer && m_repeats > 0) {
        ++m_repeats;
    } else {
        m_address = address;
        m_answer = answer;
        m_repeats = 1;
    }
    m_refusedAt = now();
    m_notStored = false;
    m_watch.stop();
}

void RefusalBackOff::notStored(const QString &address, int systemError)
{
    // Not refused for want of descriptors, which other windows give back in a moment.
    if (systemError != EMFILE && systemError != ENFILE) {
        refused(address, "store:" + QByteArray::number(systemError));
        m_notStored = true;
        // Only a full disk tells by its room when it can take the picture again.
        m_roomLeft = systemError == ENOSPC ? m_room() : Utilidades::FolderRoom{};
    }
    // Either way within the minute: the window's own period may be half an hour.
    m_lookFrom = now();
    m_watch.start();
}

void RefusalBackOff::look()
{
    if (!(m_notStored && roomAgain()) && now() - m_lookFrom < kLongestStoreWaitMs)
        return;
    m_watch.stop();
    if (m_refreshTimer && m_refreshTimer->isActive()) {
        m_refreshTimer->stop();
        m_refresh();
    }
}

bool RefusalBackOff::roomAgain() const
{
    // What the disk was short of has come back; what it had plenty of may come and go
    // as other programs write, and tells nothing.
    const auto shortOf = [](qint64 left, qint64 enough) { return left >= 0 && left < enough; };
    const bool bytes = shortOf(m_roomLeft.bytes, kRoomAgainBytes);
    const bool files = shortOf(m_roomLeft.files, kRoomAgainFiles);
    if (!bytes && !files)
        return false;
    const Utilidades::FolderRoom room = m_room();
    return (!bytes || room.bytes >= kRoomAgainBytes) && (!files || room.files >= kRoomAgainFiles);
}

bool RefusalBackOff::refusedAgain(const QString &address)
{
    // An answer came: whatever could not be stored waits no more.
    if (!isRefused(address)) {
        m_watch.stop();
        return false;
    }
    // Nothing to store this time: the picture on show is the one there is.
    if (m_notStored) {
        reset();
        return false;
    }
    ++m_repeats;
    m_refusedAt = now();
    return true;
}

void RefusalBackOff::reset()
{
    m_address.clear();
    m_answer.clear();
    m_repeats = 0;
    m_notStored = false;
    m_watch.stop();
}

bool RefusalBackOff::mayRefresh(const QString &address, qint64 periodMs) const
{
    // A first refusal waits the one period every refresh waits; each repeat twice as
    // long as the one before, from the refusal.
    if (!isRefused(address) || m_repeats == 1)
        return true;
    if (m_notStored && roomAgain())
        return true;
    const qint64 period = std::max<qint64>(periodMs, 1);
    // A picture not stored waits no longer than a minute, however slow the window.
    const qint64 longest = m_notStored ? kLongestStoreWaitMs : std::max(period, kLongestWaitMs);
    const int doublings = std::min(m_repeats - 1, 30);
    const qint64 wait = std::min(longest, period << doublings);
    // Due within half a period is due: the refresh that asks may come a little early,
    // and the next one a whole period late.
    return now() - m_refusedAt + std::min(period, wait) / 2 >= wait;
}

QByteArray RefusalBackOff::bytesAnswer(const QByteArray &bytes)
{
    return "bytes:" + QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

QByteArray RefusalBackOff::headersAnswer(const QByteArray &refusal, const CAMSocket &socket)
{
    QByteArray answer = refusal;
    for (const char *name : {"Content-Length", "ETag", "Last-Modified"})
        answer += '\n' + socket.GetHeaderVal(QLatin1String(name)).toUtf8();
    return answer;
}
