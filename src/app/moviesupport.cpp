#include "app/moviesupport.h"

#include <algorithm>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/moviesupportffmpeg.h"
#include "app/programfolders.h"
#include "runtime/atomicfile.h"

namespace MovieSupport {

namespace {

bool keptYes(const QString &path, const QByteArray &identity)
{
    // No file (none beside a check program that has no absolute path) keeps none.
    if (path.isEmpty())
        return false;
    QFile kept(path);
    // An identity is some hundred bytes: a larger file is not one.
    return !identity.isEmpty() && kept.open(QIODevice::ReadOnly) && kept.read(identity.size() + 1) == identity;
}

// The user's own yes, or the one their install kept beside its check program.
bool rememberedYes(const QByteArray &identity, const QString &program)
{
    return keptYes(rememberedFile(), identity) || keptYes(installsAnswerFile(program), identity);
}

void rememberYes(const QByteArray &identity)
{
    if (identity.isEmpty())
        return;
    QDir().mkpath(QFileInfo(rememberedFile()).path());
    // Not kept, the check runs again at the next launch.
    if (const Runtime::WriteResult kept = Runtime::writeFileAtomically(rememberedFile(), identity); !kept)
        qWarning("Oculora: cannot keep %s: %s", qUtf8Printable(rememberedFile()), qUtf8Printable(kept.reason()));
}

// The exit statuses of the check program.
constexpr int kCanWrite = 0;
constexpr int kCannotWrite = 1;

} // namespace

QByteArray librariesIdentity()
{
    return QByteArray::fromStdString(ffmpegLibrariesIdentity(OCULORA_FFMPEG_LIBDIR));
}

QString rememberedFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
           + QStringLiteral("/Oculora/movie support");
}

QString installsAnswerFile(const QString &program)
{
    // Nothing is looked for in the working folder.
    if (!QFileInfo(program).isAbsolute())
        return {};
    return QFileInfo(program).dir().filePath(QStringLiteral("movie support"));
}

QString checkProgram()
{
    const QString folder = ProgramFolders::plugins();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("oculora-moviecheck"));
}

bool canWriteMovies()
{
    return ffmpegWritesMovies();
}

bool canWriteMoviesRemembered()
{
    const QByteArray identity = librariesIdentity();
    if (rememberedYes(identity, checkProgram()))
        return true;
    const bool can = canWriteMovies();
    if (can)
        rememberYes(identity);
    return can;
}

StartupCheck::StartupCheck(const QString &program, std::chrono::milliseconds bound)
    : m_bound(bound)
{
    if (rememberedYes(librariesIdentity(), program))
        m_answer = true;
    else if (program.isEmpty())
        qWarning("Oculora: the program's own folder cannot be found; the movie check is not run");
    else if (!QFileInfo(program).isAbsolute())
        qWarning("Oculora: the movie check is not run from %s, which is no absolute path", qUtf8Printable(program));
    else if (QFileInfo(program).isExecutable())
        m_check.start(program);
}

bool StartupCheck::answer()
{
    if (m_answer)
        return *m_answer;
    std::optional<Runtime::ChildProcess::Ended> ended;
    if (m_check.running()) {
        ended = m_check.waitFor(m_bound);
        if (!ended)
            m_check.kill(std::min<std::chrono::milliseconds>(m_bound, std::chrono::seconds(1)));
    }
    if (ended && ended->exited && ended->status == kCanWrite) {
        rememberYes(librariesIdentity());
        m_answer = true;
    } else if (ended && (!ended->exited || ended->status == kCannotWrite)) {
        m_answer = false;
    } else {
        m_answer = canWriteMoviesRemembered();
    }
    return *m_answer;
}

} // namespace MovieSupport
