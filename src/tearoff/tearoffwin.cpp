#include "tearoff/tearoffwin.h"

#include <QLabel>

#include "app/app.h"

TearOffWin::TearOffWin()
    : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("TearOffWin"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_imagen = new QLabel(this);
    m_imagen->setObjectName(QStringLiteral("imagen"));
    m_imagen->setAlignment(Qt::AlignCenter);
}

TearOffWin::~TearOffWin()
{
    if (App *app = App::instance())
        app->CamWins.removeAll(this);
}

void TearOffWin::ViewWebCam(const CWebCamPtr &cam, const QPixmap &pic)
{
    m_cam = cam;
    setWindowTitle(cam->wcName);
    m_imagen->setPixmap(pic);
    const QSize size = pic.isNull() ? QSize(320, 240) : pic.size();
    m_imagen->resize(size);
    resize(size);
    show();
    if (App *app = App::instance())
        app->CamWins.append(this);
}

QPixmap TearOffWin::picture() const
{
    return m_imagen->pixmap();
}
