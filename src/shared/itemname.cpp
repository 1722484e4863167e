/*
 * Checks a name the user gives against the naming rules, repairs a name from elsewhere into an
 * acceptable one, and words each refusal; check and proposed share one control-character test, so
 * they refuse the same characters.
 */
#include "shared/itemname.h"

#include <QObject>

namespace ItemName {

namespace {

// Line and paragraph separators are not in the Other_Control category, so they are tested apart;
// they break a line as a line feed does.
bool isControl(QChar c)
{
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

} // namespace

Problem check(const QString &name)
{
    if (name.isEmpty())
        return Problem::Empty;
    // Tested before the characters, so "./x" reports the full stop rather than the slash.
    if (name.startsWith(u'.'))
        return Problem::LeadingFullStop;
    for (const QChar c : name) {
        if (c == u'/')
            return Problem::Slash;
        if (c == u':')
            return Problem::Colon;
        if (isControl(c))
            return Problem::ControlCharacter;
    }
    return Problem::None;
}

QString proposed(const QString &name)
{
    QString result = name;
    for (QChar &c : result) {
        if (c == u'/' || c == u':' || isControl(c))
            c = u'-';
    }
    // Full stops are stripped after the replacements, so ":.x" becomes "-.x" and keeps its dot,
    // while "..a" becomes "a".
    qsizetype dots = 0;
    while (dots < result.size() && result.at(dots) == u'.')
        ++dots;
    return result.mid(dots);
}

QString problemText(Problem problem)
{
    switch (problem) {
    case Problem::None:
        return {};
    case Problem::Empty:
        return QObject::tr("Please type a name.");
    case Problem::Slash:
        return QObject::tr("A name can't contain the character \"/\".");
    case Problem::LeadingFullStop:
        return QObject::tr("A name can't begin with a full stop (\".\").");
    case Problem::ControlCharacter:
        return QObject::tr("A name can't contain line breaks, tabs or other control characters.");
    case Problem::Colon:
        return QObject::tr("A name can't contain the character \":\".");
    }
    return {};
}

} // namespace ItemName
