/*
 * Header lines are kept in one list in arrival order. Lookups by name scan that list from the
 * start and return the first match, so a repeated header answers with its earliest value. The
 * index accessors reach every line, repeats included.
 */
#include "runtime/internetheaders.h"

namespace Runtime {

void InternetHeaders::append(const QByteArray &name, const QByteArray &value)
{
    m_lines.append({name.trimmed(), value.trimmed()});
}

QByteArray InternetHeaders::rawValue(QByteArrayView name) const
{
    for (const Line &line : m_lines) {
        if (line.name.compare(name, Qt::CaseInsensitive) == 0)
            return line.value;
    }
    return {};
}

// The name goes through Latin-1 to compare against the stored bytes.
QString InternetHeaders::Value(const QString &name) const
{
    return QString::fromLatin1(rawValue(name.toLatin1()));
}

bool InternetHeaders::contains(QByteArrayView name) const
{
    for (const Line &line : m_lines) {
        if (line.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString InternetHeaders::Name(int index) const
{
    // An index outside 0 to Count()-1 gives an empty string instead of failing.
    return index >= 0 && index < m_lines.size() ? QString::fromLatin1(m_lines.at(index).name) : QString();
}

QString InternetHeaders::Value(int index) const
{
    return index >= 0 && index < m_lines.size() ? QString::fromLatin1(m_lines.at(index).value) : QString();
}

} // namespace Runtime
