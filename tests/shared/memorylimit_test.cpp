#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QImageReader>

#include "decodebudget.h"
#include "memorylimit.h"
#include "testcases.h"

namespace {

using PictureBytes::MemoryLimit;

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kMachine = 16 * 1024 * kMiB;
// What cgroup v1 writes for a group without a limit.
const char *const kV1Unlimited = "9223372036854771712";

// The files of /proc and of the hierarchies as a system with these groups has them, in a
// folder of the test's own: "@" in a text stands for that folder.
struct GroupCase
{
    const char *name;
    const char *cgroup;    // /proc/self/cgroup; null: none to read
    const char *mountinfo; // /proc/self/mountinfo
    std::vector<std::pair<const char *, const char *>> limits; // file under "@", its text
    qint64 groupBytes;
    qint64 bytes;
    bool meminfo = true;
};

void PrintTo(const GroupCase &row, std::ostream *out) { *out << row.name; }

const char *const kV2Mount = "30 22 0:26 / @/sys/fs/cgroup rw,nosuid,nodev shared:4 - cgroup2 cgroup2 rw\n";
const char *const kHybridMounts =
    "31 22 0:28 / @/sys/fs/cgroup ro - tmpfs tmpfs ro,mode=755\n"
    "32 31 0:29 / @/sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "35 31 0:32 / @/sys/fs/cgroup/memory rw,relatime shared:9 - cgroup cgroup rw,memory\n"
    "41 31 0:38 / @/sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

const GroupCase kGroupCases[] = {
    // A systemd MemoryMax on the slice, none on the scope the program runs in.
    {"V2NestedParentSmaller", "0::/user.slice/app.scope\n", kV2Mount,
     {{"sys/fs/cgroup/user.slice/memory.max", "536870912\n"},
      {"sys/fs/cgroup/user.slice/app.scope/memory.max", "max\n"}},
     512 * kMiB, 512 * kMiB},
    {"V2OwnSmallerThanParent", "0::/user.slice/app.scope\n", kV2Mount,
     {{"sys/fs/cgroup/user.slice/memory.max", "1073741824\n"},
      {"sys/fs/cgroup/user.slice/app.scope/memory.max", "268435456\n"}},
     256 * kMiB, 256 * kMiB},
    {"V2MaxEverywhere", "0::/user.slice/app.scope\n", kV2Mount,
     {{"sys/fs/cgroup/user.slice/memory.max", "max\n"}, {"sys/fs/cgroup/user.slice/app.scope/memory.max", "max\n"}},
     0, kMachine},
    // A container with a namespace of its own: its group is the root it sees.
    {"V2OwnNamespace", "0::/\n", kV2Mount, {{"sys/fs/cgroup/memory.max", "2147483648\n"}}, 2048 * kMiB,
     2048 * kMiB},
    {"V1", "4:memory:/process_api/abc\n1:cpu:/\n0::/\n", kHybridMounts,
     {{"sys/fs/cgroup/memory/memory.limit_in_bytes", kV1Unlimited},
      {"sys/fs/cgroup/memory/process_api/memory.limit_in_bytes", "805306368\n"},
      {"sys/fs/cgroup/memory/process_api/abc/memory.limit_in_bytes", kV1Unlimited}},
     768 * kMiB, 768 * kMiB},
    // Controllers named together in one hierarchy.
    {"V1MemoryBesideAnother", "5:cpuacct,memory:/jobs/one\n",
     "35 22 0:32 / @/cg rw,relatime - cgroup cgroup rw,cpuacct,memory\n",
     {{"cg/jobs/memory.limit_in_bytes", "402653184\n"}}, 384 * kMiB, 384 * kMiB},
    // The memory controller on v1 limits to 1 GiB, the unified hierarchy to less.
    {"Mixed", "4:memory:/box\n0::/box\n", kHybridMounts,
     {{"sys/fs/cgroup/memory/box/memory.limit_in_bytes", "1073741824\n"},
      {"sys/fs/cgroup/unified/box/memory.max", "314572800\n"}},
     300 * kMiB, 300 * kMiB},
    // A container that sees only its own part of the hierarchy, mounted as the top.
    {"V1PartMounted", "4:memory:/docker/abc\n",
     "35 31 0:32 /docker/abc @/sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n",
     {{"sys/fs/cgroup/memory/memory.limit_in_bytes", "536870912\n"}}, 512 * kMiB, 512 * kMiB},
    {"MountPointWithASpace", "0::/app\n", "30 22 0:26 / @/cgroup\\040root rw - cgroup2 cgroup2 rw\n",
     {{"cgroup root/app/memory.max", "209715200\n"}}, 200 * kMiB, 200 * kMiB},
    {"LimitAboveTheMachine", "0::/app\n", kV2Mount, {{"sys/fs/cgroup/app/memory.max", "68719476736\n"}},
     64 * 1024 * kMiB, kMachine},
    // A group outside what is mounted is none of these files' business.
    {"PathClimbingOut", "0::/../../etc\n", kV2Mount, {{"sys/etc/memory.max", "1048576\n"}}, 0, kMachine},
    {"GroupsUnreadable", nullptr, kV2Mount, {{"sys/fs/cgroup/memory.max", "1048576\n"}}, 0, kMachine},
    {"LimitsUnreadable", "0::/app\n", kV2Mount, {}, 0, kMachine},
    {"HierarchyNotMounted", "0::/app\n", "", {{"sys/fs/cgroup/app/memory.max", "1048576\n"}}, 0, kMachine},
    {"MachineUnreadable", "0::/app\n", kV2Mount, {{"sys/fs/cgroup/app/memory.max", "104857600\n"}}, 100 * kMiB,
     100 * kMiB, false},
    {"NothingReadable", nullptr, "", {}, 0, 0, false},
};

// A file of the system's under the folder, written anew.
void writeUnder(const QTemporaryDir &root, const QString &name, const QByteArray &text)
{
    const QString path = root.filePath(name);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(text).replace('@', QFile::encodeName(root.path())));
}

class GroupLimit : public ::testing::TestWithParam<GroupCase> {};

TEST_P(GroupLimit, IsTheSmallestOfTheGroupsAndTheMachine)
{
    const GroupCase &c = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const auto write = [&root](const QString &name, const QByteArray &text) { writeUnder(root, name, text); };
    MemoryLimit::Files files{root.filePath(QStringLiteral("meminfo")), root.filePath(QStringLiteral("cgroup")),
                             root.filePath(QStringLiteral("mountinfo"))};
    if (c.meminfo)
        write(QStringLiteral("meminfo"), "MemTotal:       16777216 kB\nMemFree:          123456 kB\n");
    if (c.cgroup)
        write(QStringLiteral("cgroup"), c.cgroup);
    write(QStringLiteral("mountinfo"), QByteArray("22 1 0:21 / / rw - ext4 /dev/vda rw\n") + c.mountinfo);
    for (const auto &[name, text] : c.limits)
        write(QString::fromLatin1(name), text);

    const MemoryLimit limit(files);
    EXPECT_EQ(limit.groupBytes(), c.groupBytes);
    EXPECT_EQ(limit.bytes(), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(MemoryLimit, GroupLimit, ::testing::ValuesIn(kGroupCases), SharedTests::CaseName());

// The limit of the process's group when it starts and as it is now, lowered, raised,
// taken away or set while it runs: the decode budget's limits and Qt's readers'
// allocation limit follow it from the next large decode on.
struct FollowedCase
{
    const char *name;
    const char *atStart; // memory.max
    const char *now;
    qint64 bytesAtStart;
    qint64 bytesNow;
};

void PrintTo(const FollowedCase &row, std::ostream *out) { *out << row.name; }

constexpr qint64 kGiB = 1024 * kMiB;

const FollowedCase kFollowedCases[] = {
    {"LoweredTo512MiB", "3221225472\n", "536870912\n", 3 * kGiB, 512 * kMiB},
    {"LoweredTo256MiB", "3221225472\n", "268435456\n", 3 * kGiB, 256 * kMiB},
    {"RaisedFrom256MiB", "268435456\n", "3221225472\n", 256 * kMiB, 3 * kGiB},
    {"TakenAway", "536870912\n", "max\n", 512 * kMiB, kMachine},
    {"SetWhileRunning", "max\n", "268435456\n", kMachine, 256 * kMiB},
    {"Unchanged", "1073741824\n", "1073741824\n", kGiB, kGiB},
};

class FollowedLimit : public ::testing::TestWithParam<FollowedCase>
{
protected:
    void TearDown() override { QImageReader::setAllocationLimit(m_qtLimit); }
    int m_qtLimit = QImageReader::allocationLimit();
};

TEST_P(FollowedLimit, TheBudgetAndQtsLimitFollowTheGroupsLimit)
{
    using PictureBytes::DecodeBudget;
    const FollowedCase &c = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const auto write = [&root](const QString &name, const QByteArray &text) { writeUnder(root, name, text); };
    write(QStringLiteral("meminfo"), "MemTotal:       16777216 kB\n");
    write(QStringLiteral("cgroup"), "0::/app\n");
    write(QStringLiteral("mountinfo"), QByteArray("22 1 0:21 / / rw - ext4 /dev/vda rw\n") + kV2Mount);
    const QString limitFile = QStringLiteral("sys/fs/cgroup/app/memory.max");
    write(limitFile, c.atStart);
    const MemoryLimit limit(MemoryLimit::Files{root.filePath(QStringLiteral("meminfo")),
                                               root.filePath(QStringLiteral("cgroup")),
                                               root.filePath(QStringLiteral("mountinfo"))});

    DecodeBudget budget([limit] { return limit.bytes(); });
    budget.setQtLimitFollows();
    const DecodeBudget::Limits atStart = DecodeBudget::limitsFor(c.bytesAtStart);
    EXPECT_EQ(budget.limits(), atStart);
    EXPECT_EQ(QImageReader::allocationLimit(), DecodeBudget::qtAllocationLimitMiB(atStart));

    write(limitFile, c.now);
    const DecodeBudget::Limits now = DecodeBudget::limitsFor(c.bytesNow);
    // A lone large decode of all the ceiling at the start asks: it is refused when the
    // ceiling came down below it.
    DecodeBudget::Refusal refusal = DecodeBudget::Refusal::None;
    const bool taken = budget.reserve(atStart.loneCeiling, true, &refusal).has_value();
    EXPECT_EQ(budget.limits(), now);
    EXPECT_EQ(QImageReader::allocationLimit(), DecodeBudget::qtAllocationLimitMiB(now));
    EXPECT_EQ(taken, now.loneCeiling >= atStart.loneCeiling);
    if (!taken)
        EXPECT_EQ(refusal, DecodeBudget::Refusal::TooCostly);
}

INSTANTIATE_TEST_SUITE_P(MemoryLimit, FollowedLimit, ::testing::ValuesIn(kFollowedCases), SharedTests::CaseName());

} // namespace
