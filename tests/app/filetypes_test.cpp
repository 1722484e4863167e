#include <gtest/gtest.h>

#include <ostream>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/filetypes.h"

namespace {

struct KindCase
{
    const char *name;
    const char *fileName;
    const char *type;
};

void PrintTo(const KindCase &row, std::ostream *out)
{
    *out << row.name;
}

class FileKind : public ::testing::TestWithParam<KindCase>
{};

TEST_P(FileKind, IsToldByTheNameAlone)
{
    EXPECT_EQ(FileTypes::typeOfName(QString::fromUtf8(GetParam().fileName)), QString::fromUtf8(GetParam().type));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileKind,
    ::testing::Values(KindCase{"LinkFileWithoutExtension", "Harbour Cam", "text"},
                      KindCase{"LinkFileWithDotsInName", "St. Ives Bay", "text"},
                      KindCase{"Jpeg", "shot.JPG", "image/jpeg"},
                      KindCase{"Jfif", "shot.jfif", "image/jpeg"},
                      KindCase{"Gif", "anim.gif", "image/gif"},
                      KindCase{"Movie", "rec.mov", "video/quicktime"},
                      KindCase{"PlainText", "notes.txt", "text/plain"},
                      KindCase{"SourceFile", "main.cpp", "text/plain"},
                      KindCase{"Nfo", "cams.nfo", "application/text"},
                      KindCase{"BareReadme", "README", "application/text"},
                      KindCase{"Hidden", ".DS_Store", ""},
                      KindCase{"Png", "picture.png", ""},
                      KindCase{"Archive", "cams.zip", ""},
                      KindCase{"Pdf", "manual.pdf", ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FileTypes, DeclaresTheSixKindsInOrder)
{
    FileTypes::_Initialize();
    FileTypes::_Initialize();
    QStringList names;
    for (const FileTypes::FileType &type : FileTypes::declared())
        names.append(type.Name);
    EXPECT_EQ(names, (QStringList{"text", "image/jpeg", "image/gif", "video/quicktime", "text/plain",
                                  "application/text"}));
    EXPECT_EQ(FileTypes::declared().at(5).Extensions.last(), u"readme");
}

TEST(FileTypes, FoldersAndLinksToFoldersHaveNoKind)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Europe")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("Europe")), dir.filePath(QStringLiteral("Shortcut"))));
    QFile cam(dir.filePath(QStringLiteral("Harbour")));
    ASSERT_TRUE(cam.open(QIODevice::WriteOnly));
    cam.close();
    EXPECT_EQ(FileTypes::typeOf(dir.filePath(QStringLiteral("Europe"))), QString());
    EXPECT_EQ(FileTypes::typeOf(dir.filePath(QStringLiteral("Shortcut"))), QString());
    EXPECT_EQ(FileTypes::typeOf(dir.filePath(QStringLiteral("Harbour"))), u"text");
    EXPECT_EQ(FileTypes::typeOf(dir.filePath(QStringLiteral("missing"))), QString());
}

} // namespace
