#include "app/moviesupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/lazylibraries.h"
#include "app/moviesupportffmpeg.h"
#include "app/programfolders.h"
#include "runtime/atomicfile.h"

namespace MovieSupport {

namespace {

bool rememberedYes(const QByteArray &identity)
{
    QFile remembered(rememberedFile());
    return !identity.isEmpty() && remembered.open(QIODevice::ReadOnly) && remembered.readAll() == identity;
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
    QByteArray identity;
    for (const char *soname : {LazyLibraries::kAvCodec, LazyLibraries::kAvFormat}) {
        const QFileInfo file(QStringLiteral(OCULORA_FFMPEG_LIBDIR "/") + QLatin1String(soname));
        if (!file.exists())
            return {};
        identity += QFile::encodeName(file.canonicalFilePath()) + ' ' + QByteArray::number(file.size()) + ' '
                    + QByteArray::number(file.lastModified().toMSecsSinceEpoch()) + '\n';
    }
    return identity;
}

QString rememberedFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
           + QStringLiteral("/Oculora/movie support");
}

QString checkProgram()
{
    return QDir(ProgramFolders::plugins()).filePath(QStringLiteral("oculora-moviecheck"));
}

bool canWriteMovies()
{
    return ffmpegWritesMovies();
}

bool canWriteMoviesRemembered()
{
    const QByteArray identity = librariesIdentity();
    if (rememberedYes(identity))
        return true;
    const bool can = canWriteMovies();
    if (can)
        rememberYes(identity);
    return can;
}

StartupCheck::StartupCheck(const QString &program, std::chrono::milliseconds bound)
    : m_bound(bound)
{
    if (rememberedYes(librariesIdentity()))
        m_answer = true;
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
            m_check.kill();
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
