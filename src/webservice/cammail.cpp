/*
 * Builds the bodies of the webcam submission and vote mails, and the comma-separated list record
 * that each body carries after its marker line. Every field first passes through oneLine, so each
 * field keeps one place in the CR-joined body lines and in the record. unsentField checks the same
 * fields before a body is built and sent.
 */
#include "webservice/cammail.h"

#include <QObject>
#include <QStringList>

#include "runtime/credentials.h"
#include "shared/utilidades.h"
#include "webservice/mailsender.h"

namespace CamMail {

namespace {

const QChar kCr(13);

QString oneLine(QString text)
{
    // CRLF is replaced first so the pair becomes one blank: "a\r\nb" gives "a b", where replacing
    // CR and LF alone would give "a  b".
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

// A login written into a webcam's address is the user's own, not the list's. The
// address goes in ASCII, as a link file keeps it, so that every mail carries it whole.
QString publicAddress(const QString &url)
{
    return Utilidades::asciiAddress(oneLine(Credentials::withoutUserInfo(url)));
}

QString noCommas(const QString &text)
{
    // Flattened before the commas go, so "Smith,\nJ" ends as "Smith J".
    return oneLine(text).remove(u',');
}

// An address keeps what it names: a comma, which would split the record, is
// percent-encoded as any address may carry it.
QString commaEncoded(const QString &address)
{
    return oneLine(address).replace(u',', QLatin1String(kEncodedComma));
}

QString versionLine(const QString &version)
{
    return QStringLiteral("Oculora MacX Version: ") + oneLine(version);
}

} // namespace

Fields fieldsOf(const CWebCam &cam)
{
    return {cam.wcName, cam.wcRate, cam.wcURL, cam.wcInfo, cam.wcEmail, cam.wcICQ};
}

Field unsentField(const Fields &fields, QString *message)
{
    struct Checked {
        Field field;
        const QString &text;
        QString name;
    };
    // This order decides which field is reported when several fail; the address and rate are never
    // checked.
    const Checked checked[] = {
        {Field::Name, fields.name, QObject::tr("name")},
        {Field::Info, fields.info, QObject::tr("info")},
        {Field::Email, fields.email, QObject::tr("e-mail address")},
        {Field::ICQ, fields.icq, QObject::tr("ICQ number")},
    };
    for (const Checked &c : checked) {
        const QString unsent = MailSender::unsent(c.text);
        if (unsent.isEmpty())
            continue;
        // A null message pointer still gets the field back, only without the text.
        if (message)
            *message = QObject::tr("The %1 holds characters that the mail cannot carry: %2\n"
                                   "Please use other characters.")
                           .arg(c.name, unsent);
        return c.field;
    }
    return Field::None;
}

QString listRecord(const Fields &fields)
{
    // Six values in a fixed order: name, rate, address, info, e-mail, ICQ. Each text has its
    // commas dropped or escaped, so splitting the record at commas yields exactly six parts; the
    // rate goes as a plain number, e.g. 3 as "3".
    return QStringList{noCommas(fields.name),  QString::number(fields.rate),
                       commaEncoded(publicAddress(fields.url)), oneLine(fields.info).replace(u',', QChar(0xFC)),
                       noCommas(fields.email), noCommas(fields.icq)}
        .join(u',');
}

QString submissionBody(const Fields &fields, const QString &version)
{
    // Nine lines: the six fields flattened with their commas kept, the marker line, the same
    // fields again as a list record, and the version line.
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
    // Each field is labelled, in an order unlike the record's, and an empty line comes before the
    // marker, the record of the same webcam and the version.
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
