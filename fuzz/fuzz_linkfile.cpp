// Any bytes as a link file: reading must not fail, and what is written back must read
// back into the same record.

#include <cstdint>
#include <cstdlib>

#include <QFile>
#include <QTemporaryDir>

#include "runtime/credentials.h"
#include "shared/cwebcam.h"

namespace {

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

bool sameLines(const CWebCam &a, const CWebCam &b)
{
    return a.wcURL == b.wcURL && a.wcRate == b.wcRate && a.wcUserID == b.wcUserID && a.wcPass == b.wcPass
        && a.wcInfo == b.wcInfo && a.wcEmail == b.wcEmail && a.wcICQ == b.wcICQ && a.wcReferer == b.wcReferer
        && a.wcName == b.wcName;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!workDir().isValid())
        std::abort();
    const QString path = workDir().filePath(QStringLiteral("Fuzz Cam"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }

    CWebCam cam;
    if (!cam.ReadFromLinkFile(path))
        std::abort();
    if (!cam.WriteToItsLinkFile())
        std::abort();
    CWebCam back;
    if (!back.ReadFromLinkFile(path) || !sameLines(cam, back))
        std::abort();
    // The copy and the name rules on whatever address the bytes gave: the name is the
    // address after its scheme, without its login.
    CWebCamPtr copy = back.GetACopy();
    copy->SetName();
    const QString tail = Credentials::withoutUserInfo(back.wcURL).mid(7);
    if (copy->wcName != (tail.size() >= 32 ? tail.chopped(1) + QStringLiteral("...") : tail))
        std::abort();
    return 0;
}
