#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

// What a test asks of the whole process (a library not loaded yet) may have been spoilt
// by an earlier test of the same run: then the test runs again alone, in a fresh process
// of this binary. True when it did so (and the test there passed); false when it runs
// here, in a process that is fresh already or where nothing was spoilt.
inline bool ranInAFreshProcess(bool spoilt, const char *test)
{
    if (!spoilt || !qEnvironmentVariableIsEmpty("OCULORA_FRESH_PROCESS"))
        return false;
    QProcess fresh;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OCULORA_FRESH_PROCESS"), QStringLiteral("1"));
    fresh.setProcessEnvironment(environment);
    fresh.setProcessChannelMode(QProcess::MergedChannels);
    fresh.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + QLatin1String(test)});
    EXPECT_TRUE(fresh.waitForFinished(60000));
    EXPECT_EQ(fresh.exitCode(), 0) << fresh.readAll().toStdString();
    return true;
}
