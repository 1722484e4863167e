/*
 * Checks that one line of the webcam list, decoded from its Mac Roman bytes, is split into a
 * webcam's name, rate, address, info, email and ICQ, and that nameOf gives the same name as the
 * full parse. Each row of kRecords runs once through the single parameterized test.
 */
#include <gtest/gtest.h>

#include "runtime/textcodec.h"
#include "shared/webcamlistrecord.h"

namespace {

struct RecordCase {
    const char *name;
    QByteArray line; // as the list's bytes
    QString camName;
    qint32 rate;
    QString url;
    QString info;
    QString email;
    QString icq;
};

// Makes gtest print only the row's name when a case fails.
void PrintTo(const RecordCase &row, std::ostream *out) { *out << row.name; }

// Missing fields come out as empty strings and rate 0, and text after the sixth comma is dropped.
// A rate keeps its leading number ("4 min" gives 4) but falls to 0 when it is not a number,
// negative, too large, or 7 or 10, while 8 is kept.
const RecordCase kRecords[] = {
    {"SixFields", "Harbour,3,http://h/cam.jpg,Sea view,o@example.org,12345", "Harbour", 3, "http://h/cam.jpg",
     "Sea view", "o@example.org", "12345"},
    {"NoComma", "Just a name", "Just a name", 0, "", "", "", ""},
    {"ShortLine", "Short,5,http://s/", "Short", 5, "http://s/", "", "", ""},
    {"TextAfterSixthComma", "A,1,u,i,e,q,extra,more", "A", 1, "u", "i", "e", "q"},
    {"EmptyFields", ",,,,,", "", 0, "", "", "", ""},
    {"RateNotANumber", "A,fast,u", "A", 0, "u", "", "", ""},
    {"RateWithText", "A,4 min,u", "A", 4, "u", "", "", ""},
    {"RateImmediately", "A,8,u", "A", 8, "u", "", "", ""},
    {"RateSeparatorRow", "A,7,u", "A", 0, "u", "", "", ""},
    {"RateStopped", "A,10,u", "A", 0, "u", "", "", ""},
    {"RateNegative", "A,-1,u", "A", 0, "u", "", "", ""},
    {"RateHuge", "A,99999999999999,u", "A", 0, "u", "", "", ""},
    {"InfoCommaByte", "A,1,u,Sea\xfc sky\xfc M\x9fnster,e,q", "A", 1, "u", QString::fromUtf8("Sea, sky, Münster"), "e",
     "q"},
};

class Records : public ::testing::TestWithParam<RecordCase>
{
};

TEST_P(Records, ParseAndBuildTheWebcam)
{
    const RecordCase &row = GetParam();
    // Parsing sees decoded text, so in the InfoCommaByte row the info holds commas yet stays one
    // field, with e and q still landing in email and ICQ.
    const QString line = Runtime::fromMacRoman(row.line);
    const CWebCamPtr cam = WebCamListRecord::parse(line).webCam();
    EXPECT_EQ(cam->wcName, row.camName);
    EXPECT_EQ(cam->wcRate, row.rate);
    EXPECT_EQ(cam->wcURL, row.url);
    EXPECT_EQ(cam->wcInfo, row.info);
    EXPECT_EQ(cam->wcEmail, row.email);
    EXPECT_EQ(cam->wcICQ, row.icq);
    // With no comma, the whole line is the name.
    EXPECT_EQ(WebCamListRecord::nameOf(line), row.camName);
}

INSTANTIATE_TEST_SUITE_P(WebCamListRecord, Records, ::testing::ValuesIn(kRecords),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
