#include "shared/filekind.h"

#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSet>

namespace FileKind {

namespace {

// Every name pattern of the MIME database, gathered once so that most names can be
// told apart from all of them without asking the database, which costs tens of
// microseconds a name. A name that matches here is then asked about for real; one
// that does not would get the default type from the database anyway.
class MimeNamePatterns
{
public:
    MimeNamePatterns()
    {
        QStringList others;
        const QList<QMimeType> types = QMimeDatabase().allMimeTypes();
        for (const QMimeType &type : types) {
            for (const QString &pattern : type.globPatterns()) {
                const QString lower = pattern.toLower();
                if (!hasWildcard(lower))
                    m_literals.insert(lower);
                else if (lower.startsWith(QLatin1String("*.")) && !hasWildcard(lower.mid(2)))
                    m_suffixes.insert(lower.mid(2));
                else
                    others << QRegularExpression::wildcardToRegularExpression(
                        lower, QRegularExpression::UnanchoredWildcardConversion);
            }
        }
        if (!others.isEmpty()) {
            m_others.setPattern(QStringLiteral("^(?:") + others.join(u'|') + QStringLiteral(")$"));
            m_others.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
            m_others.optimize();
        }
    }

    // False when no pattern of the database can match the name.
    bool mayMatch(const QString &name) const
    {
        const QString lower = name.toLower();
        if (m_literals.contains(lower))
            return true;
        for (qsizetype dot = lower.indexOf(u'.'); dot >= 0; dot = lower.indexOf(u'.', dot + 1)) {
            if (m_suffixes.contains(lower.mid(dot + 1)))
                return true;
        }
        return m_others.isValid() && !m_others.pattern().isEmpty() && m_others.match(lower).hasMatch();
    }

private:
    static bool hasWildcard(const QString &pattern)
    {
        return pattern.contains(u'*') || pattern.contains(u'?') || pattern.contains(u'[');
    }

    QSet<QString> m_literals;
    QSet<QString> m_suffixes;
    QRegularExpression m_others;
};

} // namespace

QString typeOfName(const QString &fileName, const QList<Declared> &declared)
{
    if (fileName.isEmpty() || fileName.startsWith(u'.'))
        return {};
    for (const Declared &kind : declared) {
        for (const QString &extension : kind.extensions) {
            if (fileName.endsWith(extension, Qt::CaseInsensitive))
                return kind.name;
        }
    }
    const QMimeType mime = mimeTypeOfName(fileName);
    if (!mime.isDefault() && !mime.inherits(QStringLiteral("text/plain")))
        return {};
    return QStringLiteral("text");
}

QMimeType mimeTypeOfName(const QString &fileName)
{
    static const QMimeDatabase mimeDatabase;
    static const MimeNamePatterns patterns;
    static const QMimeType defaultType = mimeDatabase.mimeTypeForName(QStringLiteral("application/octet-stream"));
    if (!patterns.mayMatch(fileName))
        return defaultType;
    // By name only: MatchExtension never opens the file.
    return mimeDatabase.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
}

} // namespace FileKind
