#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include "runtime/atomicfile.h"
#include "shared/downloadfiles.h"

namespace {

// The temporary folder of the process is the test's own for its scope.
class OwnTemporaryFolder
{
public:
    OwnTemporaryFolder() : m_old(qgetenv("TMPDIR")) { qputenv("TMPDIR", QFile::encodeName(m_folder.path())); }
    ~OwnTemporaryFolder()
    {
        if (m_old.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_old);
    }
    QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    QByteArray m_old;
};

// What a run killed in the middle of its downloads would leave in the folder.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

TEST(DownloadFiles, AreNewPrivateNamelessAndDeletedOnce)
{
    OwnTemporaryFolder temporary;
    const int probe = ::open(QFile::encodeName(temporary.path()).constData(), O_TMPFILE | O_RDWR, 0600);
    const bool nameless = probe >= 0;
    if (probe >= 0)
        ::close(probe);

    QSet<QString> files;
    for (int i = 0; i < 20; ++i) {
        const QString file = Utilidades::GetNewTempFile();
        ASSERT_FALSE(file.isEmpty());
        EXPECT_FALSE(files.contains(file));
        files.insert(file);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 0);
        // A download writes it by its path, and the picture is read from it the same way.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::ReadWrite)) << out.errorString().toStdString();
        EXPECT_EQ(out.write("picture " + QByteArray::number(i)), 9 + (i > 9));
        out.close();
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), "picture " + QByteArray::number(i));
    }
    // Nothing carries a name, or only the program's mark where the file system cannot
    // make a file without one.
    for (const QString &name : namesIn(temporary.path()))
        EXPECT_TRUE(!nameless && Runtime::isLeftoverName(QFile::encodeName(name))) << name.toStdString();
    for (const QString &file : std::as_const(files)) {
        Utilidades::DeleteTempFile(file);
        EXPECT_FALSE(QFileInfo::exists(file));
        Utilidades::DeleteTempFile(file); // a second time does nothing
    }
    Utilidades::DeleteTempFile(QString());
    EXPECT_EQ(namesIn(temporary.path()), QStringList());
}

// A process short of descriptors holds none for a download: it gets a marked file with a
// name instead, which costs a descriptor only while it is written.
TEST(DownloadFiles, AProcessShortOfDescriptorsHoldsNoneForADownload)
{
    OwnTemporaryFolder temporary;
    rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    const int next = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(next, 0);
    ::close(next);
    // The next descriptor is in the upper half of what the process may open.
    rlimit low = old;
    low.rlim_cur = rlim_t(next) + 4;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const QString file = Utilidades::GetNewTempFile();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);

    ASSERT_FALSE(file.isEmpty());
    EXPECT_FALSE(file.startsWith(QStringLiteral("/proc/"))) << file.toStdString();
    EXPECT_EQ(namesIn(temporary.path()).size(), 1);
    for (const QString &name : namesIn(temporary.path()))
        EXPECT_TRUE(Runtime::isLeftoverName(QFile::encodeName(name))) << name.toStdString();
    Utilidades::DeleteTempFile(file);
    EXPECT_EQ(namesIn(temporary.path()), QStringList());
}

} // namespace
