/*
 * Checks with Linux inotify that a CFileList listing a tree of hundreds of link files, a nested
 * folder, a link and one notes file opens no file but the notes file. OpenWatch wraps one inotify
 * descriptor: watch() must be called for each folder before the listing runs, and filesOpened()
 * drains the events gathered so far. The test then reads a file itself to show that the watch does
 * report reads.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QFile>
#include <QTest>

#include "browser/cfilelist.h"
#include "librarytree.h"

namespace {

// Records every opening of an item inside the watched folders, by the kernel's word.
class OpenWatch
{
public:
    // Non-blocking, so a read with nothing pending fails at once instead of waiting, which is what
    // ends the drain loop in filesOpened.
    OpenWatch()
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
    }
    ~OpenWatch()
    {
        // A failed init leaves -1, and watch() then returns false.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenWatch(const OpenWatch &) = delete;
    OpenWatch &operator=(const OpenWatch &) = delete;

    bool watch(const QString &folder)
    {
        return m_fd >= 0
               && ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS) >= 0;
    }

    // The names of files (not folders) opened or read since the last call.
    QStringList filesOpened()
    {
        QStringList names;
        // Aligned so that the cast below gives a properly aligned inotify_event; one read may
        // return several records.
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // IN_ISDIR marks folder events, and a zero len means the event is on a watched
                // folder itself, with no name attached.
                if (!(event->mask & IN_ISDIR) && event->len > 0)
                    names << QFile::decodeName(event->name);
                // Each record is the fixed header followed by len bytes of name, which the kernel
                // pads.
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
        return names;
    }

private:
    int m_fd;
};

TEST(FileListContents, ListingOpensNoLinkFileOfAPlainName)
{
    LibraryTree tree;
    for (int i = 0; i < 300; ++i)
        tree.add(QStringLiteral("Cams/cam %1").arg(i));
    tree.add(QStringLiteral("Cams/Inner/"));
    tree.add(QStringLiteral("Cams/Inner/deep cam"));
    tree.add(QStringLiteral("top cam"));
    // Real notes: a name that says another kind is the one file looked at.
    {
        QFile notes(tree.path("notes.txt"));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("Things to see in Lisbon\n");
    }
    tree.link(QStringLiteral("Cams/linked cam"), tree.path("top cam"));

    OpenWatch watch;
    if (!watch.watch(tree.root()) || !watch.watch(tree.path("Cams")) || !watch.watch(tree.path("Cams/Inner")))
        GTEST_SKIP() << "no inotify here";

    CFileList list;
    list.resize(300, 400);
    list.AddType(QStringLiteral("text"));
    list.AddFileIconByType(QStringLiteral("text"), QIcon());
    list.show();
    list.Explore(tree.root());
    list.OpenFolderItem(tree.path("Cams/cam 7"));
    list.ExpandAll();
    for (int r = 0; r < list.rowCount(); ++r) {
        list.selectRow(r);
        list.GetFileIcon(list.rowPath(r));
        list.GoodFile(list.rowPath(r));
    }
    list.ExploreNoHier(tree.root());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list.isExploring(); }, 5000));
    (void)list.grab();

    EXPECT_EQ(list.rowCount(), 2 + 302 + 1 + 303);
    QStringList opened = watch.filesOpened();
    // A single open followed by reads yields both IN_OPEN and IN_ACCESS for the same name.
    opened.removeDuplicates();
    EXPECT_EQ(opened, QStringList({QStringLiteral("notes.txt")}))
        << "kinds come from names and inodes, and from the first bytes only of a name that says another kind";

    // The watch does see a real read, so the silence above means something.
    QFile probe(tree.path("top cam"));
    ASSERT_TRUE(probe.open(QIODevice::ReadOnly));
    probe.readAll();
    EXPECT_TRUE(watch.filesOpened().contains(QStringLiteral("top cam")));
}

} // namespace
