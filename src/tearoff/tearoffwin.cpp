#include "tearoff/tearoffwin.h"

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
