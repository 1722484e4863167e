#include "app/portvalidator.h"

namespace {

bool allDigits(const QString &text)
{
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

QValidator::State PortValidator::validate(QString &input, int &pos) const
{
    QString digits;
    int newPos = 0;
    for (int i = 0; i < input.size(); ++i) {
        if (input.at(i).isSpace())
            continue;
        digits.append(input.at(i));
        if (i < pos)
            ++newPos;
    }
    if (digits.isEmpty()) {
        input.clear();
        pos = 0;
        return Intermediate;
    }
    if (!portNumber(digits))
        return Invalid;
    input = digits;
    pos = newPos;
    return Acceptable;
}

std::optional<int> PortValidator::portNumber(const QString &text)
{
    if (text.isEmpty() || text.size() > kMaxDigits || text.startsWith(u'0') || !allDigits(text))
        return std::nullopt;
    const int port = text.toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}
