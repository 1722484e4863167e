/*
 * Constructs the always-on-top torn-off window as a kFloating base window.
 */
#include "tearoff/tearoffwinfloat.h"

TearOffWinFloat::TearOffWinFloat(QWidget *parent) : TearOffWinBase(TearOffKind::kFloating, parent)
{
}

TearOffWinFloat::~TearOffWinFloat() = default;
