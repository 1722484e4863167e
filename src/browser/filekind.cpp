#include "browser/filekind.h"

#include <array>

#include <QMimeDatabase>

namespace FileKind {

namespace {

struct Declared
{
    const char *name;
    std::array<const char *, 17> extensions;
};

// The application's declared kinds in declaration order; "text" has no extension.
// "readme" without a full stop matches the bare name ending.
const Declared declaredKinds[] = {
    {"image/jpeg", {".jfif", ".jpe", ".jpeg", ".jpg"}},
    {"image/gif", {".gif"}},
    {"video/quicktime", {".moov", ".mov", ".qt"}},
    {"text/plain",
     {".asc", ".ascii", ".bas", ".c", ".class", ".cp", ".cpp", ".h", ".hp", ".hpp", ".i3", ".java", ".m2", ".m3",
      ".mak", ".text", ".txt"}},
    {"application/text", {".1st", ".nfo", ".readme", "readme"}},
};

bool endsWithLatin1(const QString &name, const char *ending)
{
    return name.endsWith(QLatin1StringView(ending), Qt::CaseInsensitive);
}

} // namespace

QString typeOfName(const QString &fileName)
{
    if (fileName.isEmpty() || fileName.startsWith(u'.'))
        return {};
    for (const Declared &kind : declaredKinds) {
        for (const char *extension : kind.extensions) {
            if (extension && endsWithLatin1(fileName, extension))
                return QString::fromLatin1(kind.name);
        }
    }
    // By name only: MatchExtension never opens the file.
    static const QMimeDatabase mimeDatabase;
    const QMimeType mime = mimeDatabase.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (!mime.isDefault() && !mime.inherits(QStringLiteral("text/plain")))
        return {};
    return QStringLiteral("text");
}

} // namespace FileKind
