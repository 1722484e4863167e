#include "app/hostvalidator.h"

namespace {

bool isBreak(QChar c)
{
    return c == u'\r' || c == u'\n' || c == QChar(0) || c == QChar::LineSeparator
        || c == QChar::ParagraphSeparator;
}

} // namespace

QValidator::State HostValidator::validate(QString &input, int &pos) const
{
    qsizetype start = 0;
    qsizetype end = input.size();
    while (start < end && isBreak(input.at(start)))
        ++start;
    while (end > start && isBreak(input.at(end - 1)))
        --end;
    for (qsizetype i = start; i < end; ++i) {
        if (isBreak(input.at(i)))
            return Invalid;
    }
    if (start > 0 || end < input.size()) {
        input = input.mid(start, end - start);
        pos = int(qBound<qsizetype>(0, pos - start, input.size()));
    }
    return Acceptable;
}

QString HostValidator::cleanHost(const QString &text)
{
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    while (end < trimmed.size() && !isBreak(trimmed.at(end)))
        ++end;
    return trimmed.left(end).trimmed();
}
