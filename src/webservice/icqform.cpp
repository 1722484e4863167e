/*
 * Widget-free helpers for the ICQ pager: they validate a contact number, build the status and
 * message addresses, form-encode the message, and judge the pager's answers.
 */
#include "webservice/icqform.h"

namespace IcqForm {

std::optional<QString> number(const QString &text)
{
    const QString digits = text.trimmed();
    if (digits.isEmpty())
        return std::nullopt;
    for (const QChar c : digits) {
        // Only ASCII 0 to 9 pass; " 12345 " gives "12345", "12 345" gives none.
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    return digits;
}

QString statusAddress(const QString &pager, const QString &number)
{
    return pager + QStringLiteral("/scripts/online.dll?icq=") + number + QStringLiteral("&img=5");
}

QString messageAddress(const QString &pager)
{
    return pager + QStringLiteral("/scripts/WWWPMsg.dll");
}

QByteArray escape(const QString &text)
{
    static const QByteArray escaped = "%&=,/\\][{}`~-_()*^$#!+;";
    QByteArray result;
    // The UTF-8 bytes are tested one by one, so "é" becomes "%C3%A9" and a blank "+".
    for (const char byte : text.toUtf8()) {
        const auto code = static_cast<unsigned char>(byte);
        if (byte == ' ')
            result += '+';
        else if (code < 0x20 || code >= 0x7F || escaped.contains(byte))
            result += '%' + QByteArray::number(code, 16).toUpper().rightJustified(2, '0');
        else
            result += byte;
    }
    return result;
}

QByteArray body(const QList<std::pair<QString, QString>> &pairs)
{
    QList<QByteArray> parts;
    for (const auto &[key, value] : pairs)
        parts.append(escape(key) + '=' + escape(value));
    return parts.join('&');
}

bool sent(int httpStatus, const QByteArray &page)
{
    // Status 200 with a page saying "Error" still counts as not sent.
    return httpStatus >= 200 && httpStatus < 300 && !page.toLower().contains("error");
}

std::optional<Status> status(const QImage &picture)
{
    if (picture.isNull())
        return std::nullopt;
    // Pixel (8, 4) needs at least 9 columns and 5 rows; a smaller picture never has a colour read.
    if (picture.width() < 9 || picture.height() < 5)
        return Status::Unavailable;
    const QColor sample = picture.pixelColor(8, 4);
    if (sample.green() == 255)
        return Status::Online;
    if (sample.red() == 255)
        return Status::Offline;
    return Status::Unavailable;
}

} // namespace IcqForm
