// Any bytes as a link file: reading must not fail, what is written back must read back
// into the same record (its addresses as the ASCII they are written in), and a second
// write changes nothing more.

#include <cstdint>
#include <cstdlib>

#include <QFile>
#include <QTemporaryDir>

#include "shared/cwebcam.h"
#include "shared/utilidades.h"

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
    // Whatever was read from a MacRoman file, MacRoman can hold again.
    if (!cam.WriteToItsLinkFile())
        std::abort();
    CWebCam expected = cam;
    expected.wcURL = Utilidades::asciiAddress(cam.wcURL);
    expected.wcReferer = Utilidades::asciiAddress(cam.wcReferer);
    CWebCam back;
    if (!back.ReadFromLinkFile(path) || !sameLines(expected, back))
        std::abort();
    CWebCam again;
    if (!back.WriteToItsLinkFile() || !again.ReadFromLinkFile(path) || !sameLines(back, again))
        std::abort();
    // The copy and the name rules on whatever address the bytes gave: the name is the
    // address without its login and its scheme.
    CWebCamPtr copy = back.GetACopy();
    copy->SetName();
    const QString tail = CWebCam::withoutScheme(back.wcURL);
    if (copy->wcName != (tail.size() >= 32 ? tail.chopped(1) + QStringLiteral("...") : tail))
        std::abort();
    return 0;
}
