#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#ifdef OCULORA_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    // Every test process gets its own HOME, XDG and temporary folders, so nothing is
    // written outside them and tests never see each other's files.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/oculora-test-XXXXXX"));
    if (!home.isValid())
        return 2;
    const QByteArray root = QFile::encodeName(home.path());
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/.config");
    qputenv("XDG_DATA_HOME", root + "/.local/share");
    qputenv("XDG_CACHE_HOME", root + "/.cache");
    qputenv("XDG_STATE_HOME", root + "/.local/state");
    // Printing tests print to PDF files; no print server is ever asked for printers.
    qputenv("CUPS_SERVER", root + "/no-print-server");
    QDir().mkpath(home.path() + QStringLiteral("/.config"));
    // Temporary files too, beside the home: a test that counts what it left there must
    // not count another test process's.
    QTemporaryDir temporary(QDir::tempPath() + QStringLiteral("/oculora-tmp-XXXXXX"));
    if (!temporary.isValid())
        return 2;
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
