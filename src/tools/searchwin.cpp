#include "tools/searchwin.h"

#include "app/utilidades.h"

void SearchWin::NewSearch()
{
    Utilidades::NotImplemented();
}
