/*
 * Checks the window-free rules behind the browser: BrowserMenuRules::items turns a State into the
 * thirteen menu items, and AddressDrop decides whether dropped MIME data gives an address. itemsOf
 * flattens the items into one string each, so a whole menu compares as a single list. withPicture
 * and withSelection build the states that the cases vary. The drop test runs canAccept and decide,
 * with both values of its second argument, on each row of a table.
 */
#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>

#include "browser/addressdrop.h"
#include "browser/browsermenurules.h"
#include "noparts.h"
#include "shared/cwebcam.h"

namespace {

using BrowserMenuRules::State;

// The items as "name: enabled text", one string each, for easy comparison.
QStringList itemsOf(const State &state)
{
    QStringList result;
    // Each item becomes "name on" or "name off", followed by a space and the text only when the
    // text is not empty. For example, an item with empty text gives just "WebCamNewFolder on".
    for (const BrowserMenuRules::Item &item : BrowserMenuRules::items(state))
        result << item.name + (item.enabled ? u" on" : u" off") + (item.text.isEmpty() ? QString() : u' ' + item.text);
    return result;
}

struct MenuCase
{
    const char *name;
    State state;
    QStringList items;
};

// Lets gtest name a case by its name instead of dumping the struct's bytes.
void PrintTo(const MenuCase &row, std::ostream *out) { *out << row.name; }

class MenuRules : public ::testing::TestWithParam<MenuCase>
{
};

TEST_P(MenuRules, EnableAndNameTheThirteenItems)
{
    EXPECT_EQ(itemsOf(GetParam().state), GetParam().items);
}

// A shown picture for a webcam named "Harbour". cam says whether that webcam is still on show. The
// cases show that Export, Print and Copy follow the picture alone, while Vote and Tear Off also
// need the webcam.
State withPicture(bool cam)
{
    State state;
    state.pictureShown = true;
    state.camOnShow = cam;
    state.camName = QStringLiteral("Harbour");
    return state;
}

// A selected item named "Europe" with an address typed, the Delete button enabled and an edit
// field focused. standard says which library the list holds. The cases show that only the standard
// library enables Copy, and only the user library enables Show in File Manager.
State withSelection(bool standard)
{
    State state;
    state.addressEmpty = false;
    state.selection = true;
    state.selectedName = QStringLiteral("Europe");
    state.listIsStandard = standard;
    state.deleteButtonEnabled = true;
    state.editFieldFocused = true;
    return state;
}

// A default State enables only the first three items, with the generic copy, reveal and vote
// texts.
INSTANTIATE_TEST_SUITE_P(
    Browser, MenuRules,
    ::testing::Values(
        MenuCase{"nothing",
                 State{},
                 {"WebCamNewWebCam on New WebCam…", "WebCamNewFolder on", "FileClose on",
                  "FileMoveToMyCams off Copy To 'User Cams'", "FileRevealinFinder off Show in File Manager",
                  "WebCamDelete off", "FileExport off", "FilePrint off", "EditCopy off", "EditSelectAll off",
                  "WebCamEditWebCam off", "sendVote off Vote This Webcam…", "WindowsTearoffWebCam off"}},
        MenuCase{"webcam with its picture",
                 withPicture(true),
                 {"WebCamNewWebCam on New WebCam…", "WebCamNewFolder on", "FileClose on",
                  "FileMoveToMyCams off Copy To 'User Cams'", "FileRevealinFinder off Show in File Manager",
                  "WebCamDelete off", "FileExport on", "FilePrint on", "EditCopy on", "EditSelectAll off",
                  "WebCamEditWebCam off", "sendVote on Vote for 'Harbour'", "WindowsTearoffWebCam on"}},
        MenuCase{"picture of a forgotten webcam",
                 withPicture(false),
                 {"WebCamNewWebCam on New WebCam…", "WebCamNewFolder on", "FileClose on",
                  "FileMoveToMyCams off Copy To 'User Cams'", "FileRevealinFinder off Show in File Manager",
                  "WebCamDelete off", "FileExport on", "FilePrint on", "EditCopy on", "EditSelectAll off",
                  "WebCamEditWebCam off", "sendVote off Vote This Webcam…", "WindowsTearoffWebCam off"}},
        MenuCase{"folder selected in the standard library, address typed",
                 withSelection(true),
                 {"WebCamNewWebCam on Add WebCam…", "WebCamNewFolder on", "FileClose on",
                  "FileMoveToMyCams on Copy 'Europe' To 'User Cams'", "FileRevealinFinder off Show in File Manager",
                  "WebCamDelete on", "FileExport off", "FilePrint off", "EditCopy off", "EditSelectAll on",
                  "WebCamEditWebCam off", "sendVote off Vote This Webcam…", "WindowsTearoffWebCam off"}},
        MenuCase{"folder selected in the user library",
                 withSelection(false),
                 {"WebCamNewWebCam on Add WebCam…", "WebCamNewFolder on", "FileClose on",
                  "FileMoveToMyCams off Copy To 'User Cams'", "FileRevealinFinder on Show 'Europe' in File Manager",
                  "WebCamDelete on", "FileExport off", "FilePrint off", "EditCopy off", "EditSelectAll on",
                  "WebCamEditWebCam off", "sendVote off Vote This Webcam…", "WindowsTearoffWebCam off"}}),
    caseName<MenuCase>);

TEST(AddressDrop, OneAddressPerDropAndNoFiles)
{
    // text is null when the drop carries no text. address is the address decide should give, empty
    // when the drop is refused.
    struct Row
    {
        const char *name;
        QString text;
        QList<QUrl> urls;
        bool accepted;
        const char *address;
    };
    const QUrl web(QStringLiteral("http://127.0.0.1/a.jpg"));
    // Text wins over a link when both are present. Text with spaces and a line break is taken
    // unchanged. A local file is refused, even when its path also comes as text.
    const Row rows[] = {
        {"text", QStringLiteral("http://127.0.0.1/t.jpg"), {}, true, "http://127.0.0.1/t.jpg"},
        {"words and lines", QStringLiteral("two words\nand a line"), {}, true, "two words\nand a line"},
        {"link", QString(), {web}, true, "http://127.0.0.1/a.jpg"},
        {"text and link", QStringLiteral("http://127.0.0.1/t.jpg"), {web}, true, "http://127.0.0.1/t.jpg"},
        {"a file", QString(), {QUrl::fromLocalFile(QStringLiteral("/tmp/cam"))}, false, ""},
        {"a file with its path as text", QStringLiteral("/tmp/cam"), {QUrl::fromLocalFile(QStringLiteral("/tmp/cam"))},
         false, ""},
        {"nothing", QString(), {}, false, ""},
    };
    for (const Row &row : rows) {
        QMimeData data;
        // Tested with isNull rather than isEmpty, so only rows that leave text unset skip setText.
        if (!row.text.isNull())
            data.setText(row.text);
        if (!row.urls.isEmpty())
            data.setUrls(row.urls);
        // canAccept and decide must agree on every row.
        EXPECT_EQ(AddressDrop::canAccept(data), row.accepted) << row.name;
        const AddressDrop::Decision decision = AddressDrop::decide(data, true);
        EXPECT_EQ(decision.accepted, row.accepted) << row.name;
        EXPECT_EQ(decision.address, QString::fromUtf8(row.address)) << row.name;
        // With true as the second argument, decide offers to add exactly when it accepts. With
        // false it never offers.
        EXPECT_EQ(decision.offerAdd, row.accepted) << row.name;
        EXPECT_FALSE(AddressDrop::decide(data, false).offerAdd) << row.name;
    }
}

} // namespace
