#include "tools/checkcamswin.h"

#include "app/utilidades.h"

CheckCamsWin &CheckCamsWin::instance()
{
    static CheckCamsWin single;
    return single;
}

void CheckCamsWin::Show()
{
    Utilidades::NotImplemented();
}
