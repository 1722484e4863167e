#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// The rows of a contact menu (the browser's and every torn-off window's) and what
// choosing one does: "email: " rows write to the webcam's owner, "ICQ: " rows open
// the pager. Each row keeps the value it stands for, so that what is done never
// depends on reading the row's text back.
namespace ContactMenu {

struct Row
{
    QString text;  // "email: " or "ICQ: " and the whole field
    QString kind;  // "email" or "ICQ"
    QString value; // the field up to a further ": ", the part that is used
};

struct Choice
{
    enum class Kind { None, Mail, Pager, BadAddress };
    Kind kind = Kind::None;
    QUrl mailto;     // Kind::Mail
    QString contact; // the address or number of the row
};

// The e-mail row first, then the ICQ row; none for an empty field.
QList<Row> entries(const QString &email, const QString &icq);
Choice choose(const Row &row);

// A plain mailbox "local@domain": one "@", no blanks, controls or characters that
// would add headers, recipients or a body to the mail program's address.
bool isMailAddress(const QString &address);

} // namespace ContactMenu
