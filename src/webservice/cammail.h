#pragma once

#include <QString>

#include "shared/cwebcam.h"

// The bodies of the submission and the vote mails, lines separated by CR. Each
// field stays on its own line: line breaks inside a field become blanks. A login
// written into the address is left out, and the address goes in ASCII as link files
// keep it (Utilidades::asciiAddress), asking for the same picture.
namespace CamMail {

struct Fields {
    QString name;
    int rate = 0; // a browser refresh row: 0 to 6, or 8
    QString url;
    QString info;
    QString email;
    QString icq;
};

// A comma of an address as the record carries it.
inline constexpr const char *kEncodedComma = "%2C";

// The webcam list record of the fields: a comma inside the info travels as the
// byte 0xFC (the list's own escape), one in the address as "%2C", so that it still
// names the same picture; commas in the other fields are dropped.
QString listRecord(const Fields &fields);
// The fields the mail may be unable to carry: the address always goes, the rate is a
// number, the rest is text the mail's encoding may have no code for.
enum class Field { None, Name, Info, Email, ICQ };
// The first field that holds characters the mail cannot carry (MailSender::unsent),
// or Field::None; *message then tells the user which and why. Such a mail is not sent.
Field unsentField(const Fields &fields, QString *message = nullptr);
Fields fieldsOf(const CWebCam &cam);
QString submissionBody(const Fields &fields, const QString &version);
QString voteBody(const CWebCam &cam, const QString &version);
} // namespace CamMail
