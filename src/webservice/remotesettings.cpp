/*
 * Reads the remote settings page into a RemoteSettings value: ServerLists splits the page into
 * lines and decodes them, then each line that is used is checked by the predicate for its kind and
 * kept only if it passes, and is otherwise left empty. The three predicates are public so that the
 * same checks can be applied elsewhere.
 */
#include "webservice/remotesettings.h"

#include <QRegularExpression>
#include <QUrl>

#include "shared/leadingnumber.h"
#include "webservice/serverlists.h"

namespace {

// True as soon as one character is a control or format character, such as a tab or a zero-width
// joiner.
bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return true;
    }
    return false;
}

} // namespace

bool RemoteSettings::isBareHostName(const QString &text)
{
    static const QRegularExpression host(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    // The expression limits each dot-separated label to 1–63 letters, digits or hyphens, with no
    // hyphen at either end, so "a-.net" and a trailing dot fail; the size test caps the whole
    // name.
    return text.size() <= 253 && host.match(text).hasMatch();
}

bool RemoteSettings::isMailAddress(const QString &text)
{
    // Only control characters and angle brackets are refused; no "@" is required.
    return !hasControlCharacter(text) && !text.contains(u'<') && !text.contains(u'>');
}

bool RemoteSettings::isListAddress(const QString &text)
{
    if (hasControlCharacter(text))
        return false;
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

RemoteSettings RemoteSettings::parse(const QByteArray &page)
{
    const QStringList lines = ServerLists::decode(ServerLists::lines(page));
    // Lines are numbered from 1, as in the file; value() gives an empty string past the end, so a
    // short page leaves the later fields empty.
    auto line = [&lines](int n) { return lines.value(n - 1); };
    auto listAddress = [&line](int n) { return isListAddress(line(n)) ? line(n) : QString(); };

    RemoteSettings settings;
    settings.version = Utilidades::leadingNumber(line(1));
    settings.submitmail = isMailAddress(line(2)) ? line(2) : QString();
    settings.submitserver = isBareHostName(line(4)) ? line(4) : QString();
    settings.newcamsURL = listAddress(5);
    settings.helpMenuURL = listAddress(6);
    settings.topCamsURL = listAddress(9);
    return settings;
}
