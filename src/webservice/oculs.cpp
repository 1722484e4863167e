#include "webservice/oculs.h"

#include "app/app.h"
#include "app/menubar.h"

namespace {
Oculs *g_oculs = nullptr;
}

Oculs *Oculs::instance()
{
    if (!g_oculs)
        g_oculs = new Oculs;
    return g_oculs;
}

Oculs::Oculs()
{
    setObjectName(QStringLiteral("Oculs"));
}

Oculs::~Oculs()
{
    if (g_oculs == this)
        g_oculs = nullptr;
}

void Oculs::Open()
{
}

void Oculs::Start()
{
    // The settings socket comes with the web-service change.
}

bool Oculs::canClose()
{
    App *app = App::instance();
    return !app || app->CheckCamsRecording();
}

MenuItem *Oculs::menuItem(const QString &name) const
{
    return Menu()->item(name);
}

MenuItem *Oculs::menuItem(const QString &name, int index) const
{
    return Menu()->item(name, index);
}
