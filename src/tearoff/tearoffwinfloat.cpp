#include "tearoff/tearoffwinfloat.h"

void TearOffWinFloat::ShowMe()
{
    show();
    raise();
    activateWindow();
}

void TearOffWinFloat::HideMe()
{
    hide();
}
