#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include "app/pluginloader.h"
#include "ids.h"
#include "quickdraw.h"
#include "registration.h"
#include "runtime.h"
#include "hangingsane/hangingsane.h"
#include "pidnamespace.h"
#include "saneprotocol.h"
#include "sanesource.h"
#include "common/answeringfilter.h"
#include "common/descriptorpressure.h"
#include "common/syscallfilter.h"
#include "twain.h"

namespace {

using namespace Weftkit;
using namespace Weftkit::Twain;

// A source that follows a script: how it runs and what it answers to events.
class FakeManager final : public SourceManager
{
public:
    // TransferFails and TransferCancelled are modal sources whose transfer fails and
    // which never ask to be closed afterwards.
    enum Mode { Modal, Modeless, UserCloses, Cancels, FailsToOpen, TransferFails, TransferCancelled };
    explicit FakeManager(Mode mode, int *calls) : m_mode(mode), m_calls(calls) {}

    int16_t entry(const Identity &origin, Identity *dest, uint32_t, uint16_t type, uint16_t message,
                  void *data) override
    {
        ++*m_calls;
        EXPECT_EQ(origin.productName, QByteArray("Oculora"));
        if (type == DAT_PARENT)
            return m_mode == FailsToOpen ? TWRC_FAILURE : TWRC_SUCCESS;
        if (type == DAT_IDENTITY && message == MSG_USERSELECT) {
            if (m_mode == Cancels)
                return TWRC_CANCEL;
            auto *id = static_cast<Identity *>(data);
            id->id = 7;
            id->productName = "Flatbed";
            return TWRC_SUCCESS;
        }
        if (type == DAT_IDENTITY)
            return TWRC_SUCCESS;
        EXPECT_NE(dest, nullptr);
        const bool modal = m_mode == Modal || m_mode == TransferFails || m_mode == TransferCancelled;
        if (type == DAT_USERINTERFACE && message == MSG_ENABLEDS) {
            static_cast<UserInterface *>(data)->modalUI = modal;
            return TWRC_SUCCESS;
        }
        if (type == DAT_USERINTERFACE)
            return TWRC_SUCCESS;
        if (type == DAT_EVENT) {
            ++m_events;
            auto *event = static_cast<Event *>(data);
            if (modal && m_events == 1)
                event->message = MSG_XFERREADY;
            else if (m_mode == Modeless && m_events == 3)
                event->message = MSG_XFERREADY;
            else if (m_mode == UserCloses && m_events == 2)
                event->message = MSG_CLOSEDSREQ;
            return event->message ? TWRC_DSEVENT : TWRC_NOTDSEVENT;
        }
        if (type == DAT_IMAGEINFO) {
            ++m_imageInfos;
            static_cast<ImageInfo *>(data)->xResolution = 300.7;
            return TWRC_SUCCESS;
        }
        if (type == DAT_PENDINGXFERS)
            return TWRC_SUCCESS;
        if (type == DAT_IMAGENATIVEXFER) {
            if (m_mode == TransferFails)
                return TWRC_FAILURE;
            if (m_mode == TransferCancelled)
                return TWRC_CANCEL;
            auto handle = std::make_unique<QD::PicHandle>();
            handle->frame = QRect(0, 0, 4, 3);
            handle->hRes = 300;
            *static_cast<int32_t *>(data) = Handles::add(std::move(handle));
            return TWRC_XFERDONE;
        }
        return TWRC_FAILURE;
    }

    int events() const { return m_events; }
    int imageInfos() const { return m_imageInfos; }
    void setMode(Mode mode)
    {
        m_mode = mode;
        m_events = 0;
    }

private:
    Mode m_mode;
    int *m_calls;
    int m_events = 0;
    int m_imageInfos = 0;
};

const unsigned char kMaker[] = "\x07Oculora";
const unsigned char kProduct[] = "\x07Oculora";

class WeftkitScanner : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(m_loader.attach(&Weftkit::pluginMain, &error)) << error.toStdString();
        init = global<void (*)(const unsigned char *, const unsigned char *)>(
            "WfInitalizeTWAIN(manufacturer as PString, productName as PString)");
        select = global<int32_t (*)()>("WfSelectTWAINSource() as integer");
        scan = global<int32_t (*)(int32_t *)>("WfScanTWAIN(ByRef resolution as integer) as integer");
    }
    void TearDown() override
    {
        setSourceManager(nullptr);
        Runtime::setHost(nullptr);
    }
    // Only SANE's test backend, so no real device is probed, and its first device chosen.
    void useSanesTestBackend()
    {
        static QTemporaryDir config;
        ASSERT_TRUE(config.isValid());
        QFile backends(config.filePath(QStringLiteral("dll.conf")));
        ASSERT_TRUE(backends.open(QIODevice::WriteOnly));
        backends.write("test\n");
        backends.close();
        qputenv("SANE_CONFIG_DIR", QFile::encodeName(config.path()));
        m_loader.runtime().setDeviceChooser([](const QStringList &) { return 1; });
    }
    FakeManager *fake(FakeManager::Mode mode)
    {
        auto f = std::make_unique<FakeManager>(mode, &m_calls);
        FakeManager *raw = f.get();
        setSourceManager(std::move(f));
        return raw;
    }
    template<class F>
    F global(const char *declaration)
    {
        auto f = m_loader.lookup(QLatin1String(declaration));
        EXPECT_NE(f, nullptr) << declaration;
        return reinterpret_cast<F>(f);
    }

    PluginLoader m_loader;
    int m_calls = 0;
    void (*init)(const unsigned char *, const unsigned char *) = nullptr;
    int32_t (*select)() = nullptr;
    int32_t (*scan)(int32_t *) = nullptr;
};

TEST_F(WeftkitScanner, NothingIsSentBeforeInitialisingAndTheManagerOpensAfter)
{
    fake(FakeManager::Modal);
    auto closeDS = global<int16_t (*)()>("TWCloseDS() as int16");
    auto acquire = global<int16_t (*)(int32_t *)>("TWAcquire(ByRef picture as integer) as int16");
    int32_t resolution = 55, picture = 0;
    EXPECT_EQ(select(), -1);
    EXPECT_EQ(closeDS(), -1);
    EXPECT_EQ(acquire(&picture), -1);
    EXPECT_EQ(scan(&resolution), 0);
    EXPECT_EQ(resolution, 0);
    EXPECT_EQ(m_calls, 0);
    EXPECT_FALSE(glue().managerOpen());

    // The early calls did not mark the manager open: once initialised it opens.
    init(kMaker, kProduct);
    EXPECT_EQ(select(), 0);
    EXPECT_TRUE(glue().managerOpen());
    EXPECT_EQ(glue().dsIdentity().productName, QByteArray("Flatbed"));
}

TEST_F(WeftkitScanner, AFailedOpenIsTriedAgainAndACancelKeepsTheSource)
{
    fake(FakeManager::FailsToOpen);
    init(kMaker, kProduct);
    EXPECT_EQ(select(), -1);
    EXPECT_FALSE(glue().managerOpen());

    fake(FakeManager::Modal);
    init(kMaker, kProduct);
    ASSERT_EQ(select(), 0);
    auto *cancelling = fake(FakeManager::Cancels);
    Q_UNUSED(cancelling)
    init(kMaker, kProduct);
    EXPECT_EQ(select(), TWRC_CANCEL);
    EXPECT_EQ(glue().dsIdentity().id, 0u);
}

TEST_F(WeftkitScanner, AModalSourceTransfersWithoutTheEventLoop)
{
    FakeManager *f = fake(FakeManager::Modal);
    init(kMaker, kProduct);
    int32_t resolution = -1;
    const int32_t picture = scan(&resolution);
    ASSERT_NE(picture, 0);
    EXPECT_NE(Handles::find<QD::PicHandle>(picture), nullptr);
    EXPECT_EQ(resolution, 300);
    EXPECT_EQ(f->events(), 2); // the one that announced the transfer and the one after
    // Each question to a SANE source is a round trip to its session's process.
    EXPECT_EQ(f->imageInfos(), 1);
    EXPECT_FALSE(glue().dsOpen());
    EXPECT_FALSE(glue().isDSEnabled());
}

TEST_F(WeftkitScanner, AModelessSourceTransfersWhileTheHostKeepsItsEvents)
{
    FakeManager *f = fake(FakeManager::Modeless);
    init(kMaker, kProduct);
    bool hostEventRan = false;
    QTimer::singleShot(0, [&] { hostEventRan = true; });
    int32_t resolution = -1;
    EXPECT_NE(scan(&resolution), 0);
    EXPECT_EQ(resolution, 300);
    EXPECT_EQ(f->events(), 3);
    EXPECT_TRUE(hostEventRan);
}

TEST_F(WeftkitScanner, TheUserClosingTheSourceGivesNothing)
{
    // A transfer before, so that an old resolution is there to leak.
    fake(FakeManager::Modal);
    init(kMaker, kProduct);
    int32_t resolution = 0;
    ASSERT_NE(scan(&resolution), 0);

    fake(FakeManager::UserCloses);
    init(kMaker, kProduct);
    resolution = -1;
    EXPECT_EQ(scan(&resolution), 0);
    EXPECT_EQ(resolution, 0);
    EXPECT_FALSE(glue().dsOpen());
}

TEST_F(WeftkitScanner, AFailedTransferEndsTheScanEvenWhenTheSourceNeverAsksToClose)
{
    auto acquire = global<int16_t (*)(int32_t *)>("TWAcquire(ByRef picture as integer) as int16");
    const struct
    {
        FakeManager::Mode mode;
        int16_t code;
    } rows[] = {{FakeManager::TransferFails, TWRC_FAILURE}, {FakeManager::TransferCancelled, TWRC_CANCEL}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.code);
        FakeManager *f = fake(row.mode);
        init(kMaker, kProduct);
        int32_t resolution = -1;
        EXPECT_EQ(scan(&resolution), 0);
        // What the source told of the image before its transfer failed.
        EXPECT_EQ(resolution, 300);
        EXPECT_FALSE(glue().dsOpen());
        EXPECT_FALSE(glue().isDSEnabled());

        f->setMode(row.mode);
        int32_t picture = 0;
        EXPECT_EQ(acquire(&picture), row.code);
        EXPECT_EQ(picture, 0);

        // The same source, once it transfers again, gives its picture.
        f->setMode(FakeManager::Modal);
        EXPECT_NE(scan(&resolution), 0);
        EXPECT_EQ(resolution, 300);
    }
}

TEST_F(WeftkitScanner, ARealScanArrivesWithItsResolution)
{
    if (!PidNamespace::runsInPrivatePidNamespace())
        return;
    // SANE takes the folder of its configuration once a process and keeps it, so the
    // folder lives as long as the process does, for a test run again in it.
    static QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    // Only SANE's test backend, so no real device is probed.
    for (const auto &[name, text] : {std::pair{"dll.conf", "test\n"}, std::pair{"test.conf", "resolution 75\n"}}) {
        QFile f(config.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(config.path()));
    setSourceManager(makeSaneManager({WEFTKIT_SESSION_PROGRAM, {}, {}}));
    QStringList offered;
    m_loader.runtime().setDeviceChooser([&](const QStringList &devices) {
        offered = devices;
        return 1;
    });
    init(kMaker, kProduct);
    ASSERT_EQ(select(), 0);
    EXPECT_EQ(offered.size(), 2);
    EXPECT_EQ(glue().dsIdentity().productName, QByteArray("test:1"));

    int32_t resolution = 0;
    const int32_t picture = scan(&resolution);
    setSourceManager(nullptr);
    qunsetenv("SANE_CONFIG_DIR");
    ASSERT_NE(picture, 0);
    EXPECT_EQ(resolution, 75);
    const auto handle = Handles::find<QD::PicHandle>(picture);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->hRes, 75);
    EXPECT_GT(handle->frame.width(), 100);
    EXPECT_GT(handle->frame.height(), 100);
    EXPECT_EQ(handle->image.size(), handle->frame.size());
}

// pidfd_open of the host answered by a sandbox's supervisor in the kernel's place, twice
// differently: a number that was open before the call is the supervisor's, whatever a
// second call would answer, so no session is started (one that could not end with its
// host is never started), and the library closes nothing of the host's (descriptor 0, a
// pidfd of its own) and leaves nothing open. The kernel's own answer serves a session as
// anywhere.
TEST_F(WeftkitScanner, APidfdOpenAnsweredInTheKernelsPlaceClosesNothingOfTheHosts)
{
    if (!PidNamespace::runsInPrivatePidNamespace())
        return;
    ASSERT_NO_FATAL_FAILURE(useSanesTestBackend());
    const auto unset = qScopeGuard([] { qunsetenv("SANE_CONFIG_DIR"); });
    int32_t selected = 1;
    AnsweringFilter::forEachPidfdOpenAnswer(
        [&] {
            setSourceManager(makeSaneManager({WEFTKIT_SESSION_PROGRAM, {}, {}}));
            init(kMaker, kProduct);
            selected = select();
            setSourceManager(nullptr);
        },
        [&](const AnsweringFilter::PidfdOpenAnswers &row) { EXPECT_EQ(selected, row.kernels ? 0 : -1); });
}

// A host holding many descriptors (every number from 3 up), or one whose other thread
// opens and closes pidfds of its own process meanwhile (the kernel gives the number just
// closed to the library's pidfd, whose inode is the same): the library takes the pidfds
// the kernel made it for its own, so every session starts, and none is left open.
TEST_F(WeftkitScanner, ASessionStartsBesideManyDescriptorsAndPidfdsOfTheHost)
{
    if (!PidNamespace::runsInPrivatePidNamespace())
        return;
    ASSERT_NO_FATAL_FAILURE(useSanesTestBackend());
    const auto unset = qScopeGuard([] { qunsetenv("SANE_CONFIG_DIR"); });
    DescriptorPressure::besideEach([&](int sessions) {
        int selected = 0;
        for (int i = 0; i < sessions; ++i) {
            setSourceManager(makeSaneManager({WEFTKIT_SESSION_PROGRAM, {}, {}}));
            init(kMaker, kProduct);
            selected += select() == 0;
            setSourceManager(nullptr);
        }
        EXPECT_EQ(selected, sessions);
    });
}

// A session whose program cannot be started is a failure code, and nothing is left.
TEST_F(WeftkitScanner, ASessionThatCannotStartIsAFailure)
{
    if (!PidNamespace::runsInPrivatePidNamespace())
        return;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    setSourceManager(makeSaneManager({folder.filePath(QStringLiteral("weftkit-session")).toStdString(), {}, {}}));
    init(kMaker, kProduct);
    EXPECT_EQ(select(), -1);
    int32_t resolution = -1;
    EXPECT_EQ(scan(&resolution), 0);
    EXPECT_FALSE(glue().dsOpen());
}

// ---- A backend that hangs (hangingsane/, a SANE library the session's program opens).

// The hanging library's counts, in a file mapped here and by the session's process,
// named to it through the environment while this lives.
class SharedHangingSane
{
public:
    SharedHangingSane()
    {
        QFile file(m_folder.filePath(QStringLiteral("hanging")));
        if (!m_folder.isValid() || !file.open(QIODevice::ReadWrite) || !file.resize(sizeof(HangingSane)))
            return;
        void *mapped = ::mmap(nullptr, sizeof(HangingSane), PROT_READ | PROT_WRITE, MAP_SHARED, file.handle(), 0);
        if (mapped == MAP_FAILED)
            return;
        m_shared = mapped;
        qputenv(kHangingSaneEnv, QFile::encodeName(file.fileName()));
    }
    ~SharedHangingSane()
    {
        qunsetenv(kHangingSaneEnv);
        if (m_shared)
            ::munmap(m_shared, sizeof(HangingSane));
    }
    bool valid() const { return m_shared != nullptr; }
    // Fresh counts, hanging in call.
    HangingSane &reset(const char *call)
    {
        auto *sane = new (m_shared) HangingSane;
        std::strcpy(sane->hangIn, call);
        return *sane;
    }

private:
    QTemporaryDir m_folder;
    void *m_shared = nullptr;
};

// Wherever the backend hangs, the scan answers failure once the bound has passed; the
// hung session is never ended (that would reach into the stuck call): its process is
// killed through its pidfd and reaped, and the source, opened again, scans.
TEST_F(WeftkitScanner, AHungBackendCostsItsProcessAndTheScanFails)
{
    if (!PidNamespace::runsInPrivatePidNamespace())
        return;
    // Bounds far over what the backend's other calls take, and short for a test.
    constexpr SaneBounds kBounds{std::chrono::seconds(3), std::chrono::seconds(3)};
    SharedHangingSane shared;
    ASSERT_TRUE(shared.valid());
    for (const char *call : {"start", "read", "cancel"}) {
        SCOPED_TRACE(call);
        HangingSane &sane = shared.reset(call);
        setSourceManager(makeSaneManager({WEFTKIT_SESSION_PROGRAM, HANGING_SANE_LIBRARY, kBounds}));
        init(kMaker, kProduct);
        ASSERT_EQ(select(), 0);
        const int exits = sane.exits; // the selection's session, ended as usual
        // Above the session's own descriptors, where a number of the caller's is not
        // taken for one of them.
        int callersPipe[2];
        ASSERT_EQ(::pipe(callersPipe), 0);
        for (int &end : callersPipe) {
            const int above = ::fcntl(end, F_DUPFD, 10);
            ASSERT_GE(above, 10);
            ::close(std::exchange(end, above));
        }
        int32_t resolution = -1;
        EXPECT_EQ(scan(&resolution), 0);
        // The session's process keeps none of the caller's files: its standard ones, its
        // own end of the socket and its host's pidfd.
        EXPECT_EQ(sane.openFiles & (quint64(1) << callersPipe[0] | quint64(1) << callersPipe[1]), 0u);
        EXPECT_EQ(sane.openFiles, 0b11111u);
        ::close(callersPipe[0]);
        ::close(callersPipe[1]);
        EXPECT_EQ(sane.closes, 0);
        EXPECT_EQ(sane.exits, exits);
        // The source says so until it is opened again.
        UserInterface ui;
        EXPECT_EQ(glue().enableDS(&ui), TWRC_FAILURE);

        sane.hangIn[0] = '\0';
        const int32_t picture = scan(&resolution);
        EXPECT_NE(picture, 0);
        EXPECT_EQ(sane.opens, 2);
        EXPECT_EQ(sane.closes, 1);
        EXPECT_EQ(sane.exits, exits + 1);
        if (const auto handle = Handles::find<QD::PicHandle>(picture)) {
            EXPECT_EQ(handle->frame.size(), QSize(4, 2));
        }
        // The hung process was killed, and is reaped by a later call or, at the latest,
        // when the manager goes: no zombie is left.
        const pid_t hung = sane.hungIn;
        ASSERT_GT(hung, 0);
        setSourceManager(nullptr);
        // Asked of the kernel, not of /proc: the /proc there is that of the namespace
        // outside, where this PID names another process.
        const int left = int(::syscall(SYS_pidfd_open, hung, 0));
        const int error = errno;
        EXPECT_LT(left, 0) << "process " << hung << " is still there";
        EXPECT_TRUE(left >= 0 || error == ESRCH) << std::strerror(error);
        if (left >= 0)
            ::close(left);
    }
}

// Backends that end their reader thread by cancelling it asynchronously as the last data
// is read, as SANE's test backend does. The reader ends and is joined, the picture comes,
// and the session ends as asked; a reader that died holding a lock would leave the
// session waiting for it until killed past its bound.
struct ReaderEnd
{
    const char *name;
    bool HangingSane::*kind;
    int loaderHolds;
};

const ReaderEnd kReaderEnds[] = {
    // Cancelled while another thread of the backend's holds the loader's lock: neither the
    // cancel nor the reader's exit may load what ends a thread under it, or sane_exit's
    // dlclose waits for good.
    {"WhileTheLoaderIsHeld", &HangingSane::readByAThread, 1},
    // Its data all written, it is on its way out of its thread holding a lock, as a
    // thread's end holds the allocator's: it is let go before the read that ends it.
    {"OnItsWayOut", &HangingSane::readerEndsSlowly, 0},
};

void PrintTo(const ReaderEnd &end, std::ostream *os)
{
    *os << end.name;
}

class ReaderEnds : public WeftkitScanner, public ::testing::WithParamInterface<ReaderEnd>
{
};

TEST_P(ReaderEnds, TheReaderIsJoinedAndTheScanBringsItsPicture)
{
    if (!PidNamespace::runsInPrivatePidNamespace())
        return;
    // Far over what the calls take: a session that waited would be killed past them.
    constexpr SaneBounds kBounds{std::chrono::seconds(20), std::chrono::seconds(20)};
    SharedHangingSane shared;
    ASSERT_TRUE(shared.valid());
    HangingSane &sane = shared.reset("");
    sane.*GetParam().kind = true;
    setSourceManager(makeSaneManager({WEFTKIT_SESSION_PROGRAM, HANGING_SANE_LIBRARY, kBounds}));
    init(kMaker, kProduct);
    ASSERT_EQ(select(), 0);
    const int exits = sane.exits;
    int32_t resolution = -1;
    EXPECT_NE(scan(&resolution), 0);
    EXPECT_EQ(sane.loaderHolds, GetParam().loaderHolds);
    EXPECT_EQ(sane.readersEnded, 1);
    EXPECT_FALSE(sane.lockHeld);
    EXPECT_EQ(sane.closes, 1);
    EXPECT_EQ(sane.exits, exits + 1);
    setSourceManager(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Backend, ReaderEnds, ::testing::ValuesIn(kReaderEnds),
                         [](const ::testing::TestParamInfo<ReaderEnd> &info) { return std::string(info.param.name); });

// A session given up before any end was asked of it (its backend failed to start) is
// hung up: the hang-up reaches it at once, though a child the host forked meanwhile holds
// a copy of the library's end of its socket.
TEST_F(WeftkitScanner, ASessionGivenUpHearsTheHangUpThoughAForkedChildHoldsItsSocket)
{
    if (!PidNamespace::runsInPrivatePidNamespace())
        return;
    constexpr SaneBounds kBounds{std::chrono::seconds(60), std::chrono::seconds(20)};
    SharedHangingSane shared;
    ASSERT_TRUE(shared.valid());
    HangingSane &sane = shared.reset("init");
    setSourceManager(makeSaneManager({WEFTKIT_SESSION_PROGRAM, HANGING_SANE_LIBRARY, kBounds}));
    init(kMaker, kProduct);
    using Clock = std::chrono::steady_clock;
    Clock::time_point selected;
    std::thread selecting([&] {
        EXPECT_EQ(select(), -1);
        selected = Clock::now();
    });
    const auto deadline = Clock::now() + std::chrono::minutes(1);
    while (sane.hungIn == 0 && Clock::now() < deadline)
        ::usleep(1000);
    ASSERT_NE(sane.hungIn, 0);
    // A child with a copy of every descriptor, until it is told to go.
    int word[2];
    ASSERT_EQ(::pipe(word), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(word[1]);
        char byte;
        while (::read(word[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(word[0]);
    const auto released = Clock::now();
    sane.released = true;
    selecting.join();
    ::close(word[1]);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    // The session left when it was hung up, not once the bound on its end ran out.
    EXPECT_LT(selected - released, kBounds.end);
}

// A session's program, started as the library starts it (its end of a socket as 3),
// and spoken to over the other end.
class SessionProgram
{
public:
    SessionProgram()
    {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return;
        // Its host's pidfd as descriptor 4, as the library gives it: a session that could
        // not end with its host serves nothing.
        const int host = int(::syscall(SYS_pidfd_open, ::getpid(), 0));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
        if (host >= 0)
            posix_spawn_file_actions_adddup2(&actions, host, 4);
        char program[] = WEFTKIT_SESSION_PROGRAM;
        char *argv[] = {program, nullptr};
        pid_t pid = 0;
        const bool spawned = ::posix_spawn(&pid, program, &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        if (host >= 0)
            ::close(host);
        m_fd = ends[0];
        m_pidfd = spawned ? int(::syscall(SYS_pidfd_open, pid, 0)) : -1;
        m_pid = pid;
    }
    ~SessionProgram()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_pidfd >= 0) {
            ::syscall(SYS_pidfd_send_signal, m_pidfd, SIGKILL, nullptr, 0);
            siginfo_t info{};
            ::waitid(idtype_t(P_PIDFD), id_t(m_pidfd), &info, WEXITED);
            ::close(m_pidfd);
        }
    }
    bool started() const { return m_pidfd >= 0; }
    pid_t pid() const { return m_pid; }

    // Sends a request; false once the session has closed its end.
    bool ask(const std::string &request) const
    {
        return Protocol::sendFrame(m_fd, Protocol::Frame::Request, request);
    }
    // Its answer, after any frames that only allow it more time; nothing once it has
    // closed its end.
    std::optional<Protocol::Received> answer() const
    {
        using namespace Protocol;
        auto frame = receiveFrame(m_fd, Clock::now() + std::chrono::minutes(1));
        while (frame && frame->kind == Frame::Allow)
            frame = receiveFrame(m_fd, Clock::now() + std::chrono::minutes(1));
        return frame;
    }
    void closeOurEnd() { ::close(std::exchange(m_fd, -1)); }

    // Waits (within a minute) for the process to end, and how it ended: CLD_EXITED, or
    // CLD_KILLED when it had to be killed.
    int ending()
    {
        pollfd ended{m_pidfd, POLLIN, 0};
        const bool gone = ::poll(&ended, 1, 60'000) == 1;
        if (!gone)
            ::syscall(SYS_pidfd_send_signal, m_pidfd, SIGKILL, nullptr, 0);
        siginfo_t info{};
        ::waitid(idtype_t(P_PIDFD), id_t(m_pidfd), &info, WEXITED);
        ::close(std::exchange(m_pidfd, -1));
        return info.si_code;
    }

    static std::string init()
    {
        using namespace Protocol;
        return pack(uint8_t(Request::Init), std::string(HANGING_SANE_LIBRARY), int64_t(60'000), int64_t(60'000));
    }

private:
    int m_fd = -1;
    int m_pidfd = -1;
    pid_t m_pid = 0;
};

// A session's program held in a backend's call goes as soon as the library's end of its
// socket closes, as when the host ends: nothing is left waiting on a device for good.
TEST(WeftkitSession, EndsWhenTheLibraryGoesEvenInAHungCall)
{
    if (!PidNamespace::runsInPrivatePidNamespace())
        return;
    SharedHangingSane shared;
    ASSERT_TRUE(shared.valid());
    const HangingSane &sane = shared.reset("start");
    SessionProgram session;
    ASSERT_TRUE(session.started());

    using namespace Protocol;
    ASSERT_TRUE(session.ask(SessionProgram::init()));
    ASSERT_TRUE(session.answer());
    ASSERT_TRUE(session.ask(pack(uint8_t(Request::Open), std::string("hanging:0"))));
    ASSERT_TRUE(session.answer());
    ASSERT_TRUE(session.ask(pack(uint8_t(Request::Scan))));
    // Held in sane_start: its call never returns.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (sane.hungIn == 0 && std::chrono::steady_clock::now() < deadline)
        ::usleep(1000);
    ASSERT_EQ(sane.hungIn, session.pid());

    session.closeOurEnd();
    EXPECT_EQ(session.ending(), CLD_EXITED);
}

// The end is the last request a session answers: it leaves then, though the library's
// end of its socket is still open (as it is in every child a host forked meanwhile).
TEST(WeftkitSession, LeavesOnceItHasAnsweredTheEnd)
{
    if (!PidNamespace::runsInPrivatePidNamespace())
        return;
    SharedHangingSane shared;
    ASSERT_TRUE(shared.valid());
    shared.reset("");
    SessionProgram session;
    ASSERT_TRUE(session.started());

    using namespace Protocol;
    ASSERT_TRUE(session.ask(SessionProgram::init()));
    ASSERT_TRUE(session.answer());
    ASSERT_TRUE(session.ask(pack(uint8_t(Request::Exit))));
    ASSERT_TRUE(session.answer());
    // Nobody answers what comes after.
    session.ask(pack(uint8_t(Request::Devices)));
    ASSERT_FALSE(session.answer());
    EXPECT_EQ(session.ending(), CLD_EXITED);
}

// A session's program behind a filter that answers pidfd_send_signal in place of the
// kernel, as a kernel without the call or a sandbox does: the library could not kill it
// were it to hang, so it serves nothing, whatever errno the filter gives.
struct RefusedSignal
{
    const char *name;
    int error;
};

const RefusedSignal kRefusedSignals[] = {
    {"MissingFromTheKernel", ENOSYS},
    {"RefusedBySandbox", EPERM},
    {"RefusedAsNotPermitted", EACCES},
};

void PrintTo(const RefusedSignal &refused, std::ostream *os)
{
    *os << refused.name;
}

class WeftkitSessionBehindAFilter : public ::testing::TestWithParam<RefusedSignal>
{
};

TEST_P(WeftkitSessionBehindAFilter, ServesNothingWherePidfdSendSignalIsRefused)
{
    if (!PidNamespace::runsInPrivatePidNamespace())
        return;
    SharedHangingSane shared;
    ASSERT_TRUE(shared.valid());
    shared.reset("");
    // Started from a thread of its own behind the filter: the rest of the test is not.
    std::optional<SessionProgram> session;
    bool filtered = false;
    std::thread([&] {
        filtered = SyscallFilter::refuse({{__NR_pidfd_send_signal, GetParam().error}});
        if (filtered)
            session.emplace();
    }).join();
    if (!filtered)
        GTEST_SKIP() << "no seccomp filter can be put in front of a process here";
    ASSERT_TRUE(session->started());

    session->ask(SessionProgram::init());
    EXPECT_FALSE(session->answer());
    session->closeOurEnd();
    EXPECT_EQ(session->ending(), CLD_EXITED);
}

INSTANTIATE_TEST_SUITE_P(Session, WeftkitSessionBehindAFilter, ::testing::ValuesIn(kRefusedSignals),
                         [](const ::testing::TestParamInfo<RefusedSignal> &info) { return std::string(info.param.name); });

} // namespace
