#pragma once

#include <array>
#include <utility>
#include <vector>

#include <QList>
#include <QMimeType>
#include <QString>
#include <QStringList>

// The rule that tells the declared kind of a file by its name alone; contents are never
// read. The application shell owns the table of declared kinds (FileTypes) and answers
// through this rule.
namespace FileKind {

struct Declared
{
    QString name;
    QStringList extensions; // each matched against the end of a name, without regard to case
};

// A table of declared kinds, made ready once to tell the kind of many names.
class DeclaredKinds
{
public:
    explicit DeclaredKinds(const QList<Declared> &declared);

    // The first kind of the table whose extension the name ends with (without regard to
    // case); otherwise "text" (a webcam link file) unless the MIME database knows the
    // name as a non-text kind. Empty for an empty name or one that starts with ".".
    // Thread-safe.
    QString typeOfName(const QString &fileName) const;

private:
    // The first kind, in table order, with an extension that the name ends with.
    const QString *declaredKindOf(const QString &fileName) const;

    QList<Declared> m_declared;
    // By the lowered last character, every (kind, extension) that ends with it, in table
    // order; used while every extension is plain ASCII, which nearly always holds.
    std::array<std::vector<std::pair<qsizetype, qsizetype>>, 128> m_byLastChar;
    bool m_asciiExtensions = true;
};

// The MIME type the database gives the name, by name only; the default type when no
// pattern of the database matches. Thread-safe.
QMimeType mimeTypeOfName(const QString &fileName);

// Gathers the MIME database's name patterns now, which the first question above would
// otherwise do (a few milliseconds): called on a worker at start-up, the first folder
// read does not wait for it, or waits only for the rest. Thread-safe.
void prepare();

} // namespace FileKind
