#pragma once

#include <gtest/gtest.h>

#include <QMetaObject>
#include <QTimer>

#include "shared/heldstatus.h"

namespace TestHold {

// Wakes a hold as its timer does, once the test has moved the hold's clock: the timer
// only wakes it, the clock says whether the refusal has had its time.
inline void wake(HeldStatus &hold)
{
    auto *timer = hold.findChild<QTimer *>(QStringLiteral("holdTimer"));
    ASSERT_NE(timer, nullptr);
    ASSERT_TRUE(timer->isActive()) << "nothing held";
    timer->stop();
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection));
}

} // namespace TestHold
