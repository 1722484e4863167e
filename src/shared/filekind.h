#pragma once

#include <array>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMimeType>
#include <QString>
#include <QStringList>

// The rule that tells the declared kind of a file: by its name, and where the name says a
// kind other than a webcam link file's (a picture, a movie, some text), by its first
// bytes too, since a link file may bear any name ("cam.jpg"). The application shell
// owns the table of declared kinds (FileTypes) and answers through this rule.
namespace FileKind {

// The most of a file ever read to tell its kind.
constexpr int kHeadBytes = 256;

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
    // The kind of the regular file of that name in folder (a path ending with "/", both
    // as Runtime::NativeName holds them): its name's kind, but "text" for a webcam link
    // file whose name says another kind. Only such names are read, kHeadBytes at most.
    // Thread-safe; meant for the thread that reads the folder.
    QString typeOfFile(const QString &folder, const QString &fileName) const;

private:
    // The first kind, in table order, with an extension that the name ends with.
    const QString *declaredKindOf(const QString &fileName) const;

    QList<Declared> m_declared;
    // By the lowered last character, every (kind, extension) that ends with it, in table
    // order; used while every extension is plain ASCII, which nearly always holds.
    std::array<std::vector<std::pair<qsizetype, qsizetype>>, 128> m_byLastChar;
    bool m_asciiExtensions = true;
};

// Whether the first bytes of a file are a webcam link file's: text whose first line is an
// address ("http://host/cam.jpg", or "host.example:8080/cam.jpg" as users type it). A
// picture's or a movie's signature never is.
bool startsLikeLinkFile(QByteArrayView head);
// The first kHeadBytes of the regular file at path (as Runtime::NativeName holds it),
// a link to one followed; empty for anything else (a folder, a device, a pipe) and for
// a file that cannot be read.
QByteArray headOfFile(const QString &path);

// The MIME type the database gives the name, by name only; the default type when no
// pattern of the database matches. Thread-safe.
QMimeType mimeTypeOfName(const QString &fileName);

// Gathers the MIME database's name patterns now, which the first question above would
// otherwise do (a few milliseconds): called on a worker at start-up, the first folder
// read does not wait for it, or waits only for the rest. Thread-safe.
void prepare();

} // namespace FileKind
