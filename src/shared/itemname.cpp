#include "shared/itemname.h"

#include <QObject>

namespace ItemName {

Problem check(const QString &name)
{
    if (name.isEmpty())
        return Problem::Empty;
    if (name.startsWith(u'.'))
        return Problem::LeadingFullStop;
    for (const QChar c : name) {
        if (c == u'/')
            return Problem::Slash;
        if (c == u':')
            return Problem::Colon;
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return Problem::ControlCharacter;
    }
    return Problem::None;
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
