/*
 * The normal torn-off window: the base class, given the normal kind.
 */
#include "tearoff/tearoffwin.h"

TearOffWin::TearOffWin(QWidget *parent) : TearOffWinBase(TearOffKind::kNormal, parent)
{
}

TearOffWin::~TearOffWin() = default;
