#include "app/filetypes.h"

#include <atomic>

#include <QFileInfo>
#include <QMimeDatabase>

namespace FileTypes {

namespace {

std::atomic_bool g_declared = false;

QStringList split(const char *extensions)
{
    return QString::fromLatin1(extensions).split(u';', Qt::SkipEmptyParts);
}

} // namespace

const QList<FileType> &declared()
{
    // Made once, on first use from any thread, and never changed.
    static const QList<FileType> types = {
        {QStringLiteral("text"), {}, QStringLiteral("TEXT"), QStringLiteral("R*ch")},
        {QStringLiteral("image/jpeg"), split(".jfif;.jpe;.jpeg;.jpg"), QStringLiteral("JPEG"), QStringLiteral("prvw")},
        {QStringLiteral("image/gif"), split(".gif"), QStringLiteral("GIFf"), QStringLiteral("prvw")},
        {QStringLiteral("video/quicktime"), split(".moov;.mov;.qt"), QStringLiteral("MooV"), QStringLiteral("TVOD")},
        {QStringLiteral("text/plain"),
         split(".asc;.ascii;.bas;.c;.class;.cp;.cpp;.h;.hp;.hpp;.i3;.java;.m2;.m3;.mak;.text;.txt"),
         QStringLiteral("TEXT"), QStringLiteral("????")},
        {QStringLiteral("application/text"), split(".1st;.nfo;.readme;readme"), QStringLiteral("TEXT"),
         QStringLiteral("text")},
    };
    return types;
}

void _Initialize()
{
    declared();
    g_declared = true;
}

bool isInitialized()
{
    return g_declared;
}

QString typeOfName(const QString &fileName)
{
    if (fileName.isEmpty() || fileName.startsWith(u'.'))
        return {};
    for (const FileType &type : declared()) {
        for (const QString &extension : type.Extensions) {
            if (fileName.endsWith(extension, Qt::CaseInsensitive))
                return type.Name;
        }
    }
    static const QMimeDatabase mimeDatabase;
    const QMimeType mime = mimeDatabase.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (!mime.isDefault() && !mime.inherits(QStringLiteral("text/plain")))
        return {};
    return QStringLiteral("text");
}

QString typeOf(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isDir() || !info.isFile())
        return {};
    return typeOfName(info.fileName());
}

} // namespace FileTypes
