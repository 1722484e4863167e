#include <vector>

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
// name instead, which costs a descriptor only while it is written. Short is counted by the
// descriptors open, not by the number the next one gets: one freed low down among many
// open gets a low number.
TEST(DownloadFiles, AProcessShortOfDescriptorsHoldsNoneForADownload)
{
    const struct
    {
        const char *name;
        int openBeyondNow; // descriptors opened before, at the limit's scale
        bool freeALowOne;
    } rows[] = {
        {"TheNextOneHigh", 0, false},
        {"ALowOneFreedAmongManyOpen", 40, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        OwnTemporaryFolder temporary;
        rlimit old {};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
        std::vector<int> held;
        for (int i = 0; i < row.openBeyondNow; ++i)
            held.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (row.freeALowOne) {
            ::close(held.front());
            held.erase(held.begin());
        }
        const int next = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(next, 0);
        ::close(next);
        // The next descriptor is in the upper half of what the process may open, or
        // more than half of it is open.
        rlimit low = old;
        low.rlim_cur = row.freeALowOne ? rlim_t(next) + 2 * held.size() / 3 + 8 : rlim_t(next) + 4;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
        const QString file = Utilidades::GetNewTempFile();
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
        for (const int fd : held)
            ::close(fd);

        ASSERT_FALSE(file.isEmpty());
        EXPECT_FALSE(file.startsWith(QStringLiteral("/proc/"))) << file.toStdString();
        EXPECT_EQ(namesIn(temporary.path()).size(), 1);
        for (const QString &name : namesIn(temporary.path()))
            EXPECT_TRUE(Runtime::isLeftoverName(QFile::encodeName(name))) << name.toStdString();
        Utilidades::DeleteTempFile(file);
        EXPECT_EQ(namesIn(temporary.path()), QStringList());
    }
}

// Downloads go into the process's temporary folder, or where that is missing or cannot be
// written in, into the system's own: never anywhere else.
TEST(DownloadFiles, GoWhereTheTemporaryFolderIsOrElseToTheSystemsOwn)
{
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    const QString usable = parent.filePath(QStringLiteral("usable"));
    const QString readOnly = parent.filePath(QStringLiteral("read-only"));
    const QString file = parent.filePath(QStringLiteral("a-file"));
    ASSERT_TRUE(QDir().mkpath(usable));
    ASSERT_TRUE(QDir().mkpath(readOnly));
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0555), 0);
    QFile plain(file);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const bool root = ::geteuid() == 0;
    const struct
    {
        const char *name;
        QString tmpdir;
        QString folder;
    } rows[] = {
        {"Usable", usable, usable},
        {"Missing", parent.filePath(QStringLiteral("missing")), QStringLiteral("/tmp")},
        {"AFile", file, QStringLiteral("/tmp")},
        // Root may write anywhere.
        {"ReadOnly", readOnly, root ? readOnly : QStringLiteral("/tmp")},
    };
    const bool hadTmpdir = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray old = qgetenv("TMPDIR");
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        qputenv("TMPDIR", QFile::encodeName(row.tmpdir));
        EXPECT_EQ(Utilidades::DownloadFolder(), row.folder);
        const QString made = Utilidades::GetNewTempFile();
        ASSERT_FALSE(made.isEmpty());
        const QString location = made.startsWith(QStringLiteral("/proc/"))
                                     ? QFileInfo(made).symLinkTarget()
                                     : made;
        EXPECT_TRUE(location.startsWith(row.folder + u'/')) << location.toStdString();
        Utilidades::DeleteTempFile(made);
    }
    if (hadTmpdir)
        qputenv("TMPDIR", old);
    else
        qunsetenv("TMPDIR");
    ::chmod(QFile::encodeName(readOnly).constData(), 0700);
}

} // namespace
