#pragma once

#include <functional>
#include <memory>
#include <ostream>

#include <sys/statvfs.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>
#include <QTimer>

#include "common/downloadtrouble.h"
#include "common/smalldisk.h"
#include "fixtures/scriptedserver.h"
#include "shared/refreshrate.h"
#include "shared/refusalbackoff.h"

// A refresh loop (the browser's, a torn-off window's, a desktop window's) at each rate of
// its menu, on a small disk of its own that fills and frees: the picture that could not
// be stored is fetched again at least every minute, at once when the disk has room
// again, and not at every look meanwhile; a loop whose refreshing was stopped is not
// fetched again.
namespace StoreSpell {

struct Rate
{
    const char *name;
    int row;      // of the rate menu; for Stopped, the rate the loop had before
    int periodMs; // at that row
    bool stopped = false; // the refreshing is stopped after the first failure
    // The disk has room enough for a picture when the partial file of the one that
    // could not be stored has gone, but not for this one.
    bool partialFileGivesRoom = false;
    // No descriptor left for the picture's file, in place of a full disk.
    bool noDescriptors = false;
};

inline void PrintTo(const Rate &rate, std::ostream *out)
{
    *out << rate.name;
}

// The rows the browser and the torn-off windows share; the desktop's have no second.
inline const Rate kImmediately{"Immediately", RefreshRate::kImmediately, 1000};
inline const Rate kRates[] = {
    {"FifteenSeconds", 0, 15000},
    {"ThirtySeconds", 1, 30000},
    {"OneMinute", 2, 60000},
    {"TwoMinutes", 3, 120000},
    {"FiveMinutes", 4, 300000},
    {"FifteenMinutes", 5, 900000},
    {"ThirtyMinutes", 6, 1800000},
    {"Stopped", 4, 300000, true},
    {"FiveMinutesTheRoomOfThePartialFile", 4, 300000, false, true},
    {"ThirtyMinutesNoDescriptorLeft", 6, 1800000, false, false, true},
};

// What a test tells of its loop.
struct Loop
{
    std::function<void(int row)> start; // fetches at once and then at the row's rate
    std::function<void()> stopRefreshing;
    QTimer *refreshTimer = nullptr;
    RefusalBackOff *backOff = nullptr;
    std::function<int()> pictures; // shown since the start
    std::function<bool()> fetching;
};

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kDiskBytes = 16 * kMiB;
// Each look of the back-off is a second on its clock; the disk has room again at:
constexpr int kRoomAt = 140;
constexpr int kSecondsInAMinute = 60;

inline qint64 roomOn(const QString &folder)
{
    struct statvfs status {};
    if (::statvfs(QFile::encodeName(folder).constData(), &status) != 0)
        return -1;
    return qint64(status.f_bavail) * qint64(status.f_frsize);
}

// Fills the disk until only the room is left.
inline bool fill(const QString &file, qint64 room)
{
    QFile filler(file);
    if (!filler.open(QIODevice::WriteOnly))
        return false;
    const QByteArray chunk(64 * 1024, 'f');
    for (qint64 more = roomOn(QFileInfo(file).path()) - room; more > 0; more -= chunk.size()) {
        if (filler.write(chunk.constData(), std::min<qint64>(more, chunk.size())) < 0)
            return false;
    }
    return filler.flush();
}

// Runs the rate's row on the loop: a picture padded to a size the full disk has no room
// for, served at every request. Time passes only while no download is under way: each
// look of the back-off is a second on its clock, each firing of the loop's refresh its
// period.
inline void run(const Rate &rate, Loop &loop, Fixtures::ScriptedServer &server, const QByteArray &picture)
{
    const std::unique_ptr<SmallDisk> disk = SmallDisk::forThisTest(kDiskBytes);
    if (!disk)
        return;
    const QString filler = disk->folder() + QStringLiteral("/filler");
    QTimer &watch = loop.backOff->roomWatch();
    QList<QMetaObject::Connection> ticks;
    std::unique_ptr<DownloadTrouble> trouble;
    const QByteArray oldTmpdir = qgetenv("TMPDIR");
    const std::shared_ptr<void> undo(nullptr, [&](void *) {
        trouble.reset();
        for (const QMetaObject::Connection &tick : ticks)
            QObject::disconnect(tick);
        // Not the clock of this run, which ends here.
        loop.backOff->setClock([] { return qint64(0); });
        watch.stop();
        watch.setInterval(RefusalBackOff::kLookMs);
        QFile::remove(filler);
        qputenv("TMPDIR", oldTmpdir);
    });
    qputenv("TMPDIR", QFile::encodeName(disk->folder()));
    const qint64 room = rate.partialFileGivesRoom ? 9 * kMiB : kMiB;
    const qint64 size = rate.partialFileGivesRoom ? 12 * kMiB : 2 * kMiB;
    if (!rate.noDescriptors) {
        ASSERT_TRUE(fill(filler, room));
    }
    server.setDefaultReply(Fixtures::Reply::ok(picture + QByteArray(int(size - picture.size()), '\0')));

    // The stopped loop has room again 20 s after it could not store its picture, well
    // within the minute its back-off waits at most.
    const int roomAt = rate.stopped ? 20 : kRoomAt;
    qint64 now = 0;
    int seconds = 0;
    int counted = server.requestCount();
    const int before = counted;
    QList<int> fetchedAt; // the second of each request
    int pictureAt = -1;
    const auto follow = [&] {
        for (; counted < server.requestCount(); ++counted)
            fetchedAt << seconds;
        if (pictureAt < 0 && loop.pictures() > 0)
            pictureAt = seconds;
    };
    const auto pass = [&](qint64 ms) {
        now += ms;
        seconds = int(now / 1000);
        follow();
        if (seconds >= roomAt) {
            QFile::remove(filler);
            trouble.reset();
        }
    };
    loop.backOff->setClock([&now] { return now; });
    watch.setInterval(1);
    // A download under way holds the clock: a slow one takes no seconds of the loop's.
    ticks << QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!loop.fetching())
            pass(1000);
    });
    ticks << QObject::connect(loop.refreshTimer, &QTimer::timeout, [&] { pass(loop.refreshTimer->interval()); });

    if (rate.noDescriptors)
        trouble = DownloadTrouble::noDescriptorLeft();
    loop.start(rate.row);
    EXPECT_EQ(loop.refreshTimer->interval(), rate.periodMs);
    if (rate.stopped) {
        // Not stored once; then the refresh is stopped, and the disk has room again.
        ASSERT_TRUE(Fixtures::waitUntil([&] { return watch.isActive(); }, 30000));
        loop.stopRefreshing();
        ASSERT_TRUE(Fixtures::waitUntil([&] { return !loop.fetching(); }, 30000));
        const int stoppedAt = server.requestCount();
        // The look that finds the room is the watch's last.
        ASSERT_TRUE(Fixtures::waitUntil([&] { return seconds > roomAt && !watch.isActive(); }, 60000)) << seconds;
        EXPECT_FALSE(loop.fetching());
        Fixtures::settle(50);
        EXPECT_EQ(server.requestCount(), stoppedAt);
        EXPECT_FALSE(loop.refreshTimer->isActive());
        EXPECT_EQ(loop.pictures(), 0);
        return;
    }
    EXPECT_TRUE(Fixtures::waitUntil(
        [&] { return loop.pictures() > 0 || seconds > roomAt + 2 * kSecondsInAMinute; }, 60000))
        << seconds;
    follow();
    QStringList at;
    for (const int second : fetchedAt.mid(0, 20))
        at << QString::number(second);
    if (fetchedAt.size() > 20)
        at << QStringLiteral("... %1 in all").arg(fetchedAt.size());
    const std::string fetches = "fetched at second " + at.join(u',').toStdString();
    // While full: at least every minute, and not at every look.
    int last = 0;
    int whileFull = 0;
    for (const int second : fetchedAt) {
        if (second > roomAt)
            break;
        EXPECT_LE(second - last, kSecondsInAMinute + 2) << fetches;
        last = second;
        ++whileFull;
    }
    EXPECT_LE(whileFull, roomAt / kSecondsInAMinute + 8) << fetches;
    // Then at the next look; where the disk was not short of room when the picture could
    // not be stored (its partial file gone), or no room tells, within the minute.
    const bool byTheMinute = rate.partialFileGivesRoom || rate.noDescriptors;
    EXPECT_GE(pictureAt, roomAt) << fetches;
    EXPECT_LE(pictureAt, roomAt + (byTheMinute ? kSecondsInAMinute + 1 : 1)) << fetches;
    // Without a file, nothing is asked of the server.
    EXPECT_GE(server.requestCount() - before, rate.noDescriptors ? 1 : 2) << fetches;
}

} // namespace StoreSpell
