#pragma once

// A program of the test's in a folder of its own, for the tests of the children the
// program starts: a script that writes its PID to started, then runs what it is given.

#include <chrono>
#include <thread>

#include <sys/stat.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

struct PidScript
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("child"));
    const QString started = folder.filePath(QStringLiteral("started"));

    void write(const char *script) const
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho $$ > '" + QFile::encodeName(started) + "'\n" + script + "\n");
        file.close();
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0700), 0);
    }
    // The PID it wrote; 0 before it did.
    pid_t pid() const
    {
        QFile file(started);
        return file.open(QIODevice::ReadOnly) ? pid_t(file.readAll().trimmed().toInt()) : 0;
    }
    // Waits (within a minute) until it has written its PID, so that a bound it outlives
    // is one it ran through.
    void waitUntilRunning() const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (pid() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};
