#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace Runtime {

// Reads lines from bytes, ending a line at CR, LF or CR LF, so files written on
// classic Mac OS, Windows and Unix all read alike. A final line end does not
// start another line. Reading past the end gives empty lines.
class LineReader
{
public:
    explicit LineReader(QByteArray data) : m_data(std::move(data)) {}

    bool atEnd() const { return m_pos >= m_data.size(); }
    QByteArray readLine();

private:
    QByteArray m_data;
    qsizetype m_pos = 0;
};

// Every line of the bytes, as LineReader reads them.
QList<QByteArray> splitLines(QByteArrayView data);

} // namespace Runtime
