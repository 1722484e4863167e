#include "shared/contactmenu.h"

#include "shared/cwebcam.h"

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

QStringList rows(const CWebCam &cam)
{
    QStringList result;
    for (const Row &entry : entries(cam.wcEmail, cam.wcICQ))
        result.append(entry.text);
    return result;
}

Choice choose(const Row &row)
{
    Choice choice;
    choice.contact = row.value;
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

Choice choose(const QString &rowText)
{
    return choose(Row{rowText, rowText.section(kSeparator, 0, 0), rowText.section(kSeparator, 1, 1)});
}

bool isMailAddress(const QString &address)
{
    const qsizetype at = address.indexOf(u'@');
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
