#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace Runtime {

// The header lines of one HTTP response, in the order they arrived. Names are
// compared without regard to case; values are the bytes the server sent, read as
// Latin-1 and with surrounding blanks trimmed.
class InternetHeaders
{
public:
    void append(const QByteArray &name, const QByteArray &value);

    // The first header of that name, or empty when there is none.
    QString Value(const QString &name) const;
    QByteArray rawValue(QByteArrayView name) const;
    bool contains(QByteArrayView name) const;

    int Count() const { return int(m_lines.size()); }
    QString Name(int index) const;
    QString Value(int index) const;
    bool isEmpty() const { return m_lines.isEmpty(); }

private:
    struct Line {
        QByteArray name;
        QByteArray value;
    };
    QList<Line> m_lines;
};

} // namespace Runtime

Q_DECLARE_METATYPE(Runtime::InternetHeaders)
