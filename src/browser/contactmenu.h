#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class CWebCam;

// The rows of the browser's contact menu and what choosing one does: "email: " rows
// write to the webcam's owner, "ICQ: " rows open the pager.
namespace ContactMenu {

struct Choice
{
    enum class Kind { None, Mail, Pager, BadAddress };
    Kind kind = Kind::None;
    QUrl mailto;     // Kind::Mail
    QString contact; // the address or number of the row
};

QStringList rows(const CWebCam &cam);
Choice choose(const QString &row);

// A plain mailbox "local@domain": one "@", no blanks, controls or characters that
// would add headers, recipients or a body to the mail program's address.
bool isMailAddress(const QString &address);

} // namespace ContactMenu
