/*
 * Reads and writes the recent-webcams list as text: a count line, then nine lines per camera in
 * one field order that read and write must share. Reading is forgiving: a missing file gives an
 * empty list, the count is held to 0..kMaxRecords, and a file cut short stops the list early.
 */
#include "shared/recentcamsfile.h"

#include <QFile>

#include "runtime/atomicfile.h"
#include "runtime/credentials.h"
#include "runtime/linereader.h"
#include "runtime/textcodec.h"
#include "shared/leadingnumber.h"

namespace RecentCamsFile {

namespace {
constexpr int kLinesPerRecord = 9;
// A real list is a few kilobytes.
constexpr qint64 kMaxFileSize = 1024 * 1024;
} // namespace

QList<CWebCamPtr> read(const QString &path, QString *error)
{
    QList<CWebCamPtr> cams;
    if (!QFile::exists(path))
        return cams;
    QByteArray data;
    if (!Runtime::readWholeFile(path, &data, kMaxFileSize, error))
        return cams;
    const Runtime::Encoding encoding = Runtime::takeEncodingMark(&data);
    Runtime::LineReader reader(std::move(data));
    const auto line = [&reader, encoding] { return Runtime::decode(reader.readLine(), encoding); };
    // The count says how many records follow; a file cut short ends the list early.
    const qint32 count = qBound(0, Utilidades::leadingNumber(line()), kMaxRecords);
    for (qint32 k = 0; k < count && !reader.atEnd(); ++k) {
        auto cam = std::make_shared<CWebCam>();
        cam->wcName = line();
        cam->wcURL = line();
        cam->wcRate = Utilidades::leadingNumber(line());
        cam->wcUserID = line();
        cam->wcPass = line();
        cam->wcInfo = line();
        cam->wcEmail = line();
        cam->wcICQ = line();
        cam->wcReferer = line();
        // withoutLoginOf is given the URL as well, so the name is reworked only after wcURL has
        // been read.
        cam->wcName = Credentials::withoutLoginOf(cam->wcName, cam->wcURL);
        cams.append(std::move(cam));
    }
    return cams;
}

bool write(const QString &path, const QList<CWebCamPtr> &cams, QString *error)
{
    // An empty list removes the file instead of writing a count of 0; a file already missing
    // counts as success.
    if (cams.isEmpty()) {
        if (QFile::exists(path) && !QFile::remove(path)) {
            if (error)
                *error = QStringLiteral("cannot remove %1").arg(path);
            return false;
        }
        return true;
    }
    QStringList lines;
    lines.reserve(1 + kLinesPerRecord * cams.size());
    // The count leads, so two cameras make 1 + 2 × 9 = 19 lines.
    lines << QString::number(cams.size());
    for (const CWebCamPtr &cam : cams) {
        lines << cam->wcName << cam->wcURL << QString::number(cam->wcRate) << cam->wcUserID << cam->wcPass
              << cam->wcInfo << cam->wcEmail << cam->wcICQ << cam->wcReferer;
    }
    return Runtime::writeMacRomanOrUtf8Lines(path, lines, Runtime::FileAccess::Private).report(error);
}

} // namespace RecentCamsFile
