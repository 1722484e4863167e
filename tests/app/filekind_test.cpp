#include <gtest/gtest.h>

#include <QMimeDatabase>

#include "app/filetypes.h"
#include "shared/filekind.h"

namespace {

struct KindCase
{
    const char *name;
    const char *fileName;
    const char *kind;
};

void PrintTo(const KindCase &row, std::ostream *out) { *out << row.name; }

class FileKindTest : public ::testing::TestWithParam<KindCase>
{
};

TEST_P(FileKindTest, KindIsToldByNameAlone)
{
    const KindCase &c = GetParam();
    EXPECT_EQ(FileTypes::typeOfName(QString::fromUtf8(c.fileName)), QString::fromUtf8(c.kind)) << c.fileName;
}

const KindCase kindCases[] = {
    {"PlainLinkFile", "Eiffel Tower", "text"},
    {"LinkFileWithDots", "Zurich 2.0 live", "text"},
    {"LinkFileWithUnknownEnding", "Harbour.webcam", "text"},
    {"LinkFileUnicode", "Zürich Bahnhofstraße", "text"},
    {"Jpeg", "snapshot.jpg", "image/jpeg"},
    {"JpegCapitals", "SNAPSHOT.JPEG", "image/jpeg"},
    {"Jfif", "x.jfif", "image/jpeg"},
    {"Gif", "anim.gif", "image/gif"},
    {"Movie", "record.mov", "video/quicktime"},
    {"MovieQt", "record.QT", "video/quicktime"},
    {"PlainText", "notes.txt", "text/plain"},
    {"Source", "main.cpp", "text/plain"},
    {"Nfo", "release.nfo", "application/text"},
    {"BareReadme", "PLEASEREADME", "application/text"},
    {"MimeKnowsPng", "picture.png", ""},
    {"MimeKnowsArchive", "cams.zip", ""},
    {"MimeKnowsPdf", "manual.pdf", ""},
    {"MimeTextKindIsLinkFile", "page.html", "text"},
    {"Hidden", ".DS_Store", ""},
    {"HiddenLooksLikeLink", ".Eiffel Tower", ""},
    {"Empty", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Names, FileKindTest, ::testing::ValuesIn(kindCases),
                         [](const ::testing::TestParamInfo<KindCase> &info) { return std::string(info.param.name); });

} // namespace

namespace {

// A name that the pattern matches: wildcards filled in with plain letters.
QString sampleName(const QString &pattern)
{
    QString name;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'*') {
            name += QStringLiteral("cam");
        } else if (c == u'?') {
            name += u'q';
        } else if (c == u'[') {
            const qsizetype close = pattern.indexOf(u']', i + 1);
            name += close > i + 1 ? pattern[i + 1] : u'x';
            i = close > i ? close : pattern.size();
        } else {
            name += c;
        }
    }
    return name;
}

// The short cut past the MIME database must give the database's own answer for every
// name the database knows, and for names it does not.
TEST(FileKind, AgreesWithTheMimeDatabaseForEveryPatternItKnows)
{
    const QMimeDatabase db;
    QStringList names = {QStringLiteral("Harbour cam 12"), QStringLiteral("a.b.c"), QStringLiteral("Mount Fuji"),
                         QStringLiteral("cam."), QStringLiteral("x.tar.gz"), QStringLiteral("Makefile"),
                         QStringLiteral("core"), QStringLiteral("README"), QStringLiteral("CMakeLists.txt")};
    for (const QMimeType &type : db.allMimeTypes()) {
        for (const QString &pattern : type.globPatterns()) {
            const QString name = sampleName(pattern);
            names << name << name.toUpper() << QStringLiteral("Cam ") + name << name + QStringLiteral(" 2");
        }
    }
    const QStringList declared = {QStringLiteral("image/jpeg"), QStringLiteral("image/gif"),
                                  QStringLiteral("video/quicktime"), QStringLiteral("text/plain"),
                                  QStringLiteral("application/text")};
    int compared = 0;
    for (const QString &name : std::as_const(names)) {
        if (name.startsWith(u'.') || name.contains(u'/'))
            continue;
        const QMimeType mime = db.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        EXPECT_EQ(FileKind::mimeTypeOfName(name).name(), mime.name()) << qPrintable(name);
        const QString kind = FileTypes::typeOfName(name);
        if (declared.contains(kind))
            continue;
        const bool text = mime.isDefault() || mime.inherits(QStringLiteral("text/plain"));
        EXPECT_EQ(kind, text ? QStringLiteral("text") : QString())
            << qPrintable(name) << ", " << qPrintable(mime.name());
        ++compared;
    }
    EXPECT_GT(compared, 100);
}

// The table's answer, told the slow way: every kind in order, every extension, with
// Qt's own comparison without regard to case.
QString declaredTheSlowWay(const QList<FileKind::Declared> &table, const QString &name)
{
    if (name.isEmpty() || name.startsWith(u'.'))
        return {};
    for (const FileKind::Declared &kind : table) {
        for (const QString &extension : kind.extensions) {
            if (name.endsWith(extension, Qt::CaseInsensitive))
                return kind.name;
        }
    }
    return FileKind::DeclaredKinds({}).typeOfName(name);
}

// Names are matched by their last character first: the first kind of the table still
// wins, and characters beyond ASCII that fold to ASCII letters still match.
TEST(FileKind, DeclaredKindsAnswerAsEveryExtensionTriedInOrder)
{
    const QList<QList<FileKind::Declared>> tables = {
        {{QStringLiteral("archive"), {QStringLiteral(".Tar.GZ"), QStringLiteral(".k")}},
         {QStringLiteral("zipped"), {QStringLiteral(".gz"), QStringLiteral("Z")}},
         {QStringLiteral("sound"), {QStringLiteral(".s")}}},
        // An extension beyond ASCII, and one that every name ends with.
        {{QStringLiteral("photo"), {QStringLiteral(".\u00e9t\u00e9")}},
         {QStringLiteral("any"), {QString()}}},
    };
    const QStringList names = {
        QStringLiteral("x.tar.gz"), QStringLiteral("X.TAR.GZ"), QStringLiteral("y.gz"), QStringLiteral("buzz"),
        QStringLiteral("quiz.Z"), QStringLiteral("plain name"), QStringLiteral("k"), QStringLiteral("a.K"),
        QStringLiteral("a.\u212a"),        // Kelvin sign: folds to k
        QStringLiteral("a.\u017f"),        // long s: folds to s
        QStringLiteral("a.tar.g\u017a"),   // z with acute: no fold to z
        QStringLiteral("Summer.\u00c9T\u00c9"), QStringLiteral("summer.ete"), QStringLiteral("\U0001F4F7.s"),
        QStringLiteral("cam \U0001F4F7"), QStringLiteral(".hidden.gz"), QString(),
    };
    for (const QList<FileKind::Declared> &table : tables) {
        const FileKind::DeclaredKinds kinds(table);
        for (const QString &name : names)
            EXPECT_EQ(kinds.typeOfName(name), declaredTheSlowWay(table, name)) << qPrintable(name);
    }
    const FileKind::DeclaredKinds first(tables[0]);
    EXPECT_EQ(first.typeOfName(QStringLiteral("x.tar.gz")), u"archive");
    EXPECT_EQ(first.typeOfName(QStringLiteral("y.GZ")), u"zipped");
    EXPECT_EQ(first.typeOfName(QStringLiteral("a.\u212a")), u"archive");
    EXPECT_EQ(FileKind::DeclaredKinds(tables[1]).typeOfName(QStringLiteral("Summer.\u00c9T\u00c9")), u"photo");
}

} // namespace
