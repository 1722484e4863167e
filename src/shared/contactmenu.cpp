/*
 * Builds contact menu rows from the e-mail and ICQ fields and turns a chosen row into a mail link,
 * a pager action or a refusal. Each row carries its value, so choose never parses the row's text.
 */
#include "shared/contactmenu.h"


namespace ContactMenu {

namespace {

const QString kSeparator = QStringLiteral(": ");

Row row(const QString &kind, const QString &field)
{
    return Row{kind + kSeparator + field, kind, field.section(kSeparator, 0, 0)};
}

} // namespace

QList<Row> entries(const QString &email, const QString &icq)
{
    QList<Row> result;
    if (!email.isEmpty())
        result.append(row(QStringLiteral("email"), email));
    if (!icq.isEmpty())
        result.append(row(QStringLiteral("ICQ"), icq));
    return result;
}

Choice choose(const Row &row)
{
    Choice choice;
    choice.contact = row.value;
    // Kinds are compared case-insensitively. A kind that is neither leaves the choice at None.
    if (row.kind.compare(u"email", Qt::CaseInsensitive) == 0) {
        if (!isMailAddress(row.value)) {
            choice.kind = Choice::Kind::BadAddress;
            return choice;
        }
        choice.kind = Choice::Kind::Mail;
        choice.mailto.setScheme(QStringLiteral("mailto"));
        choice.mailto.setPath(row.value, QUrl::DecodedMode);
    } else if (row.kind.compare(u"ICQ", Qt::CaseInsensitive) == 0) {
        choice.kind = Choice::Kind::Pager;
    }
    return choice;
}

bool isMailAddress(const QString &address)
{
    const qsizetype at = address.indexOf(u'@');
    // Refused: no "@", one at the start or end, more than one, or over 254 characters.
    if (at <= 0 || at != address.lastIndexOf(u'@') || at == address.size() - 1 || address.size() > 254)
        return false;
    // "?" and "&" would add headers or a body, "%" smuggles CR and LF in escaped.
    static const QString refused = QStringLiteral("?&#%,;:<>()[]\\\"");
    for (const QChar c : address) {
        if (c.isSpace() || c.category() == QChar::Other_Control || refused.contains(c))
            return false;
    }
    return true;
}

} // namespace ContactMenu
