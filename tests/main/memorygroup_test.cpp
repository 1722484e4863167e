#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <QProcess>

#include "fixtures/camerapictures.h"
#include "fixtures/hostilepictures.h"
#include "fixtures/scriptedserver.h"
#include "fixtures/xserver.h"
#include "memorylimit.h"
#include "program.h"

// The program in a control group that limits its memory, as a systemd MemoryMax or a
// container does, below the group of its own: a picture its decoder could not hold in
// that memory is refused as too large, and the kernel never kills the program for it.
namespace {

constexpr qint64 kMiB = 1024 * 1024;

// A group of its own that limits memory to the bytes, below the test's own group, for the
// program to be started in; none where the machine does not let the test make one (it
// is not root, or its group has no memory controller for the groups below it). The
// group goes with the object, once nothing runs in it.
class MemoryGroup final
{
public:
    explicit MemoryGroup(qint64 bytes)
    {
        for (const PictureBytes::MemoryLimit::Group &own : PictureBytes::MemoryLimit().ownGroups()) {
            const QString folder =
                own.folder + QStringLiteral("/oculora-test-%1").arg(QCoreApplication::applicationPid());
            if (!QDir().mkdir(folder))
                continue;
            // A group below a v2 group whose memory controller is not handed down has no
            // limit file.
            if (writeTo(folder + u'/' + own.limitFile, QByteArray::number(bytes))) {
                m_folder = folder;
                m_events = own.limitFile == u"memory.max" ? QStringLiteral("memory.events")
                                                          : QStringLiteral("memory.oom_control");
                return;
            }
            QDir().rmdir(folder);
        }
    }
    ~MemoryGroup()
    {
        if (m_folder.isEmpty())
            return;
        // The kernel lets the group go once its last process has ended.
        Fixtures::waitUntil([this] { return QDir().rmdir(m_folder); }, 10000);
    }
    MemoryGroup(const MemoryGroup &) = delete;
    MemoryGroup &operator=(const MemoryGroup &) = delete;

    bool made() const { return !m_folder.isEmpty(); }
    // What a process writes its number to, to move into the group.
    QString processes() const { return m_folder + QStringLiteral("/cgroup.procs"); }
    // The processes of the group the kernel killed for its limit.
    int kills() const
    {
        QFile events(m_folder + u'/' + m_events);
        if (!events.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : events.readAll().split('\n')) {
            if (line.startsWith("oom_kill "))
                return line.mid(9).trimmed().toInt();
        }
        return 0;
    }

private:
    static bool writeTo(const QString &file, const QByteArray &text)
    {
        const int descriptor = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CLOEXEC);
        if (descriptor < 0)
            return false;
        const bool written = ::write(descriptor, text.constData(), size_t(text.size())) == text.size();
        ::close(descriptor);
        return written;
    }

    QString m_folder;
    QString m_events;
};

// The program with a torn-off window refreshed every second on each of the pictures, in
// a group of its own limited to groupBytes, until the windows have asked requests times
// (each after its last picture was read): it runs still, the kernel killed nothing in
// the group, and it ends cleanly at a SIGTERM.
void livesOnInGroup(qint64 groupBytes, const std::function<QList<QByteArray>()> &make, const QByteArray &type,
                    int requests)
{
    if (!Fixtures::XServer::available())
        GTEST_SKIP() << "Xvfb is not installed";
    MemoryGroup group(groupBytes);
    if (!group.made())
        GTEST_SKIP() << "no memory control group can be made here (as root, with a memory controller)";
    const QList<QByteArray> pictures = make();
    Fixtures::XServer server;
    ASSERT_TRUE(server.start({QStringLiteral("1280x1024x24")}));

    Fixtures::ScriptedServer camera;
    camera.keepRequests(false);
    camera.setResponder([&](const QByteArray &request) {
        const qsizetype at = request.indexOf("GET /cam");
        const int index = at < 0 ? -1 : request.mid(at + 8, 1).toInt();
        return Fixtures::Reply::ok(pictures.value(index), "Content-Type: " + type + "\r\n");
    });
    ASSERT_TRUE(camera.listenLocal());

    Program program;
    for (int i = 0; i < pictures.size(); ++i)
        ASSERT_TRUE(program.keepTornOff(QStringLiteral("Camera %1").arg(i),
                                        camera.url(QStringLiteral("/cam%1").arg(i)).toUtf8(),
                                        QByteArray::number(40 + 60 * i) + ",60,440,300"));
    // Into the group before it is the program.
    program.start(QStringLiteral("xcb"), server.display(),
                  {QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("echo $$ > \"$1\" && shift && exec \"$@\""),
                   QStringLiteral("sh"), group.processes()});
    ASSERT_TRUE(program.started());
    Fixtures::waitUntil([&] { return camera.requestCount() >= requests || !program.running(); }, 120000);
    ASSERT_TRUE(program.running()) << qPrintable(program.howItEnded()) << "; " << camera.requestCount()
                                   << " requests; " << program.output().constData();
    EXPECT_GE(camera.requestCount(), requests);
    EXPECT_EQ(group.kills(), 0);
    program.signal(SIGTERM);
    EXPECT_TRUE(program.endedCleanly()) << qPrintable(program.howItEnded()) << "; " << program.output().constData();
}

// A progressive JPEG of 16000 x 12000, of as many bytes as a camera's: its decoder keeps
// the coefficients of the whole picture, 576 MB, whatever size it is shown at.
TEST(MemoryGroup, APictureLargerThanItsMemoryIsRefusedAndTheProgramLivesOn)
{
    livesOnInGroup(
        512 * kMiB, [] { return QList<QByteArray>{HostilePictures::jpegDeclaring({16000, 12000}, 3'100'000, true)}; },
        "image/jpeg", 3);
}

// Six windows on smooth PNGs of 4000 x 3000 in a group of 256 MiB: of 16-bit colour and
// grey, of a palette and of 8-bit grey, which Qt's reader decodes whole before it makes
// them smaller. Each read is priced by what it takes.
TEST(MemoryGroup, WindowsOnPngsReadWholeFirstLiveOn)
{
    const QImage::Format kinds[] = {QImage::Format_RGBA64,    QImage::Format_Grayscale16, QImage::Format_Indexed8,
                                    QImage::Format_Grayscale8, QImage::Format_RGBA64,      QImage::Format_Grayscale16};
    livesOnInGroup(
        256 * kMiB,
        [&kinds] {
            QList<QByteArray> pictures;
            for (const QImage::Format kind : kinds)
                pictures.append(encodedPicture(smoothPicture({4000, 3000}, kind), "PNG"));
            return pictures;
        },
        "image/png", 2 * int(std::size(kinds)));
}

// The program's windows read pictures of 35 to 48 megapixels once a second in a group of
// 256 MiB while one window's picture of 6000 x 4000, and another's of 1600 x 1200, are
// copied (with the PNG other programs are given), exported, printed and shown larger:
// what each command keeps counts as long as it keeps it. Each is done or told, those of
// the smaller picture done, and the kernel kills nothing.
TEST(MemoryGroup, PictureCommandsBesideLargeReadsAreDoneOrToldAndTheProgramLivesOn)
{
    if (!Fixtures::XServer::available())
        GTEST_SKIP() << "Xvfb is not installed";
    MemoryGroup group(256 * kMiB);
    if (!group.made())
        GTEST_SKIP() << "no memory control group can be made here (as root, with a memory controller)";
    Fixtures::XServer server;
    ASSERT_TRUE(server.start({QStringLiteral("1280x1024x24")}));

    const QList<QSize> sizes{{1600, 1200}, {6000, 4000}, {7000, 5000}, {7500, 5000},
                             {8000, 5000}, {7000, 6000}, {7500, 6000}, {8000, 6000}};
    QList<QByteArray> pictures;
    for (const QSize &size : sizes)
        pictures.append(CameraPictures::cameraJpeg(size, true, false));
    Fixtures::ScriptedServer camera;
    camera.keepRequests(false);
    camera.setResponder([&](const QByteArray &request) {
        const qsizetype at = request.indexOf("GET /cam");
        const int index = at < 0 ? -1 : request.mid(at + 8, 1).toInt();
        return Fixtures::Reply::ok(pictures.value(index), "Content-Type: image/jpeg\r\n");
    });
    ASSERT_TRUE(camera.listenLocal());
    QString given;
    for (int i = 0; i < sizes.size(); ++i)
        given += QStringLiteral("%1 %2 %3\n")
                     .arg(camera.url(QStringLiteral("/cam%1").arg(i)))
                     .arg(sizes[i].width())
                     .arg(sizes[i].height());

    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), server.display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("OCULORA_MEMORY_PICTURES"), given);
    environment.remove(QStringLiteral("XAUTHORITY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    helper.setProcessEnvironment(environment);
    helper.setProcessChannelMode(QProcess::MergedChannels);
    // Into the group before it is the helper.
    helper.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("echo $$ > \"$1\" && shift && exec \"$@\""), QStringLiteral("sh"),
                  group.processes(), QStringLiteral(OCULORA_MEMORY_GROUP_HELPER)});
    ASSERT_TRUE(helper.waitForStarted(30000));
    // The server answers from this thread's events meanwhile.
    const bool ended = Fixtures::waitUntil([&] { return helper.state() == QProcess::NotRunning; }, 600000);
    if (!ended) {
        helper.kill();
        helper.waitForFinished(10000);
    }
    const QByteArray output = helper.readAll();
    ASSERT_TRUE(ended) << output.constData();
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << "killed; " << output.constData();
    EXPECT_EQ(helper.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
    EXPECT_EQ(group.kills(), 0);
}

} // namespace
