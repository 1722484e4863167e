#include "runtime/credentials.h"

#include <QCoreApplication>
#include <QUrl>

#include "runtime/addresstext.h"
#include "runtime/httpsocket.h"

namespace Credentials {

namespace {

bool isSchemeName(QStringView text)
{
    auto letter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (text.isEmpty() || !letter(text.front()))
        return false;
    for (const QChar c : text) {
        if (!letter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
            return false;
    }
    return true;
}

// Where the login ends (its "@"), or -1 when the address has none.
qsizetype loginEnd(const QString &address, qsizetype start, qsizetype end)
{
    if (end <= start)
        return -1;
    const qsizetype at = address.lastIndexOf(u'@', end - 1);
    return at < start ? -1 : at;
}

// A name or a password of a login as the socket reads it: its escapes decoded, or, with
// a "%" in it that begins none, as it stands.
QString decodedPart(QStringView part)
{
    return AddressText::hasLonePercent(part) ? part.toString() : QUrl::fromPercentEncoding(part.toUtf8());
}

// The login with its name and its password, each a part of its own, put through the call.
template <class Call>
QString byParts(QStringView login, Call call)
{
    const qsizetype colon = login.indexOf(u':');
    return colon < 0 ? call(login) : call(login.first(colon)) + u':' + call(login.sliced(colon + 1));
}

} // namespace

std::pair<qsizetype, qsizetype> authorityOf(const QString &address)
{
    qsizetype start = 0;
    while (start < address.size() && address.at(start).isSpace())
        ++start;
    const QStringView typed = QStringView(address).sliced(start);
    if (typed.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return {0, 0};
    const qsizetype marker = typed.indexOf(QLatin1String("//"));
    if (marker == 0)
        start += 2;
    else if (marker > 1 && typed.at(marker - 1) == u':' && isSchemeName(typed.first(marker - 1)))
        start += marker + 2;
    qsizetype end = address.size();
    for (const QChar stop : {u'/', u'?', u'#'}) {
        const qsizetype at = address.indexOf(stop, start);
        if (at >= 0 && at < end)
            end = at;
    }
    return {start, end};
}

QString user(const QString &credentials)
{
    const qsizetype colon = credentials.indexOf(u':');
    return colon < 0 ? credentials : credentials.left(colon);
}

QString password(const QString &credentials)
{
    const qsizetype colon = credentials.indexOf(u':');
    return colon < 0 ? QString() : credentials.mid(colon + 1);
}

QString join(const QString &user, const QString &password)
{
    if (user.isEmpty() && password.isEmpty())
        return {};
    return user + u':' + password;
}

QString userNameProblem(const QString &user)
{
    if (!user.contains(u':'))
        return {};
    return QCoreApplication::translate("Credentials", "A user name can't contain the character \":\".");
}

void answer(const QString &credentials, Runtime::HTTPCredentials *login)
{
    login->name = user(credentials);
    login->password = password(credentials);
    login->accepted = true;
}

QString withoutUserInfo(const QString &address)
{
    const auto [start, end] = authorityOf(address);
    const qsizetype at = loginEnd(address, start, end);
    return at < 0 ? address : address.left(start) + address.mid(at + 1);
}

QUrl withoutUserInfo(const QUrl &address)
{
    // Fully encoded, an "@" of the login is "%40": the address's own "@" is the last one
    // before its host, as the text form expects.
    return QUrl(withoutUserInfo(address.toString(QUrl::FullyEncoded)));
}

QString userInfoOf(const QString &address)
{
    const auto [start, end] = authorityOf(address);
    const qsizetype at = loginEnd(address, start, end);
    if (at < 0)
        return {};
    return byParts(QStringView(address).sliced(start, at - start), decodedPart);
}

QString userNameOf(const QString &address)
{
    const auto [start, end] = authorityOf(address);
    const qsizetype at = loginEnd(address, start, end);
    if (at < 0)
        return {};
    const QStringView login = QStringView(address).sliced(start, at - start);
    return decodedPart(login.left(login.indexOf(u':')));
}

QString withLoginEncoded(const QString &address)
{
    const auto [start, end] = authorityOf(address);
    const qsizetype at = loginEnd(address, start, end);
    if (at < 0)
        return address;
    // The name and the password are read each on its own: in one with a "%" that begins
    // no escape, every "%" stands for itself, a "%40" written for an "@" too, unless
    // each "%" of it is spelled out first.
    const auto encoded = [](QStringView part) {
        return AddressText::percentsSpelled(part).replace(u'@', QLatin1String("%40"));
    };
    return address.left(start) + byParts(QStringView(address).sliced(start, at - start), encoded) + address.mid(at);
}

QString withLogin(const QString &address, const QString &credentials)
{
    if (credentials.isEmpty())
        return address;
    const QString plain = withoutUserInfo(address);
    const qsizetype start = authorityOf(plain).first;
    const QString login = QString::fromLatin1(QUrl::toPercentEncoding(user(credentials)) + ':'
                                              + QUrl::toPercentEncoding(password(credentials)) + '@');
    return plain.left(start) + login + plain.mid(start);
}

QString withoutLoginOf(const QString &text, const QString &address)
{
    const auto [start, end] = authorityOf(address);
    const qsizetype at = loginEnd(address, start, end);
    if (at < 0)
        return text;
    return QString(text).remove(address.mid(start, at + 1 - start));
}

} // namespace Credentials
