#include "programparts.h"

#include <QApplication>
#include <QMessageBox>

#include "app/app.h"
#include "app/crecentcams.h"
#include "browser/explorerwin.h"
#include "runtime/dialogseam.h"
#include "webservice/oculs.h"

void ProgramParts::makeDefaultView()
{
    Oculs::instance();
}

void ProgramParts::openDefaultView()
{
    Oculs::instance()->Open();
}

bool ProgramParts::defaultViewCanClose()
{
    return Oculs::instance()->canClose();
}

namespace {

// The browser window, made on first use. Closing it hides it; with nothing else of
// the program on screen that is a quit, as there would be no way back to it.
ExplorerWin *browser(ProgramParts &parts)
{
    const bool made = ExplorerWin::exists();
    ExplorerWin *window = ExplorerWin::instance();
    if (!made) {
        QObject::connect(window, &ExplorerWin::hiddenByClose, window, [&parts] {
            App *app = App::instance();
            if (app && !parts.anyWindowVisible() && !app->quit())
                parts.showBrowser();
        }, Qt::QueuedConnection); // after the close event: the quit closes the window for good
    }
    return window;
}

} // namespace

void ProgramParts::showBrowser()
{
    ExplorerWin *browser = ::browser(*this);
    browser->show();
    browser->raise();
    browser->activateWindow();
}

bool ProgramParts::browserVisible() const
{
    return ExplorerWin::exists() && ExplorerWin::instance()->isVisible();
}

void ProgramParts::closeBrowser()
{
    if (ExplorerWin::exists())
        ExplorerWin::instance()->close();
}

void ProgramParts::storeBrowserLists()
{
    // The browser's library lists come with the browser change.
}

void ProgramParts::closeSearch()
{
    // The search window comes with the search change.
}

void ProgramParts::openTearOffCams()
{
    // Torn-off and desktop webcam windows come with their own changes.
}

void ProgramParts::closeAllWindows()
{
    // Torn-off windows come with their own change.
}

bool ProgramParts::anyWindowVisible() const
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->isWindow() && !window->inherits("QDialog")
            && !window->inherits("QMenu"))
            return true;
    }
    return false;
}

void ProgramParts::createDesktopGroup()
{
    // Desktop webcam windows come with their own change.
}

std::unique_ptr<CRecentCams> ProgramParts::newRecentList(const QString &prefFolder)
{
    return std::make_unique<CRecentCams>(prefFolder);
}

void ProgramParts::showAbout()
{
    // The about box comes with its own change; until then the name and version.
    QMessageBox box(QMessageBox::NoIcon, QObject::tr("About Oculora"),
                    QStringLiteral("Oculora %1").arg(QCoreApplication::applicationVersion()), QMessageBox::Ok);
    Runtime::DialogSeam::showModal(box);
}

void ProgramParts::showPreferences()
{
    // The preferences dialog comes with its own change.
}
