#include "tearoff/tearoffwinfloat.h"

TearOffWinFloat::TearOffWinFloat(QWidget *parent) : TearOffWin(parent)
{
    setObjectName(QStringLiteral("TearOffWinFloat"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
}

TearOffWinFloat::~TearOffWinFloat() = default;
