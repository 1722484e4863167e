/*
 * Holds the program's table of declared file kinds and answers which kind a file or name is.
 * declared() builds the six-entry table once, as a function-local static. declaredKinds() builds a
 * FileKind::DeclaredKinds matcher from that table's names and extensions on first use, and
 * typeOfName, typeOfFile and typeOf all ask it. _Initialize only forces the table into being and
 * sets the flag that isInitialized reads.
 */
#include "app/filetypes.h"

#include <atomic>

#include "runtime/nativename.h"
#include "shared/filekind.h"

namespace FileTypes {

namespace {

// Set only by _Initialize, after the table exists; atomic so that any thread can read it.
std::atomic_bool g_declared = false;

QStringList split(const char *extensions)
{
    // Splits on ';' and drops empty pieces: ".moov;.mov;.qt" gives three extensions.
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

namespace {

const FileKind::DeclaredKinds &declaredKinds()
{
    // Built once from declared(), so it keeps the same kinds in the same order, and so the first
    // declared kind that matches wins.
    static const FileKind::DeclaredKinds kinds = [] {
        QList<FileKind::Declared> table;
        for (const FileType &type : declared())
            table.append({type.Name, type.Extensions});
        return FileKind::DeclaredKinds(table);
    }();
    return kinds;
}

} // namespace

QString typeOfName(const QString &fileName)
{
    return declaredKinds().typeOfName(fileName);
}

QString typeOfFile(const QString &folder, const QString &fileName)
{
    return declaredKinds().typeOfFile(folder, fileName);
}

QString typeOf(const QString &path)
{
    // By the path's bytes: a name that is not UTF-8 is found too.
    if (!Runtime::NativeName::isFile(path))
        return {};
    // With no slash, slash is -1, so the folder is empty and the whole path is the name;
    // "/a/b.txt" gives "/a/" and "b.txt".
    const qsizetype slash = path.lastIndexOf(u'/');
    return typeOfFile(path.left(slash + 1), path.mid(slash + 1));
}

} // namespace FileTypes
