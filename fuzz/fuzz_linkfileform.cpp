// Any bytes as a link file read by the webcam dialog: it reads what the browser's own
// reader reads (the address without its login, which the form keeps with the
// credentials unless their line cannot hold it), and the file it writes back reads back
// into the same form, its addresses as the ASCII they are written in; a second write
// changes nothing more.

#include <QDir>

#include "browser/linkfileform.h"
#include "fuzzfile.h"
#include "runtime/credentials.h"
#include "shared/cwebcam.h"
#include "shared/utilidades.h"

using FuzzFile::require;

namespace {

bool same(const LinkFileForm &a, const LinkFileForm &b)
{
    return a.name == b.name && a.url == b.url && a.rate == b.rate && a.user == b.user && a.password == b.password
        && a.info == b.info && a.email == b.email && a.icq == b.icq && a.referer == b.referer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = FuzzFile::put(QStringLiteral("Fuzz Cam"), FuzzFile::bytes(data, size));
    LinkFileForm form;
    require(form.read(path));
    CWebCam cam;
    require(cam.ReadFromLinkFile(path));
    require(form.name == cam.wcName
            && (form.url == Credentials::withoutUserInfo(cam.wcURL) || form.url == cam.wcURL) && form.rate == LinkFileForm::rateRow(cam.wcRate)
            && form.info == cam.wcInfo && form.email == cam.wcEmail && form.icq == cam.wcICQ
            && form.referer == cam.wcReferer);

    static const QString folder = [] {
        const QString path = FuzzFile::scratch().filePath(QStringLiteral("Library"));
        QDir().mkpath(path);
        return path;
    }();
    // What was read from a MacRoman file, a link file can keep again.
    require(form.unkeptField() == LinkFileForm::Field::None);
    const QString written = form.write(folder);
    require(!written.isEmpty());
    LinkFileForm expected = form;
    expected.url = Utilidades::asciiAddress(form.url);
    expected.referer = Utilidades::asciiAddress(form.referer);
    LinkFileForm back;
    require(back.read(written) && same(back, expected));
    LinkFileForm again;
    require(back.write(folder) == written && again.read(written) && same(again, back));
    return 0;
}
