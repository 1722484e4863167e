#include "secondstart.h"

#include <cstdio>

#include <QApplication>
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

// How long a start waits for a program that holds the lock and does not listen (it is
// quitting) to end, before it says so.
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
    if (!app || app->isClosed())
        return;
    QWidget *window = QApplication::activeModalWidget();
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
    QObject::connect(&app, &App::closing, &one, [&one] { one.stopListening(); });
    one.answer([answering](const SingleInstance::Request &request) { comeForward(*answering, request.startupId); });
}

} // namespace SecondStart
