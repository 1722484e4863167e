/*
 * Holds one webcam's record and moves it between memory and its eight-line MacRoman link file. It
 * also names a webcam from its address. ReadFromLinkFile fills the fields from the file in a fixed
 * order. WriteToItsLinkFile writes them back in that same order, after linkFileLines puts the two
 * addresses in ASCII and unkeptLine refuses any line MacRoman cannot encode.
 */
#include "shared/cwebcam.h"

#include <QFileInfo>
#include <QtDebug>

#include "runtime/nativename.h"
#include "runtime/atomicfile.h"
#include "runtime/credentials.h"
#include "runtime/linereader.h"
#include "runtime/textcodec.h"
#include "shared/leadingnumber.h"
#include "shared/textcharacters.h"
#include "shared/utilidades.h"

CWebCam::CWebCam(const QString &url)
    : wcURL(url)
{
    SetName();
}

CWebCam::CWebCam(const QString &url, qint32 rate)
    : wcURL(url)
    , wcRate(rate)
{
    SetName();
}

CWebCam::CWebCam(const QString &url, qint32 rate, const QString &name, const QString &info,
                 const QString &email, const QString &icq)
    : wcName(name)
    , wcURL(url)
    , wcRate(rate)
    , wcInfo(info)
    , wcEmail(email)
    , wcICQ(icq)
{
    // List entries carry a comma inside the info as kListComma; here it becomes a real comma
    // again.
    wcInfo.replace(kListComma, u',');
}

bool CWebCam::ReadFromLinkFile(const QString &path)
{
    wcLinkFile = path;
    QByteArray data;
    QString error;
    if (!Runtime::readWholeFile(path, &data, maxLinkFileSize, &error)) {
        qWarning("Cannot read the link file %s: %s", qPrintable(path), qPrintable(error));
        return false;
    }
    // The name comes from the file's name, not from any of its lines.
    wcName = Runtime::NativeName::shown(QFileInfo(path).fileName());
    // Lines a short file lacks read as empty; lines after the eighth are not ours.
    Runtime::LineReader reader(std::move(data));
    auto next = [&reader] { return Runtime::fromMacRoman(reader.readLine()); };
    wcURL = next();
    wcRate = Utilidades::leadingNumber(next());
    wcUserID = next();
    wcPass = next();
    wcInfo = next();
    wcEmail = next();
    wcICQ = next();
    wcReferer = next();
    return true;
}

bool CWebCam::WriteToItsLinkFile()
{
    if (wcLinkFile.isEmpty())
        return false;
    // This order must match the order ReadFromLinkFile reads, or fields would change lines on the
    // next read.
    const QStringList lines = linkFileLines(
        {wcURL, QString::number(wcRate), wcUserID, wcPass, wcInfo, wcEmail, wcICQ, wcReferer});
    if (const int unkept = unkeptLine(lines); unkept >= 0) {
        qWarning("Cannot write the link file %s: line %d holds characters MacRoman has no code for",
                 qPrintable(wcLinkFile), unkept + 1);
        return false;
    }
    const Runtime::WriteResult written =
        Runtime::writeTextLines(wcLinkFile, lines, Runtime::Encoding::MacRoman, Runtime::FileAccess::Private);
    if (!written) {
        qWarning("Cannot write the link file %s: %s", qPrintable(wcLinkFile), qPrintable(written.reason()));
        return false;
    }
    return true;
}

QStringList CWebCam::linkFileLines(QStringList lines)
{
    // Indexes 0 and 7 are the picture address and the referer. The bound check lets a shorter list
    // through unchanged.
    for (const int address : {0, 7}) {
        if (address < lines.size())
            lines[address] = Utilidades::asciiAddress(Runtime::oneLine(lines[address]));
    }
    return lines;
}

int CWebCam::unkeptLine(const QStringList &lines)
{
    for (int i = 0; i < lines.size(); ++i) {
        if (!Runtime::macRomanHolds(lines[i]))
            return i;
    }
    return -1;
}

std::shared_ptr<CWebCam> CWebCam::GetACopy() const
{
    // The copy holds its own QString values, so later changes to either record do not reach the
    // other.
    return std::make_shared<CWebCam>(*this);
}

void CWebCam::SetName()
{
    wcName = withoutScheme(wcURL);
    // The length is counted in characters rather than UTF-16 units, so the cut never splits one. A
    // 40-character address keeps 31 and gains "...".
    if (TextCharacters::count(wcName) > kNameLength)
        wcName = TextCharacters::left(wcName, kNameLength) + QStringLiteral("...");
}

QString CWebCam::withoutScheme(const QString &address)
{
    const QString plain = Credentials::withoutUserInfo(address);
    // An address typed without a scheme is requested as http: nothing of it is a scheme.
    const QString scheme = Utilidades::schemeOf(plain);
    if (scheme.isEmpty())
        return plain;
    qsizetype start = scheme.size() + 1;
    for (int slash = 0; slash < 2 && start < plain.size() && plain.at(start) == u'/'; ++slash)
        ++start;
    return plain.mid(start);
}
