#include "desktop/deskcamssettings.h"

#include "app/utilidades.h"

DeskCamsSettings &DeskCamsSettings::instance()
{
    static DeskCamsSettings single;
    return single;
}

void DeskCamsSettings::ShowModal()
{
    Utilidades::NotImplemented();
}
