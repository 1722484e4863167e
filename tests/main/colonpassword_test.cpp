#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <ostream>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include "fixtures/scriptedserver.h"
#include "fixtures/testpictures.h"
#include "fixtures/xserver.h"
#include "installed.h"
#include "program.h"
#include "xdisplay.h"

// A webcam whose password has a colon in it, kept with its link file or its tear file,
// reached in the real program from a server that asks for a login: the user name ends
// at the first colon and the rest, colon and all, is the password, in every window.
namespace {

const QByteArray kCredentials = "alice:pa:ss";

struct OpenCase
{
    const char *name;
    // Lays out the webcam at the address for the window that shows it.
    std::function<void(Installed &, Program &, const QByteArray &address)> prepare;
    // Opens it once the program is up; false when it could not.
    std::function<bool(XDisplay &)> open;
};

void PrintTo(const OpenCase &row, std::ostream *out)
{
    *out << row.name;
}

const OpenCase kOpens[] = {
    // The browser, opened on the webcam by a double click on its row.
    {"Browser",
     [](Installed &installed, Program &, const QByteArray &address) {
         installed.addCam(QStringLiteral("Guarded"), address + "\n0\n\n" + kCredentials + "\n");
     },
     [](XDisplay &x) {
         const QPoint row = x.window("Oculora Browser").geometry.topLeft() + QPoint(60, 101);
         x.click(row);
         x.click(row);
         return true;
     }},
    // A torn-off window, back from its tear file at the start.
    {"TornOff",
     [](Installed &, Program &program, const QByteArray &address) {
         const QString folder = program.settings(QStringLiteral("TearOff WebCams"));
         QDir().mkpath(folder);
         QFile tear(folder + QStringLiteral("/Guarded"));
         if (tear.open(QIODevice::WriteOnly))
             tear.write("Guarded\n" + address + "\n0\n\n" + kCredentials
                        + "\n20,560,275,214\n1\nFloating:false\n0\n0,0\n\n\n\n\n100\n1\n0\n0\n");
     },
     [](XDisplay &) { return true; }},
};

class ColonPassword : public ::testing::TestWithParam<OpenCase>
{};

TEST_P(ColonPassword, IsSentWholeToTheServerThatAsks)
{
    if (!Fixtures::XServer::available())
        GTEST_SKIP() << "Xvfb is not installed";
    Fixtures::XServer display;
    ASSERT_TRUE(display.start());
    XDisplay x(display.display());
    if (!x.canType())
        GTEST_SKIP() << "the X server has no XTEST";
    Fixtures::ScriptedServer camera;
    ASSERT_TRUE(camera.listenLocal());
    const QByteArray login = "\r\nAuthorization: Basic " + kCredentials.toBase64() + "\r\n";
    camera.setResponder([login](const QByteArray &request) {
        if (request.contains(login))
            return Fixtures::Reply::ok(jpegOf(Qt::blue));
        return Fixtures::Reply::ok("<html>login</html>", "WWW-Authenticate: Basic realm=\"cams\"\r\n", 401);
    });
    const auto loggedIn = [&] {
        const QList<QByteArray> requests = camera.requests();
        return std::any_of(requests.begin(), requests.end(), [&](const QByteArray &r) { return r.contains(login); });
    };

    Installed installed;
    Program program;
    program.setProgram(installed.program());
    const OpenCase &row = GetParam();
    row.prepare(installed, program, camera.url(QStringLiteral("/cam.jpg")).toUtf8());
    program.start(QStringLiteral("xcb"), display.display());
    ASSERT_TRUE(Fixtures::waitUntil([&] { return program.launched() && !x.window("Oculora Browser").geometry.isEmpty(); },
                                    30000))
        << program.output().constData();
    // A click lost before the window took input is made again, now and then.
    QElapsedTimer lastTry;
    ASSERT_TRUE(Fixtures::waitUntil(
        [&] {
            if (camera.requestCount() == 0 && (!lastTry.isValid() || lastTry.hasExpired(2000))) {
                row.open(x);
                lastTry.start();
            }
            return loggedIn();
        },
        30000))
        << camera.requestCount() << " requests, the last: "
        << (camera.requests().isEmpty() ? QByteArray() : camera.requests().constLast()).constData();
    program.signal(SIGTERM);
    EXPECT_TRUE(program.endedCleanly()) << program.output().constData();
}

INSTANTIATE_TEST_SUITE_P(Windows, ColonPassword, ::testing::ValuesIn(kOpens),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
