#pragma once

#include "tearoff/tearoffwinbase.h"

// The floating torn-off webcam window: it stays above every other window.
class TearOffWinFloat : public TearOffWinBase
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TearOffWinFloat)

public:
    explicit TearOffWinFloat(QWidget *parent = nullptr);
    ~TearOffWinFloat() override;
};
