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

namespace {

// Points HOME, the XDG folders and TMPDIR at new folders under root, so that nothing is
// written outside them and what one test leaves there no later test sees.
void useFreshFolders(const QString &root)
{
    const QByteArray home = QFile::encodeName(root + QStringLiteral("/home"));
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    qputenv("XDG_STATE_HOME", home + "/.local/state");
    // Printing tests print to PDF files; no print server is ever asked for printers.
    qputenv("CUPS_SERVER", home + "/no-print-server");
    QDir().mkpath(root + QStringLiteral("/home/.config"));
    // Temporary files too: a test that counts what it left there must not count another
    // test's.
    QDir().mkpath(root + QStringLiteral("/tmp"));
    qputenv("TMPDIR", QFile::encodeName(root + QStringLiteral("/tmp")));
}

// Each test of a process starts in folders of its own, as it does when ctest runs it
// alone; they are all removed with the process's folder at its end.
class FreshFoldersPerTest final : public ::testing::EmptyTestEventListener
{
public:
    explicit FreshFoldersPerTest(const QString &root) : m_root(root) {}
    void OnTestStart(const ::testing::TestInfo &) override
    {
        useFreshFolders(m_root + QStringLiteral("/test") + QString::number(++m_count));
    }

private:
    QString m_root;
    int m_count = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/oculora-test-XXXXXX"));
    if (!root.isValid())
        return 2;
    useFreshFolders(root.path() + QStringLiteral("/process"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshFoldersPerTest(root.path()));
    return RUN_ALL_TESTS();
}
