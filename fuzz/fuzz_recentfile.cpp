// Any bytes as "recent.txt": reading must not fail nor give more than the list keeps,
// and what is written back must read back into the same records.

#include <cstdint>
#include <cstdlib>

#include <QFile>
#include <QTemporaryDir>

#include "shared/recentcamsfile.h"

namespace {

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

bool same(const CWebCam &a, const CWebCam &b)
{
    return a.wcName == b.wcName && a.wcURL == b.wcURL && a.wcRate == b.wcRate && a.wcUserID == b.wcUserID
        && a.wcPass == b.wcPass && a.wcInfo == b.wcInfo && a.wcEmail == b.wcEmail && a.wcICQ == b.wcICQ
        && a.wcReferer == b.wcReferer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!workDir().isValid())
        std::abort();
    const QString path = workDir().filePath(QStringLiteral("recent.txt"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }

    const QList<CWebCamPtr> cams = RecentCamsFile::read(path);
    if (cams.size() > RecentCamsFile::kMaxRecords)
        std::abort();
    if (!RecentCamsFile::write(path, cams))
        std::abort();
    const QList<CWebCamPtr> back = RecentCamsFile::read(path);
    if (back.size() != cams.size())
        std::abort();
    for (qsizetype k = 0; k < cams.size(); ++k) {
        if (!same(*cams[k], *back[k]))
            std::abort();
    }
    return 0;
}
