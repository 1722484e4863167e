#pragma once

#include "tearoff/tearoffwin.h"

// The floating torn-off webcam window, which stays above the others. Like the
// normal one it is today only what the application shell reaches of it.
class TearOffWinFloat : public TearOffWin
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TearOffWinFloat)

public:
    explicit TearOffWinFloat(QWidget *parent = nullptr);
    ~TearOffWinFloat() override;
};
