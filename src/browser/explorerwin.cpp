#include "browser/explorerwin.h"

#include <QCloseEvent>
#include <QMenuBar>

#include "app/app.h"
#include "app/crecentcams.h"
#include "app/menubar.h"
#include "app/prefwindow.h"
#include "shared/leadingnumber.h"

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

void ExplorerWin::Stop()
{
    // Nothing downloads yet: the browser change adds the download and its timers.
}

void ExplorerWin::GetNewWebCam(const CWebCamPtr &cam)
{
    App *app = App::instance();
    if (app && app->RecentList)
        app->RecentList->AddWebcam(cam);
    // Showing and fetching the picture come with the browser change.
}

void ExplorerWin::ViewOcul(const QString &record)
{
    const QStringList fields = record.split(u',');
    const auto field = [&fields](int n) { return n <= fields.size() ? fields.at(n - 1) : QString(); };
    auto cam = std::make_shared<CWebCam>(field(3), Utilidades::leadingNumber(field(2)), field(1), field(4), field(5),
                                         field(6));
    show();
    raise();
    GetNewWebCam(cam);
}
