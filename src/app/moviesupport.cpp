#include "app/moviesupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "runtime/atomicfile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "app/lazylibraries.h"

namespace MovieSupport {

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

bool canWriteMovies()
{
    return avcodec_find_encoder_by_name("libx264") != nullptr
        && av_guess_format("mov", nullptr, nullptr) != nullptr;
}

bool canWriteMoviesRemembered()
{
    const QByteArray identity = librariesIdentity();
    QFile remembered(rememberedFile());
    if (!identity.isEmpty() && remembered.open(QIODevice::ReadOnly) && remembered.readAll() == identity)
        return true;
    const bool can = canWriteMovies();
    if (can && !identity.isEmpty()) {
        QDir().mkpath(QFileInfo(rememberedFile()).path());
        // Not kept, the check runs again at the next launch.
        if (const Runtime::WriteResult kept = Runtime::writeFileAtomically(rememberedFile(), identity); !kept)
            qWarning("Oculora: cannot keep %s: %s", qUtf8Printable(rememberedFile()), qUtf8Printable(kept.reason()));
    }
    return can;
}

} // namespace MovieSupport
