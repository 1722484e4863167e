/*
 * Trims line breaks from both ends of the field's text, refuses the text if one is still inside,
 * and keeps the cursor on the same character after trimming.
 */
#include "app/hostvalidator.h"

#include "shared/downloadproxy.h"

using DownloadProxy::breaksLine;

QValidator::State HostValidator::validate(QString &input, int &pos) const
{
    qsizetype start = 0;
    qsizetype end = input.size();
    while (start < end && breaksLine(input.at(start)))
        ++start;
    while (end > start && breaksLine(input.at(end - 1)))
        --end;
    for (qsizetype i = start; i < end; ++i) {
        if (breaksLine(input.at(i)))
            return Invalid;
    }
    if (start > 0 || end < input.size()) {
        input = input.mid(start, end - start);
        // Moves the cursor left by the trimmed prefix and clamps it into the shorter text.
        pos = int(qBound<qsizetype>(0, pos - start, input.size()));
    }
    return Acceptable;
}

QString HostValidator::cleanHost(const QString &text)
{
    return DownloadProxy::serverOf(text);
}
