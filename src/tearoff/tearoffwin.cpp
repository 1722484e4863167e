#include "tearoff/tearoffwin.h"

#include <QLabel>

#include "app/app.h"

TearOffWin::TearOffWin(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("TearOffWin"));
}

TearOffWin::~TearOffWin()
{
    // Either list may hold the window (a conversion moves it between them); leaving a
    // pointer behind in either would be read by the next menu enabling.
    if (App *app = App::instance()) {
        app->CamWins.removeAll(this);
        app->FCamWins.removeAll(this);
    }
}

void TearOffWin::ViewWebCam(const CWebCamPtr &cam, const QPixmap &pic)
{
    m_cam = cam;
    if (!m_imagen) {
        m_imagen = new QLabel(this);
        m_imagen->setObjectName(QStringLiteral("imagen"));
        m_imagen->setAlignment(Qt::AlignCenter);
        setAttribute(Qt::WA_DeleteOnClose);
    }
    setWindowTitle(cam->wcName);
    m_imagen->setPixmap(pic);
    const QSize size = pic.isNull() ? QSize(320, 240) : pic.size();
    m_imagen->resize(size);
    resize(size);
    show();
    if (App *app = App::instance(); app && !app->CamWins.contains(this))
        app->CamWins.append(this);
}

QPixmap TearOffWin::picture() const
{
    return m_imagen ? m_imagen->pixmap() : QPixmap();
}

void TearOffWin::applyBackColor(bool enabled, const QColor &color)
{
    m_backColorEnabled = enabled;
    m_backColor = color;
    update();
}

void TearOffWin::ShowMe()
{
    show();
    raise();
    activateWindow();
}

void TearOffWin::HideMe()
{
    hide();
}
