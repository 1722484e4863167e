#include "webservice/cammail.h"

#include <QStringList>

#include "runtime/credentials.h"

namespace CamMail {

namespace {

const QChar kCr(13);

QString oneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

// A login written into a webcam's address is the user's own, not the list's.
QString publicAddress(const QString &url)
{
    return oneLine(Credentials::withoutUserInfo(url));
}

QString noCommas(const QString &text)
{
    return oneLine(text).remove(u',');
}

// An address keeps what it names: a comma, which would split the record, is
// percent-encoded as any address may carry it.
QString commaEncoded(const QString &address)
{
    return oneLine(address).replace(u',', QLatin1String("%2C"));
}

QString versionLine(const QString &version)
{
    return QStringLiteral("Oculora MacX Version: ") + oneLine(version);
}

Fields fieldsOf(const CWebCam &cam)
{
    return {cam.wcName, cam.wcRate, cam.wcURL, cam.wcInfo, cam.wcEmail, cam.wcICQ};
}

} // namespace

QString listRecord(const Fields &fields)
{
    return QStringList{noCommas(fields.name),  QString::number(fields.rate),
                       commaEncoded(publicAddress(fields.url)), oneLine(fields.info).replace(u',', QChar(0xFC)),
                       noCommas(fields.email), noCommas(fields.icq)}
        .join(u',');
}

QString submissionBody(const Fields &fields, const QString &version)
{
    return QStringList{oneLine(fields.name),
                       QString::number(fields.rate),
                       publicAddress(fields.url),
                       oneLine(fields.info),
                       oneLine(fields.email),
                       oneLine(fields.icq),
                       QStringLiteral("*****New Format*****"),
                       listRecord(fields),
                       versionLine(version)}
        .join(kCr);
}

QString voteBody(const CWebCam &cam, const QString &version)
{
    return QStringList{QStringLiteral("*****Vote For*****"),
                       QStringLiteral("VName:") + oneLine(cam.wcName),
                       QStringLiteral("VURL:") + publicAddress(cam.wcURL),
                       QStringLiteral("VRate:") + QString::number(cam.wcRate),
                       QStringLiteral("VInfo:") + oneLine(cam.wcInfo),
                       QStringLiteral("VEmail:") + oneLine(cam.wcEmail),
                       QStringLiteral("VICQ:") + oneLine(cam.wcICQ),
                       QString(),
                       QStringLiteral("*****New Format*****"),
                       listRecord(fieldsOf(cam)),
                       versionLine(version)}
        .join(kCr);
}

} // namespace CamMail
