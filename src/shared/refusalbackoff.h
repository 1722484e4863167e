#pragma once

#include <functional>

#include <QByteArray>
#include <QString>
#include <QTimer>

#include "shared/downloadfiles.h"

class CAMSocket;

// How a window's refresh treats a picture it refused (too large for the memory, over the
// size a picture may be, damaged, or one that cannot be stored): the same answer from the
// same address would be refused again until the picture or the limit changes, so each
// time it comes again the refresh waits twice as long before the next fetch, up to a
// limit. A new answer, a picture taken, or another address, and the rate holds again.
// A picture that could not be stored is no fault of the picture: it is fetched again at
// least every minute, and at once when the download folder has room again, whatever the
// window's own period: the refresh armed for it is brought forward.
class RefusalBackOff final
{
    Q_DISABLE_COPY_MOVE(RefusalBackOff)

public:
    // Milliseconds of a steady clock.
    using Clock = std::function<qint64()>;
    // The room left where downloads go.
    using Room = std::function<Utilidades::FolderRoom()>;

    // The longest wait between two fetches of the same refused answer, unless the
    // window's own period is longer.
    static constexpr qint64 kLongestWaitMs = 10 * 60 * 1000;
    // The same for a picture that could not be stored.
    static constexpr qint64 kLongestStoreWaitMs = 60 * 1000;
    // The room a disk that was full has again once it can take pictures.
    static constexpr qint64 kRoomAgainBytes = 8 * 1024 * 1024;
    static constexpr qint64 kRoomAgainFiles = 64;
    // How often a picture that could not be stored looks whether it is due.
    static constexpr int kLookMs = 1000;

    RefusalBackOff();

    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setRoom(Room room) { m_room = std::move(room); }
    // The window's refresh timer and what its firing does: a picture that could not be
    // stored and is due before the timer fires has the timer stopped and the refresh run
    // at once; a timer that is not running (a window stopped, hidden or fetching) is left
    // alone.
    void setRefresh(QTimer *timer, std::function<void()> refresh);

    // The answer from the address was refused; answer tells it from others (its bytes'
    // hash, or what its headers say of it).
    void refused(const QString &address, const QByteArray &answer);
    // The address answered as before the answer that was refused last (an unchanged
    // picture): it counts as that answer refused again. False when nothing was refused
    // there, or what was is a picture that could not be stored (there is none to store
    // now: the rate holds again).
    bool refusedAgain(const QString &address);
    // A picture from the address could not be stored for the system error, its file
    // deleted already: refused, unless the error passes of itself (no descriptor left);
    // fetched again within the minute either way.
    void notStored(const QString &address, int systemError);
    // A picture from the address was taken: the refresh goes at its rate again.
    void reset();

    // Whether a refresh of the address with the given period may fetch now; a refresh
    // that may not is armed again and shows what it showed.
    bool mayRefresh(const QString &address, qint64 periodMs) const;
    // Whether the last answer from the address was refused.
    bool isRefused(const QString &address) const { return m_repeats > 0 && address == m_address; }

    // What tells one answer from another: the hash of its bytes, or what the headers of
    // the socket's last answer say of it, after a word for the refusal.
    static QByteArray bytesAnswer(const QByteArray &bytes);
    static QByteArray headersAnswer(const QByteArray &refusal, const CAMSocket &socket);

    // What looks, while a picture could not be stored, whether it is due; tests make it
    // fire faster and follow it.
    QTimer &roomWatch() { return m_watch; }

private:
    qint64 now() const { return m_clock(); }
    bool roomAgain() const;
    void look();

    Clock m_clock;
    Room m_room = &Utilidades::DownloadRoom;
    QString m_address;
    QByteArray m_answer;
    int m_repeats = 0;   // how many times in a row the answer came and was refused
    qint64 m_refusedAt = 0;
    bool m_notStored = false; // the refusal is a picture that could not be stored
    Utilidades::FolderRoom m_roomLeft; // by the last of those, on a full disk
    qint64 m_lookFrom = 0; // when a picture could not be stored last
    QTimer m_watch;
    QTimer *m_refreshTimer = nullptr;
    std::function<void()> m_refresh;
};
