#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "app/linkopener.h"
#include "app/sessionbus.h"
#include "app/utilidades.h"
#include "runtime/programenvironment.h"

namespace {

using Runtime::ProgramEnvironment::set;

std::optional<QByteArray> variable(const char *name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qgetenv(name);
}

void restore(const char *name, const std::optional<QByteArray> &value)
{
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

// A program started without a session bus and under Wayland, as the program changes
// its own environment then, with an "xdg-open" of the test's own first on the PATH: it
// writes what it was given and its environment into a file.
class StartedPrograms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        QFile opener(m_folder.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\n{ printf 'argument %s\\n' \"$1\"; env; } > \"$0.part\" && mv \"$0.part\" \"$0.out\"\n");
        opener.close();
        opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        qputenv("PATH", QFile::encodeName(m_folder.path()) + ':' + m_path.value_or(QByteArray()));
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_folder.filePath(QStringLiteral("no bus here"))));
        qputenv("WAYLAND_DISPLAY", "wayland-0");
        SessionBus::preventAutolaunch();
        set("QT_QPA_PLATFORM", "xcb");
        ASSERT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArray("disabled:"));
    }
    void TearDown() override
    {
        // Through set(), so that the changes it keeps end here as well.
        set("QT_QPA_PLATFORM", m_platform.value_or(QByteArray()));
        set("DBUS_SESSION_BUS_ADDRESS", m_address.value_or(QByteArray()));
        restore("PATH", m_path);
        restore("XDG_RUNTIME_DIR", m_runtime);
        restore("WAYLAND_DISPLAY", m_wayland);
    }

    // The lines the opener wrote, once it has run.
    QList<QByteArray> openerOutput() const
    {
        const QString out = m_folder.filePath(QStringLiteral("xdg-open.out"));
        if (!QTest::qWaitFor([&] { return QFile::exists(out); }, 30000))
            return {};
        QFile file(out);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll().split('\n');
    }

    QTemporaryDir m_folder;
    std::optional<QByteArray> m_path = variable("PATH");
    std::optional<QByteArray> m_address = variable("DBUS_SESSION_BUS_ADDRESS");
    std::optional<QByteArray> m_runtime = variable("XDG_RUNTIME_DIR");
    std::optional<QByteArray> m_wayland = variable("WAYLAND_DISPLAY");
    std::optional<QByteArray> m_platform = variable("QT_QPA_PLATFORM");
};

// Every way the program hands something to another program: a link, a mail address and
// Reveal (which opens the folder where no file manager answers on the bus). The program
// started gets the environment this one was started with, not the changes it made for
// itself.
TEST_F(StartedPrograms, GetTheEnvironmentTheProgramWasStartedWith)
{
    const QString revealed = m_folder.filePath(QStringLiteral("Harbour"));
    const struct
    {
        const char *name;
        std::function<void()> start;
        QByteArray argument;
    } rows[] = {
        {"link", [] { LinkOpener::open(QUrl(QStringLiteral("https://cams.example.org/harbour"))); },
         "https://cams.example.org/harbour"},
        {"mail", [] { LinkOpener::open(QUrl(QStringLiteral("mailto:owner@example.org"))); },
         "mailto:owner@example.org"},
        {"reveal", [&] { Utilidades::RevealFileFinder(revealed); },
         QUrl::fromLocalFile(m_folder.path()).toEncoded()},
    };
    const QByteArray platformBefore = m_platform.value_or(QByteArray());
    // No script answers here, as the program is to start the opener itself: an alert
    // that nothing opened is closed, and counted.
    QStringList alerts;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&alerts] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            alerts << modal->objectName();
            modal->close();
        }
    });
    closer.start(100);
    for (const auto &row : rows) {
        QFile::remove(m_folder.filePath(QStringLiteral("xdg-open.out")));
        row.start();
        const QList<QByteArray> lines = openerOutput();
        ASSERT_FALSE(lines.isEmpty()) << row.name << ": the opener did not run";
        EXPECT_EQ(lines.first(), "argument " + row.argument) << row.name;
        EXPECT_FALSE(lines.contains("DBUS_SESSION_BUS_ADDRESS=disabled:")) << row.name;
        EXPECT_FALSE(std::any_of(lines.cbegin(), lines.cend(),
                                 [](const QByteArray &line) { return line.startsWith("DBUS_SESSION_BUS_ADDRESS="); }))
            << row.name;
        EXPECT_TRUE(lines.contains("QT_QPA_PLATFORM=" + platformBefore)) << row.name;
        EXPECT_TRUE(lines.contains("WAYLAND_DISPLAY=wayland-0")) << row.name;
    }
    EXPECT_TRUE(alerts.isEmpty()) << qPrintable(alerts.join(u", "));
    // The program itself keeps its own.
    EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArray("disabled:"));
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), QByteArray("xcb"));
}

} // namespace
