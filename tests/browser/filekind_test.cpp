/*
 * Checks, one table row per case, that FileKind::typeOfName finds a kind from a file name alone.
 * Plain names and names with unknown endings give "text". Some endings give a MIME type. Other
 * endings, hidden names and the empty name give an empty string.
 */
#include <gtest/gtest.h>

#include "browser/filekind.h"

namespace {

struct KindCase
{
    const char *name;
    const char *fileName;
    const char *kind;
};

class FileKindTest : public ::testing::TestWithParam<KindCase>
{
};

TEST_P(FileKindTest, KindIsToldByNameAlone)
{
    const KindCase &c = GetParam();
    EXPECT_EQ(FileKind::typeOfName(QString::fromUtf8(c.fileName)), QString::fromUtf8(c.kind)) << c.fileName;
}

// Endings match regardless of case: the JPEG and QT rows expect the same kinds as their lower-case
// forms.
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

// The lambda names each instantiated test after the row's name field, so those names must be
// unique valid test identifiers.
INSTANTIATE_TEST_SUITE_P(Names, FileKindTest, ::testing::ValuesIn(kindCases),
                         [](const ::testing::TestParamInfo<KindCase> &info) { return std::string(info.param.name); });

} // namespace
