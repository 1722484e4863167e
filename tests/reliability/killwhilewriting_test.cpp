#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "desktop/deskcaminfo.h"
#include "runtime/atomicfile.h"
#include "shared/cwebcam.h"
#include "shared/realeasyprefs.h"
#include "shared/recentcamsfile.h"
#include "shared/tearfile.h"
#include "tearoff_tools/statefile.h"

// The program killed with SIGKILL at any moment while it rewrites one of its files: the
// file is then the old one or the new one, whole, and nothing lies beside it that the
// next launch would take for a file of its own (a tear file, a state, a webcam): at most
// a hidden temporary file.
namespace {

// Two versions of very different lengths, so a cut file matches neither.
QString filler(int version)
{
    return version == 0 ? QStringLiteral("short") : QString(6000, u'x');
}

struct Rewrite {
    const char *name;
    const char *fileName;
    // Writes the given version (0 or 1) of the file at path with the program's writer.
    std::function<bool(const QString &path, int version)> write;
};

void PrintTo(const Rewrite &row, std::ostream *out) { *out << row.name; }

CWebCamPtr webcam(const QString &linkFile, int version)
{
    auto cam = std::make_shared<CWebCam>();
    cam->wcName = QStringLiteral("Harbour");
    cam->wcURL = QStringLiteral("http://127.0.0.1:8080/cam.jpg");
    cam->wcInfo = filler(version);
    cam->wcLinkFile = linkFile;
    return cam;
}

const Rewrite kRewrites[] = {
    {"Preferences", "Oculora Prefs.",
     [](const QString &, int version) {
         REALEasyPrefs::SetPrefString(QStringLiteral("Filler"), filler(version));
         return REALEasyPrefs::WritePrefsFile();
     }},
    {"RecentList", "recent.txt",
     [](const QString &path, int version) {
         return RecentCamsFile::write(path, {webcam({}, version), webcam({}, 1 - version)});
     }},
    {"TearFile", "Harbour",
     [](const QString &path, int version) {
         TearFile::Record record;
         record.title = QStringLiteral("Harbour");
         record.url = QStringLiteral("http://127.0.0.1:8080/cam.jpg");
         record.camInfo = filler(version);
         return TearFile::write(path, record);
     }},
    {"WindowState", "Morning",
     [](const QString &path, int version) {
         QList<StateFile::Line> lines;
         for (int i = 0; i < (version == 0 ? 1 : 200); ++i)
             lines.append({QStringLiteral("http://127.0.0.1:8080/%1.jpg").arg(i), QRect(i, i, 320, 240)});
         return StateFile::write(path, lines);
     }},
    {"MonitorSettings", "mon0.inf",
     [](const QString &path, int version) {
         return DeskCamInfo{QStringLiteral("http://127.0.0.1:8080/") + filler(version), 3, QStringLiteral("1")}
             .write(path);
     }},
    // The list caches, the monitor pictures and the vote record are written as bytes.
    {"CacheAndMonitorPicture", "newcams.txt",
     [](const QString &path, int version) {
         return Runtime::writeFileAtomically(path, filler(version).toLatin1()).ok();
     }},
    {"LinkFile", "Harbour",
     [](const QString &path, int version) { return webcam(path, version)->WriteToItsLinkFile(); }},
};

class KillWhileWriting : public testing::TestWithParam<Rewrite>
{
};

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST_P(KillWhileWriting, LeavesTheOldOrTheNewFileAndNothingElse)
{
    const Rewrite &rewrite = GetParam();
    const QString folderName = QStringLiteral("Kill %1").arg(QLatin1String(rewrite.name));
    REALEasyPrefs::InitPrefFile(QLatin1String(rewrite.fileName), folderName);
    const QString folder = REALEasyPrefs::prefFolder();
    const QString path = QDir(folder).filePath(QLatin1String(rewrite.fileName));

    QByteArray versions[2];
    for (int version : {1, 0}) {
        ASSERT_TRUE(rewrite.write(path, version));
        versions[version] = contents(path);
    }
    ASSERT_NE(versions[0], versions[1]);

    std::random_device seed;
    const unsigned firstSeed = seed();
    std::mt19937 random(firstSeed);
    std::uniform_int_distribution<int> micros(0, 20000);
    for (int round = 0; round < 6; ++round) {
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            for (int i = 0;; ++i)
                rewrite.write(path, i % 2);
        }
        const int delay = micros(random);
        usleep(useconds_t(delay));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        const QByteArray now = contents(path);
        EXPECT_TRUE(now == versions[0] || now == versions[1])
            << "killed after " << delay << " us (seed " << firstSeed << "): " << now.size() << " bytes";
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::System);
        EXPECT_EQ(left, QStringList{QLatin1String(rewrite.fileName)}) << "killed after " << delay << " us";
        // The next launch deletes a hidden temporary file that the kill left, and
        // only that.
        Runtime::removeLeftovers(folder);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{QLatin1String(rewrite.fileName)})
            << "killed after " << delay << " us";
    }
    REALEasyPrefs::ResetForTests();
}

INSTANTIATE_TEST_SUITE_P(EveryRewrittenFile, KillWhileWriting, testing::ValuesIn(kRewrites),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
