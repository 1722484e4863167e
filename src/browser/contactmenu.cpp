/*
 * Builds the rows of the contact menu from a webcam record and turns a chosen row back into an
 * action: rows makes one row per non-empty email or ICQ field, and choose splits a row at ": " and
 * checks a mail address before making its mailto address.
 */
#include "browser/contactmenu.h"

#include "shared/cwebcam.h"

namespace ContactMenu {

QStringList rows(const CWebCam &cam)
{
    QStringList result;
    if (!cam.wcEmail.isEmpty())
        result.append(QStringLiteral("email: ") + cam.wcEmail);
    if (!cam.wcICQ.isEmpty())
        result.append(QStringLiteral("ICQ: ") + cam.wcICQ);
    return result;
}

Choice choose(const QString &row)
{
    static const QString separator = QStringLiteral(": ");
    const QString kind = row.section(separator, 0, 0);
    const QString contact = row.section(separator, 1, 1);
    Choice choice;
    choice.contact = contact;
    if (kind == u"email") {
        if (!isMailAddress(contact)) {
            choice.kind = Choice::Kind::BadAddress;
            return choice;
        }
        choice.kind = Choice::Kind::Mail;
        choice.mailto.setScheme(QStringLiteral("mailto"));
        choice.mailto.setPath(contact, QUrl::DecodedMode);
    } else if (kind == u"ICQ") {
        choice.kind = Choice::Kind::Pager;
    }
    return choice;
}

bool isMailAddress(const QString &address)
{
    const qsizetype at = address.indexOf(u'@');
    // The single "@" must have text on both sides, and the whole address is at most 254
    // characters.
    if (at <= 0 || at != address.lastIndexOf(u'@') || at == address.size() - 1 || address.size() > 254)
        return false;
    static const QString refused = QStringLiteral("?&#%,;:<>()[]\\\"");
    for (const QChar c : address) {
        if (c.isSpace() || c.category() == QChar::Other_Control || refused.contains(c))
            return false;
    }
    return true;
}

} // namespace ContactMenu
