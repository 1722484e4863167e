#include <gtest/gtest.h>

#include <unistd.h>

#include <QByteArray>
#include <QList>

#include "app/startup.h"

namespace {

QList<QByteArray> environment()
{
    QList<QByteArray> variables;
    for (char **variable = environ; *variable; ++variable)
        variables << QByteArray(*variable);
    return variables;
}

// The launcher's start-up notice goes last in the environment, where taking it out moves
// no other variable; the environment is otherwise as it was. Without a notice nothing
// changes.
TEST(Startup, PutsTheLaunchersStartupNoticeLast)
{
    qunsetenv("DESKTOP_STARTUP_ID");
    const QList<QByteArray> without = environment();
    Startup::putStartupNoticeLast();
    EXPECT_EQ(environment(), without);

    qputenv("DESKTOP_STARTUP_ID", "launcher_TIME42");
    qputenv("OCULORA_SET_AFTER_THE_NOTICE", "after");
    ASSERT_NE(environment().constLast(), "DESKTOP_STARTUP_ID=launcher_TIME42");
    QList<QByteArray> others = environment();
    others.removeAll("DESKTOP_STARTUP_ID=launcher_TIME42");

    Startup::putStartupNoticeLast();
    QList<QByteArray> after = environment();
    EXPECT_EQ(after.takeLast(), "DESKTOP_STARTUP_ID=launcher_TIME42");
    EXPECT_EQ(after, others);

    qunsetenv("DESKTOP_STARTUP_ID");
    qunsetenv("OCULORA_SET_AFTER_THE_NOTICE");
}

} // namespace
