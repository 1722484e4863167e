/*
 * Turns HTTP dates, byte counts and typed addresses into the text the program shows or sends.
 * GMTParseDate reads date tokens loosely and LocalDateText builds on it, while ParseHTTPDate
 * matches exact patterns; both use monthNumber and fullYear. FormatSize and ProgressText rest on
 * plainNumber and oneDecimal. AddressRefusal relies on isBlank and schemeOf, and asciiAddress
 * leans on the Credentials and AddressText helpers.
 */
#include "shared/utilidades.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QLocale>
#include <QObject>
#include <QRegularExpression>
#include <QStringList>

#include "runtime/addresstext.h"
#include "runtime/credentials.h"
#include "shared/leadingnumber.h"

namespace Utilidades {

namespace {

// 1 to 12 for an English month name, abbreviated or in full, in any case; 0 otherwise.
int monthNumber(QStringView token)
{
    static const std::array<QLatin1String, 12> names = {
        QLatin1String("january"), QLatin1String("february"), QLatin1String("march"),
        QLatin1String("april"),   QLatin1String("may"),      QLatin1String("june"),
        QLatin1String("july"),    QLatin1String("august"),   QLatin1String("september"),
        QLatin1String("october"), QLatin1String("november"), QLatin1String("december")};
    for (int i = 0; i < 12; ++i) {
        const QLatin1String full = names[i];
        // Only the three-letter abbreviation or the full name matches, so "Sept" gives 0.
        if (token.compare(full.left(3), Qt::CaseInsensitive) == 0
            || token.compare(full, Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return 0;
}

// RFC 850 years have two digits: take the latest year with those digits that is not
// more than 50 years ahead of now.
int fullYear(int twoDigits)
{
    const int now = QDate::currentDate().year();
    // The digits go into the current century, then one century back when that is more than 50
    // years ahead. Digits up to 50 above the current year's last two stay in this century; higher
    // ones fall into the previous one.
    int year = now - now % 100 + twoDigits;
    if (year > now + 50)
        year -= 100;
    return year;
}

// The default decimal form of a number: no decimal point for a whole number, no
// exponent, at most six decimals.
QString plainNumber(double n)
{
    // Six fixed decimals, then trailing zeros and a bare point are cut: 2.5 gives "2.500000" and
    // then "2.5", and 1024 gives "1024". Rounding to six decimals comes first, so 0.0000004 gives
    // "0".
    QString text = QString::number(n, 'f', 6);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

QString oneDecimal(double n)
{
    const QString text = plainNumber(n);
    const qsizetype point = text.indexOf(u'.');
    if (point < 0)
        return text + QStringLiteral(".0");
    // Keeps one digit after the point without rounding: 1500 / 1024 = 1.46484375, printed
    // "1.464844", gives "1.4". A whole number such as 40 gets ".0".
    return text.left(point + 2);
}

} // namespace

QDateTime GMTParseDate(const QString &value)
{
    // All three forms hold, in this order, the day, the year (asctime puts the time
    // between them), and one month name and one time somewhere; the day name and zone
    // are words that are neither.
    QString text = value.simplified();
    // Hyphens and commas become spaces so that RFC 850's "06-Nov-94" splits into day, month and
    // year like the other forms.
    text.replace(u',', u' ').replace(u'-', u' ');
    const QStringList tokens = text.split(u' ', Qt::SkipEmptyParts);

    int month = 0;
    QList<QString> numbers;
    QStringList time;
    // Tokens are sorted by shape: the first with a colon is the time, one starting with a digit is
    // a number in order of appearance, and the first month name sets the month. For "Sun, 06 Nov
    // 1994 08:49:37 GMT" the numbers are 06 and 1994, "Sun" and "GMT" name no month, and "Nov"
    // gives 11. SkipEmptyParts ensures front() has a character.
    for (const QString &token : tokens) {
        if (token.contains(u':')) {
            if (time.isEmpty())
                time = token.split(u':');
        } else if (token.front().isDigit()) {
            numbers.append(token);
        } else if (month == 0) {
            month = monthNumber(token);
        }
    }
    if (month == 0)
        month = QDate::currentDate().month();
    // The day must be the first number and the year the second; asctime's time has colons, so it
    // is not a number.
    if (numbers.size() < 2)
        return {};
    const int day = leadingNumber(numbers[0]);
    int year = leadingNumber(numbers[1]);
    // A year written with one or two digits is read as RFC 850's two-digit year.
    if (numbers[1].size() <= 2)
        year = fullYear(year);
    // A time part that is missing reads as 0.
    auto timeField = [&time](int i) { return i < time.size() ? leadingNumber(time[i]) : 0; };
    // A leap second is shown as the last second of its minute.
    const QTime clock(timeField(0), timeField(1), std::min(timeField(2), 59));
    const QDate date(year, month, day);
    if (!date.isValid() || !clock.isValid())
        return {};
    // The fields are UTC; the result is the same instant in local time.
    return QDateTime(date, clock, Qt::UTC).toLocalTime();
}

QDateTime ParseHTTPDate(const QString &value)
{
    static const QString months = QStringLiteral("(?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)");
    static const QString clock = QStringLiteral("(?<hour>\\d\\d):(?<minute>\\d\\d):(?<second>\\d\\d)");
    static const QRegularExpression rfc1123(QStringLiteral("^(?:Mon|Tue|Wed|Thu|Fri|Sat|Sun), (?<day>\\d\\d) (?<month>%1) "
                                                           "(?<year>\\d{4}) %2 GMT$")
                                                .arg(months, clock));
    static const QRegularExpression rfc850(
        QStringLiteral("^(?:Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday), (?<day>\\d\\d)-(?<month>%1)-"
                       "(?<year>\\d\\d) %2 GMT$")
            .arg(months, clock));
    static const QRegularExpression asctime(QStringLiteral("^(?:Mon|Tue|Wed|Thu|Fri|Sat|Sun) (?<month>%1) "
                                                           "(?<day>[ \\d]\\d) %2 (?<year>\\d{4})$")
                                                .arg(months, clock));
    const QString text = value.trimmed();
    // Forms are tried in order and the first match decides: if its fields make no valid date the
    // result is invalid, without trying the rest.
    for (const QRegularExpression *form : {&rfc1123, &rfc850, &asctime}) {
        const QRegularExpressionMatch match = form->match(text);
        if (!match.hasMatch())
            continue;
        int year = match.captured(u"year").toInt();
        if (form == &rfc850)
            year = fullYear(year);
        // asctime pads a one-digit day with a space (" 6"), trimmed before it is read.
        const QDate date(year, monthNumber(match.captured(u"month")), match.captured(u"day").trimmed().toInt());
        const QTime time(match.captured(u"hour").toInt(), match.captured(u"minute").toInt(),
                         match.captured(u"second").toInt());
        if (!date.isValid() || !time.isValid())
            return {};
        return QDateTime(date, time, Qt::UTC);
    }
    return {};
}

float OffsetFromGMT()
{
    // offsetFromUtc is in seconds: 19800 gives 5.5 hours.
    return float(QDateTime::currentDateTime().offsetFromUtc()) / 3600.0f;
}

QString DiffDates(const QDateTime &later, const QDateTime &earlier)
{
    if (!later.isValid() || !earlier.isValid())
        return {};
    // Negative when later is before earlier, which leaves every part below 1.
    double d = double(later.toMSecsSinceEpoch() - earlier.toMSecsSinceEpoch()) / 1000.0;
    QString text;
    // Each part is taken whole and subtracted before the next. 400 days, 34,560,000 seconds, give
    // 1 year with 3,024,000 seconds left, then 1 month with 432,000 left, then 5 days.
    const qint64 years = qint64(d / 31536000);
    if (years >= 1) {
        text += QString::number(years) + QStringLiteral(" Years, ");
        d -= double(years) * 31536000;
    }
    const qint64 months = qint64(d / 2592000);
    if (months >= 1) {
        text += QString::number(months) + QStringLiteral(" Months, ");
        d -= double(months) * 2592000;
    }
    const qint64 days = qint64(d / 86400);
    if (days >= 1)
        text += QString::number(days) + QStringLiteral(" Days");
    return text;
}

QString FormatSize(double bytes)
{
    // NaN and infinity have no decimal form to show.
    if (!std::isfinite(bytes))
        return QStringLiteral("? B");
    if (bytes < 1024)
        return plainNumber(bytes) + QStringLiteral(" B");
    if (bytes < 1048576)
        return oneDecimal(bytes / 1024) + QStringLiteral(" K");
    return oneDecimal(bytes / 1048576) + QStringLiteral(" M");
}

QString ProgressText(qint64 received, qint64 total)
{
    // A total of 0 or 1 counts as an unknown length, which also keeps the percentage from dividing
    // by zero.
    if (total <= 1)
        return FormatSize(double(received));
    // The percentage is cut by integer division: 12800 of 40960 bytes is 31.25 and shows 31.
    return FormatSize(double(received)) + u'/' + FormatSize(double(total)) + QStringLiteral(" (")
           + QString::number(received * 100 / total) + QStringLiteral("%)");
}

QString LocalDateText(const QString &lastModified)
{
    const QDateTime local = GMTParseDate(lastModified);
    if (!local.isValid())
        return lastModified;
    const QLocale locale;
    return locale.toString(local.date(), QLocale::LongFormat) + u' '
           + locale.toString(local.time(), QLocale::LongFormat);
}

QString FormatURL(const QString &given)
{
    const QString address = given.trimmed();
    QString scheme = QStringLiteral("http://");
    QString rest = address;
    if (address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
        rest = address.mid(7);
    } else if (address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        scheme = QStringLiteral("https://");
        rest = address.mid(8);
    }
    // A "/" is added only when the text after the scheme holds none at all.
    const qsizetype slash = rest.indexOf(u'/');
    if (slash < 0)
        return scheme + rest + u'/';
    return scheme + rest;
}

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

QString schemeOf(QStringView address)
{
    const qsizetype colon = address.indexOf(u':');
    // A scheme needs at least one character before the colon and must begin with an ASCII letter.
    if (colon <= 0 || !isAsciiLetter(address.front()))
        return {};
    const QStringView head = address.left(colon);
    // Then only letters, digits, "+", "-" and "." may follow, as RFC 3986 allows in a scheme.
    for (const QChar c : head) {
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != u'+' && c != u'-' && c != u'.')
            return {};
    }
    const QStringView rest = address.mid(colon + 1);
    // "host:8080" or "host:8080/path": a port.
    qsizetype digits = 0;
    while (digits < rest.size() && isAsciiDigit(rest[digits]))
        ++digits;
    if (digits > 0 && !rest.startsWith(u"//")
        && (digits == rest.size() || rest[digits] == u'/' || rest[digits] == u'?' || rest[digits] == u'#'))
        return {};
    return head.toString().toLower();
}

bool isBlank(QStringView text)
{
    return text.trimmed().isEmpty();
}

QString AddressRefusal(const QString &address)
{
    if (isBlank(address))
        return QObject::tr("This address cannot be viewed: it is empty.");
    // Checked on the untrimmed text, so a line break even at the very end is refused.
    if (address.contains(u'\r') || address.contains(u'\n') || address.contains(QChar(0)))
        return QObject::tr("This address cannot be viewed: it holds a line break or a null character.");
    const QString scheme = schemeOf(QStringView(address).trimmed());
    if (!scheme.isEmpty() && scheme != u"http" && scheme != u"https")
        return QObject::tr("This address cannot be viewed: only http and https addresses can.");
    return {};
}

QString asciiAddress(const QString &address)
{
    // Read as the socket reads it: without the blanks around it, each "@" of its login
    // as "%40", and each of its path, query and fragment on its own.
    QString text = Credentials::withLoginEncoded(address.trimmed());
    // The text before the second value of authorityOf is copied as it stands; only what follows it
    // goes through percentsSpelled.
    const qsizetype pathAt = Credentials::authorityOf(text).second;
    qsizetype fragmentAt = text.indexOf(u'#', pathAt);
    if (fragmentAt < 0)
        fragmentAt = text.size();
    // A "?" after the "#" belongs to the fragment, so the query is then empty.
    qsizetype queryAt = text.indexOf(u'?', pathAt);
    if (queryAt < 0 || queryAt > fragmentAt)
        queryAt = fragmentAt;
    const QStringView all(text);
    // Path, query and fragment are spelled separately, so the treatment of a stray "%" in one part
    // does not depend on the others.
    const QString spelled = all.first(pathAt) + AddressText::percentsSpelled(all.sliced(pathAt, queryAt - pathAt))
        + AddressText::percentsSpelled(all.sliced(queryAt, fragmentAt - queryAt))
        + AddressText::percentsSpelled(all.sliced(fragmentAt));

    QString out;
    const QByteArray bytes = spelled.toUtf8();
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        // Each byte at or below 0x20, the space included, and each from 0x7f up, which covers
        // every byte of a multi-byte UTF-8 character, becomes an upper-case two-digit escape. A
        // tab gives "%09", and "é" gives "%C3%A9".
        if (c <= 0x20 || c >= 0x7f)
            out += u'%' + QString::number(c, 16).toUpper().rightJustified(2, u'0');
        else
            out += QLatin1Char(byte);
    }
    return out;
}

} // namespace Utilidades
