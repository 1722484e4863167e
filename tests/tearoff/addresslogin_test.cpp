#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/scripteddialogs.h"
#include "browser/picturedownloadcycle.h"
#include "desktop/deskcaminfo.h"
#include "desktop/deskcams.h"
#include "desktop/deskwindow.h"
#include "runtime/credentials.h"
#include "shared/camsocket.h"
#include "tools/webcamcheck.h"
#include "tornofffixture.h"

// A login written into a webcam's address, with no login in the webcam's record: every
// holder of a download socket sends it in "Authorization" alone, to the host that asks
// for it and to no other, and shows it nowhere.

class AddressLogin;

namespace {

const QByteArray kLogin = "alice:s3cret";

// Every line of a request but "Authorization" is free of the login, in any form.
bool otherLinesCarryTheLogin(const QByteArray &request)
{
    for (const QByteArray &line : request.split('\n')) {
        if (line.startsWith("Authorization: "))
            continue;
        for (const QByteArray &piece : {QByteArray("alice"), QByteArray("s3cret"), kLogin.toBase64()}) {
            if (line.contains(piece))
                return true;
        }
    }
    return false;
}

struct Caller
{
    const char *name;
    // Fetches the address as the caller does; true once the picture arrived. It adds
    // what the caller shows of the webcam (titles, names, file names) to *shown.
    std::function<bool(AddressLogin &, const QString &address, QStringList *shown)> fetch;
};

void PrintTo(const Caller &row, std::ostream *out) { *out << row.name; }

} // namespace

class AddressLogin : public TornOff, public ::testing::WithParamInterface<Caller>
{
protected:
    void SetUp() override
    {
        TornOff::SetUp();
        ASSERT_TRUE(monitors.isValid());
        app.monitorsFolder = monitors.path();
        // The server asks for a login until it gets one.
        server.setResponder([this](const QByteArray &request) {
            if (request.contains("\r\nAuthorization: "))
                return Reply::ok(jpegOf(Qt::red, {64, 48}));
            return Reply::ok("denied", "WWW-Authenticate: Basic realm=\"cam\"\r\n", 401);
        });
    }
    void TearDown() override
    {
        qDeleteAll(QList<deskWindow *>(app.DeskCams));
        TornOff::TearDown();
    }

public:
    using TornOff::app;
    using TornOff::record;
    using TornOff::server;
    using TornOff::reopen;
    using TornOff::writeTearFile;

    // The webcam's record as a link file or the address field makes it: no login of its
    // own, and named after its address.
    CWebCamPtr recordOf(const QString &address) { return std::make_shared<CWebCam>(address); }

    QTemporaryDir monitors;
    ScriptedDialogs dialogs;
};

TEST_P(AddressLogin, GoesOnlyInTheAuthorizationOfItsHost)
{
    const QString address = server.url(QStringLiteral("/cam.jpg")).replace(QStringLiteral("http://"),
                                                                          QStringLiteral("http://alice:s3cret@"));
    QStringList shown;
    ASSERT_TRUE(GetParam().fetch(*this, address, &shown));

    EXPECT_FALSE(dialogs.seen().contains(QStringLiteral("winPassword"))) << "asked for a login the address holds";
    const QByteArray host = "\r\nHost: 127.0.0.1:" + QByteArray::number(server.serverPort()) + "\r\n";
    const QByteArray authorization = "\r\nAuthorization: Basic " + kLogin.toBase64() + "\r\n";
    ASSERT_GE(server.requestCount(), 2);
    EXPECT_FALSE(server.requests().constFirst().contains("Authorization"));
    int withLogin = 0;
    for (const QByteArray &request : server.requests()) {
        EXPECT_TRUE(request.startsWith("GET /cam.jpg HTTP/1.0\r\n")) << request.constData();
        EXPECT_TRUE(request.contains(host)) << request.constData();
        EXPECT_FALSE(otherLinesCarryTheLogin(request)) << request.constData();
        withLogin += request.contains(authorization) ? 1 : 0;
    }
    EXPECT_GE(withLogin, 1);
    for (const QString &text : std::as_const(shown)) {
        EXPECT_FALSE(text.contains(u"s3cret")) << text.toStdString();
        EXPECT_FALSE(text.contains(u"alice")) << text.toStdString();
    }
}

const Caller kCallers[] = {
    {"Browser",
     [](AddressLogin &t, const QString &address, QStringList *shown) {
         PictureDownloadCycle cycle;
         QStringList infos;
         QObject::connect(&cycle, &PictureDownloadCycle::pictureShown,
                          [&infos](const QImage &, const QString &info) { infos << info; });
         QObject::connect(&cycle, &PictureDownloadCycle::fetching, [shown](const QString &url) { *shown << url; });
         const CWebCamPtr cam = t.recordOf(address);
         *shown << cam->wcName;
         cycle.TakeOn(cam);
         cycle.UpdateCurrentWebCam();
         const bool arrived = Fixtures::waitUntil([&infos] { return !infos.isEmpty(); });
         cycle.Stop();
         *shown << infos;
         return arrived;
     }},
    {"TornOffWindow",
     [](AddressLogin &t, const QString &address, QStringList *shown) {
         auto *window = new TearOffWin;
         window->ViewWebCam(t.recordOf(address), QImage(), 2);
         *shown << window->title() << window->windowTitle() << Menu()->item(QStringLiteral("CamsMenu"), 1)->Text()
                << QFileInfo(window->tearFile()).fileName();
         return Fixtures::waitUntil([window] { return !window->picture().isNull(); });
     }},
    {"TornOffWindowFromItsTearFile",
     [](AddressLogin &t, const QString &address, QStringList *) {
         TearFile::Record record = t.record(true, true);
         record.url = address;
         TearOffWinBase *window = t.reopen(t.writeTearFile(QStringLiteral("Pier"), record));
         return Fixtures::waitUntil([window] { return !window->picture().isNull(); });
     }},
    {"DesktopWebcam",
     [](AddressLogin &, const QString &address, QStringList *) {
         deskWindow *window = DeskCams::SetupNewDeskCam(0, 3, QImage(), address, 0);
         return Fixtures::waitUntil([window] { return !window->monitorPic.isNull(); });
     }},
    // The login on the webcam's credentials line, its address without one: the desktop
    // webcam made from the window keeps it, as its settings file keeps an address alone.
    {"DesktopWebcamOfATornOffWindow",
     [](AddressLogin &t, const QString &address, QStringList *) {
         const CWebCamPtr cam = t.recordOf(Credentials::withoutUserInfo(address));
         cam->wcPass = QString::fromLatin1(kLogin);
         auto *window = new TearOffWin;
         window->ViewWebCam(cam, QImage(), 2);
         if (!Fixtures::waitUntil([window] { return !window->picture().isNull(); }))
             return false;
         // The window waits a minute before its next request: what comes now is the desktop's.
         const auto loggedInAfter = [&t](int before) {
             return Fixtures::waitUntil([&t, before] {
                 return t.server.requestCount() > before
                     && t.server.requests().constLast().contains("\r\nAuthorization: Basic ");
             });
         };
         t.dialogs.then(ScriptedDialogs::press(QStringLiteral("PushButton1")));
         int before = t.server.requestCount();
         window->SetDesktopWebcam();
         if (t.app.DeskCams.size() != 1 || !loggedInAfter(before))
             return false;
         // Its settings file, owner-only, brings the login back at the next launch.
         const QString file = DeskCamInfo::infoPath(t.monitors.path(), 0);
         EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
         delete t.app.DeskCams.first();
         before = t.server.requestCount();
         auto *restored = new deskWindow;
         return restored->OpenMonitorFile(file, 0) && loggedInAfter(before);
     }},
    {"Checker",
     [](AddressLogin &, const QString &address, QStringList *) {
         QTemporaryDir temporary;
         return WebCamCheck::test(address, 0, QDateTime::currentDateTimeUtc(), temporary.path()).reason.isEmpty();
     }},
    {"WebServiceLink",
     [](AddressLogin &, const QString &address, QStringList *) {
         CAMSocket socket;
         socket.Init();
         int status = 0;
         QObject::connect(&socket, &CAMSocket::PageReceived,
                          [&status](const QString &, int httpStatus, const Runtime::InternetHeaders &,
                                    const QByteArray &) { status = httpStatus; });
         socket.Get(address);
         return Fixtures::waitUntil([&status] { return status != 0; }) && status == 200;
     }},
};

INSTANTIATE_TEST_SUITE_P(EveryCaller, AddressLogin, ::testing::ValuesIn(kCallers),
                         [](const auto &info) { return std::string(info.param.name); });
