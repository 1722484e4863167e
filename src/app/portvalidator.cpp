/*
 * Checks the proxy port field as it is typed or pasted: blanks are dropped, the remaining text
 * must be a port portNumber accepts, and an emptied field is left to be finished.
 */
#include "app/portvalidator.h"

QValidator::State PortValidator::validate(QString &input, int &pos) const
{
    QString digits;
    int newPos = 0;
    for (int i = 0; i < input.size(); ++i) {
        if (input.at(i).isSpace())
            continue;
        digits.append(input.at(i));
        // Only kept characters before the cursor move it, so " 80" with the cursor at 3 becomes
        // "80" with the cursor at 2.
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
    return DownloadProxy::typedPort(text);
}
