#pragma once

#include <optional>
#include <utility>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

// What the ICQ message dialog sends to the web pager and how it reads the answers.
// No widget.
namespace IcqForm {

// An ICQ number as the pager's address may carry it: digits only, blanks around
// them dropped. None for anything else, the empty text included.
std::optional<QString> number(const QString &text);

// The status picture's address on the pager ("http://host:port").
QString statusAddress(const QString &pager, const QString &number);
QString messageAddress(const QString &pager);

inline constexpr const char *kContentType = "application/x-www-form-urlencoded";

// One key or value of the form: "%", "&", "=", ",", "/", "\\", "]", "[", "{", "}",
// "`", "~", "-", "_", "(", ")", "*", "^", "$", "#", "!", "+", ";", control
// characters and every character beyond ASCII (as its UTF-8 bytes) become "%" and
// two upper-case hex digits; a blank becomes "+". Everything else, "@" and "."
// among it, goes as it is, so the form decodes back to exactly the text.
QByteArray escape(const QString &text);
// key=value pairs joined by "&", in the order given.
QByteArray body(const QList<std::pair<QString, QString>> &pairs);

// Whether the pager took the message, from its answer: a 2xx status and no "error",
// in any letter case, in the page.
bool sent(int httpStatus, const QByteArray &page);

// The contact's state as the status picture shows it at pixel (8, 4): full green
// is online, else full red offline, else unavailable; a picture too small to have
// that pixel is unavailable too. None for no picture at all.
enum class Status { Online, Offline, Unavailable };
std::optional<Status> status(const QImage &picture);

} // namespace IcqForm
