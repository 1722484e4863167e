#pragma once

#include "tearoff/tearoffwinbase.h"

// The normal torn-off webcam window: a document window, the one the browser tears a
// webcam off into.
class TearOffWin : public TearOffWinBase
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TearOffWin)

public:
    explicit TearOffWin(QWidget *parent = nullptr);
    ~TearOffWin() override;
};
