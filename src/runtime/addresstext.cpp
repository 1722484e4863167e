/*
 * Checks one part of an address for a "%" that begins no two-digit hex escape, and if it finds
 * one, spells every "%" of that part as "%25". In "5%a" the "%" has one character after it, so it
 * is lone.
 */
#include "runtime/addresstext.h"

namespace AddressText {

namespace {

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

bool hasLonePercent(QStringView part)
{
    for (qsizetype i = 0; i < part.size(); ++i) {
        if (part[i] == u'%' && (i + 2 >= part.size() || !isHexDigit(part[i + 1]) || !isHexDigit(part[i + 2])))
            return true;
    }
    return false;
}

QString percentsSpelled(QStringView part)
{
    QString text = part.toString();
    if (hasLonePercent(part))
        text.replace(u'%', QLatin1String("%25"));
    return text;
}

} // namespace AddressText
