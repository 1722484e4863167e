#pragma once

#include <QDateTime>
#include <QString>

// Date, size and address formatting for the download cycle and the webcam checker.
namespace Utilidades {

// The local time of an HTTP date ("Last-Modified"): RFC 1123 ("Sun, 06 Nov 1994
// 08:49:37 GMT"), RFC 850 ("Sunday, 06-Nov-94 08:49:37 GMT") or asctime ("Sun Nov  6
// 08:49:37 1994"). The zone text is not read: HTTP dates are GMT. Month names match in
// any case; an unknown month name gives the present month and a time field that is not
// a number gives 0. Without a valid day and year the result is an invalid QDateTime.
QDateTime GMTParseDate(const QString &value);

// The same three forms read strictly, as HTTP defines them (names in their exact case,
// fixed fields, "GMT"), into a UTC time; an invalid QDateTime for anything else, so a
// caller can treat a date it cannot read like a missing one.
QDateTime ParseHTTPDate(const QString &value);

// Local time minus GMT now, in hours (fractional for half-hour zones).
float OffsetFromGMT();

// The age of "earlier" at "later" as "1 Years, 1 Months, 5 Days" (a year is 365 days,
// a month 30); parts below 1 are left out, so less than a day is empty text, and so
// is a later date before the earlier one or an invalid date.
QString DiffDates(const QDateTime &later, const QDateTime &earlier);

// A byte count with its unit: "1023 B", "1.4 K", "1.0 M"; the decimal is cut, not
// rounded.
QString FormatSize(double bytes);

// The progress of a download as the status lines show it: "12.5 K/40.0 K (31%)" when
// the length is known (total above 1), else the size received alone ("512 B").
QString ProgressText(qint64 received, qint64 total);

// A Last-Modified header as the local long date and long time of the locale; the
// header as sent when it is no date.
QString LocalDateText(const QString &lastModified);

// The address as it is requested: without the blanks (spaces, tabs, line ends) around
// it, "http://" or "https://" in lower case in front (a missing or other scheme gets
// "http://"), and "/" as the path when there is none.
QString FormatURL(const QString &address);

// The scheme the address names, in lower case; empty when it names none ("host:8080/…"
// names a port, not a scheme).
QString schemeOf(QStringView address);

// Whether the text holds nothing but blanks (spaces, tabs, line ends), or nothing. An
// address so typed, pasted or dropped names nothing: it counts as empty everywhere.
bool isBlank(QStringView text);

// Why the program will not fetch the address, or empty when it will: only http and
// https addresses are fetched (an address without a scheme is taken as http, and
// "host:8080/…" names a port, not a scheme), none with a line break or NUL in it, and
// none that is blank.
QString AddressRefusal(const QString &address);

// The address as a file or a mail keeps it: the same address to the socket that reads it
// back, written in printable ASCII. The blanks around it go, a blank and every character
// outside printable ASCII become the %XX of their UTF-8, an "@" of its login "%40", and
// in each part where a "%" begins no escape ("100%") every "%" is "%25", as the socket
// takes such a "%"; escapes of a part without one stay as they are.
// Text written so is left unchanged.
QString asciiAddress(const QString &address);

} // namespace Utilidades
