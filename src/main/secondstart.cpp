#include "secondstart.h"

#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>

#include "app/app.h"
#include "app/sessionbus.h"
#include "app/singleinstance.h"
#include "browser/explorerwin.h"
#include "programparts.h"
#include "startupnotice.h"

namespace SecondStart {

namespace {

// How long a start waits for the running program, however it behaves (quitting and no
// longer listening, stopped, busy), before it says so.
constexpr int kUnreachedMs = 10000;

// A window of this start, on its own display; the error output alone where there is none.
void tell(int &argc, char **argv, const QString &text)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(text));
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform == "offscreen" || platform == "minimal"
        || (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")))
        return;
    // Qt's accessibility asks for the session bus as the program's own start does.
    SessionBus::preventAutolaunch();
    QApplication application(argc, argv);
    QMessageBox box(QMessageBox::Information, QStringLiteral("Oculora"), text, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("AlreadyRunning"));
    box.exec();
}

struct Answering
{
    bool opened = false;
    std::optional<QByteArray> waiting; // the notice of a start answered before the launch ended
};

void comeForward(Answering &answering, const QByteArray &startupId)
{
    App *app = App::instance();
    if (!app)
        return;
    QWidget *window = QApplication::activeModalWidget();
    if (app->isClosed()) {
        // The quit asks something (a write failed): that comes forward, and the start,
        // which waits to be the program, keeps its launcher's notice for then.
        if (window)
            ProgramParts::showNormal(window);
        return;
    }
    if (window) {
        ProgramParts::showNormal(window);
    } else if (!answering.opened) {
        answering.waiting = startupId;
        return;
    } else {
        app->ShowBrowser();
        window = ExplorerWin::instance();
    }
    StartupNotice::handTo(window, startupId);
}

} // namespace

std::optional<int> handOver(SingleInstance &one, int &argc, char **argv)
{
    // Root started with a user's HOME, say: whatever it wrote there would be root's, and
    // the user's own start could not read it.
    if (const QString owner = one.othersFolder(); !owner.isEmpty()) {
        tell(argc, argv,
             QApplication::translate("SecondStart", "Oculora does not start: its settings folder belongs to another "
                                                    "user (%1), and Oculora writes nothing into another user's "
                                                    "settings. Start it as %1, or with a home folder of your own.\n\n%2")
                 .arg(owner, QDir::toNativeSeparators(one.realFolder())));
        return 1;
    }
    if (one.claim())
        return std::nullopt;
    const SingleInstance::Request request{qgetenv("DISPLAY"), qgetenv("DESKTOP_STARTUP_ID")};
    switch (one.askRunning(request, kUnreachedMs)) {
    case SingleInstance::Ask::Answered:
        return 0;
    case SingleInstance::Ask::Claimed:
        return std::nullopt;
    case SingleInstance::Ask::Elsewhere:
        tell(argc, argv,
             QApplication::translate("SecondStart", "Oculora is already running on another display (%1). Quit it "
                                                    "there to use it here.")
                 .arg(QString::fromLocal8Bit(one.runningDisplay())));
        return 0;
    case SingleInstance::Ask::NoAnswer:
        break;
    }
    tell(argc, argv, QApplication::translate("SecondStart", "Oculora is already running and does not answer."));
    return 1;
}

void answer(SingleInstance &one, App &app)
{
    auto answering = std::make_shared<Answering>();
    QObject::connect(&app, &App::opened, &one, [answering] {
        answering->opened = true;
        if (const std::optional<QByteArray> waiting = std::exchange(answering->waiting, std::nullopt))
            comeForward(*answering, *waiting);
    });
    // Until the program really ends, a later start is answered, and waits for it.
    QObject::connect(&app, &App::closing, &one, [&one] { one.setQuitting(); });
    QObject::connect(&app, &App::closed, &one, [&one] { one.stopListening(); });
    one.answer([answering](const SingleInstance::Request &request) { comeForward(*answering, request.startupId); });
}

} // namespace SecondStart
