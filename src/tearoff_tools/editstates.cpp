#include "tearoff_tools/editstates.h"

#include "app/utilidades.h"

editStates &editStates::instance()
{
    static editStates single;
    return single;
}

void editStates::Show()
{
    Utilidades::NotImplemented();
}
