#include "runtime/desktopopener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "runtime/programenvironment.h"

namespace Runtime {

bool startDesktopOpener(const QUrl &url, std::function<void(bool succeeded)> ended)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return QDesktopServices::openUrl(url);
    // No parent: a quit while the opener still waits on the browser it started must
    // leave both running.
    auto *process = new QProcess;
    process->setProgram(opener);
    // The address is one argument, never read by a shell.
    process->setArguments({QString::fromLatin1(url.toEncoded())});
    // The environment the program was started with, not the changes it made for itself.
    process->setProcessEnvironment(ProgramEnvironment::forStartedPrograms());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, ended = std::move(ended)](int code, QProcess::ExitStatus status) {
                         process->deleteLater();
                         if (ended)
                             ended(status == QProcess::NormalExit && code == 0);
                     });
    process->start();
    if (!process->waitForStarted()) {
        delete process;
        return false;
    }
    return true;
}

} // namespace Runtime
