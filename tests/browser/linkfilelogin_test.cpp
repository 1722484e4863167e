#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "browser/cfilelist.h"
#include "browser/explorerwin.h"
#include "browserfixture.h"
#include "controls/cpictscroller.h"
#include "controls/customtabpaneltabs.h"
#include "controls/msxbutton.h"
#include "testpictures.h"

// A login written into a webcam's address is what the server is answered with. Adding,
// editing or copying that webcam writes a link file that opens later without asking for
// it again, and nothing shows the password on the way.

using Fixtures::Reply;

namespace {

const QByteArray kLogin = "alice:s3cret";

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class LinkFileLogin : public BrowserFixture
{
public:
    LinkFileLogin() : BrowserFixture({"Space/"}, {}) {}

    void SetUp() override
    {
        BrowserFixture::SetUp();
        // The server asks for a login until it gets the right one.
        server.setResponder([](const QByteArray &request) {
            if (request.contains(QByteArray("\r\nAuthorization: Basic " + kLogin.toBase64() + "\r\n")))
                return Reply::ok(jpegOf(Qt::red));
            return Reply::ok("denied", "WWW-Authenticate: Basic realm=\"cam\"\r\n", 401);
        });
        plain = server.url(QStringLiteral("/cam.jpg"));
        withLogin = QString(plain).replace(QStringLiteral("http://"), QStringLiteral("http://alice:s3cret@"));
    }

    bool pictureShown()
    {
        return Fixtures::waitUntil([this] { return !browser->imagen->GetPicture().isNull(); }, 30000);
    }

    // A link file with the login in its address and none on its credentials line, as an
    // older run or the user wrote it; the browser reads its libraries afresh.
    void writeLinkFile(const QString &path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(withLogin.toUtf8() + "\n0\nUserID\n\n\n\n\n\n");
        file.close();
        delete ExplorerWin::instance();
        browser = ExplorerWin::instance();
    }

    // Answers the webcam dialog: it shows the address without the login, the login in
    // its user name and password fields, and no password in its title.
    ScriptedDialogs::Answer checkAndPressOk(const QString &name = {})
    {
        return [this, name](QDialog &dialog) {
            EXPECT_EQ(dialog.findChild<QPlainTextEdit *>(QStringLiteral("urlField"))->toPlainText(), plain);
            EXPECT_EQ(dialog.findChild<QLineEdit *>(QStringLiteral("userNameField"))->text(), u"alice");
            EXPECT_EQ(dialog.findChild<QLineEdit *>(QStringLiteral("passwordField"))->text(), u"s3cret");
            if (!name.isEmpty())
                dialog.findChild<QLineEdit *>(QStringLiteral("nameField"))->setText(name);
            EXPECT_FALSE(dialog.windowTitle().contains(u"s3cret"));
            dialog.findChild<QPushButton *>(QStringLiteral("okbut"))->click();
            return dialog.result();
        };
    }

    QString plain;
    QString withLogin;
};

struct Command
{
    const char *name;
    // Writes the link file as the command does; its path.
    std::function<QString(LinkFileLogin &)> write;
    // The lines the file holds: the login moved out of the address, or the file copied as it was.
    bool loginOnItsOwnLine;
};

void PrintTo(const Command &row, std::ostream *out) { *out << row.name; }

class LinkFileLoginCommands : public LinkFileLogin, public ::testing::WithParamInterface<Command>
{
};

TEST_P(LinkFileLoginCommands, WriteAFileThatOpensWithoutAPrompt)
{
    const QString file = GetParam().write(*this);
    ASSERT_FALSE(file.isEmpty());
    const QByteArray written = contents(file);
    if (GetParam().loginOnItsOwnLine) {
        EXPECT_EQ(written, plain.toUtf8() + "\n0\nUserID\n" + kLogin + "\n\n\n\n\n");
        const QFileDevice::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                                | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        EXPECT_EQ(QFile::permissions(file) & others, QFileDevice::Permissions()) << "owner-only";
    } else {
        EXPECT_EQ(written, withLogin.toUtf8() + "\n0\nUserID\n\n\n\n\n\n");
    }

    // Opened later, in a browser that has forgotten everything: no prompt.
    delete ExplorerWin::instance();
    browser = ExplorerWin::instance();
    const QStringList before = dialogs.seen();
    const qsizetype requests = server.requestCount();
    Q_EMIT browser->userCamsList->FileDoubleClicked(file);
    ASSERT_TRUE(pictureShown());
    EXPECT_EQ(dialogs.seen(), before) << "asked for a login the file holds";
    ASSERT_GE(server.requestCount(), requests + 2);
    EXPECT_FALSE(server.requests().at(requests).contains("Authorization"));
    EXPECT_TRUE(server.requests().constLast().contains(QByteArray("Authorization: Basic " + kLogin.toBase64())));

    QStringList shown{browser->windowTitle(), browser->urlText->text()};
    for (int row = 0; row < browser->userCamsList->rowCount(); ++row)
        shown << browser->userCamsList->model()->index(row, 0).data().toString();
    for (const QString &text : std::as_const(shown))
        EXPECT_FALSE(text.contains(u"s3cret")) << qPrintable(text);
    browser->Stop();
}

const Command kCommands[] = {
    {"Add",
     [](LinkFileLogin &t) {
         // The webcam on show came from a typed address, its 401 answered from the address.
         t.browser->urlText->setText(t.withLogin);
         t.browser->DoView();
         EXPECT_TRUE(t.pictureShown());
         EXPECT_TRUE(t.dialogs.seen().isEmpty());
         t.dialogs.then(t.checkAndPressOk(QStringLiteral("Plage")));
         Q_EMIT t.browser->newCamBut->Action(QString(), -2);
         t.browser->Stop();
         return t.user.path("Plage");
     },
     true},
    {"Edit",
     [](LinkFileLogin &t) {
         t.writeLinkFile(t.user.path("Harbour"));
         t.browser->Tabs->setValue(1);
         t.select(t.browser->userCamsList, t.user.path("Harbour"));
         t.dialogs.then(t.checkAndPressOk());
         Q_EMIT t.browser->editbut->Action(QString(), -2);
         return t.user.path("Harbour");
     },
     true},
    {"Copy",
     [](LinkFileLogin &t) {
         t.writeLinkFile(t.standard.path("Space/Sun"));
         t.select(t.browser->camsList, t.standard.path("Space/Sun"));
         t.browser->MoveToUsers();
         // Copied on a thread of its own.
         EXPECT_TRUE(Fixtures::waitUntil([&t] { return QFile::exists(t.user.path("Sun")); }));
         return t.user.path("Sun");
     },
     false},
};

INSTANTIATE_TEST_SUITE_P(Browser, LinkFileLoginCommands, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<Command> &info) { return std::string(info.param.name); });

} // namespace
