#include "browser/explorerwin.h"

#include <QCloseEvent>
#include <QMenuBar>

#include "app/app.h"
#include "app/menubar.h"
#include "app/prefwindow.h"

namespace {
ExplorerWin *g_explorerWin = nullptr;
}

ExplorerWin *ExplorerWin::instance()
{
    if (!g_explorerWin)
        g_explorerWin = new ExplorerWin;
    return g_explorerWin;
}

bool ExplorerWin::exists()
{
    return g_explorerWin != nullptr;
}

ExplorerWin::ExplorerWin()
{
    setObjectName(QStringLiteral("ExplorerWin"));
    setWindowTitle(tr("Oculora Browser"));
    setCentralWidget(new QWidget(this));
    resize(951, 703);
    Menu()->attachTo(menuBar());
    REALEasyPrefs::GetPrefWindow(QStringLiteral("WebCamWin"), this);
}

ExplorerWin::~ExplorerWin()
{
    if (g_explorerWin == this)
        g_explorerWin = nullptr;
}

void ExplorerWin::closeEvent(QCloseEvent *event)
{
    const App *app = App::instance();
    if (app && !app->isQuitting()) {
        hide();
        Menu()->setText(QStringLiteral("ShowWebCams"), tr("Show Oculora Browser"));
        event->ignore();
        Q_EMIT hiddenByClose();
        return;
    }
    REALEasyPrefs::SetPrefWindow(QStringLiteral("WebCamWin"), this);
    event->accept();
}
