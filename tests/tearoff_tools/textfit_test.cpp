#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QDir>

#include "../app/fakeappparts.h"
#include "app/app.h"
#include "faketoolwindow.h"
#include "fixtures/textfit.h"
#include "shared/realeasyprefs.h"
#include "tearoff_tools/bricondlog.h"
#include "tearoff_tools/editstates.h"
#include "tearoff_tools/editteardlog.h"
#include "tearoff_tools/movsettingsdlog.h"
#include "tearoff_tools/trasparencydlog.h"

namespace {

// The tool dialogs keep their fixed places and sizes, and every text in them shows whole.
TEST(ToolDialogsText, EveryTextFitsItsPlace)
{
    REALEasyPrefs::ResetForTests();
    FakeAppParts parts;
    App app(parts);
    app.registerApplication();
    FakeToolWindow window;
    QTemporaryDir states;
    app.statesFolder = states.path();
    const std::pair<const char *, std::function<std::unique_ptr<QWidget>()>> dialogs[] = {
        {"movie settings", [] { return std::make_unique<movSettingsDlog>(nullptr, false); }},
        {"movie settings, compact", [] { return std::make_unique<movSettingsDlog>(nullptr, true); }},
        {"brightness/contrast", [&] { return std::make_unique<BriConDlog>(&window); }},
        {"transparency", [&] { return std::make_unique<TrasparencyDlog>(&window); }},
        {"edit sheet", [&] { return std::make_unique<EditTearDlog>(&window); }},
        {"edit, older", [&] { return std::make_unique<EditTearDlog>(&window, EditTearDlog::Style::Older); }},
        {"states", [] { return std::unique_ptr<QWidget>(editStates::instance()); }},
    };
    for (const auto &[name, make] : dialogs) {
        SCOPED_TRACE(name);
        const std::unique_ptr<QWidget> dialog = make();
        const QStringList cut = TextFit::cutTexts(*dialog);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
    }
    REALEasyPrefs::ResetForTests();
}

// A window manager shows the dialogs' whole titles: each window is as wide as its title
// needs beside the frame's buttons.
TEST(ToolDialogsText, EveryTitleShowsWhole)
{
    FakeToolWindow window;
    const std::pair<const char *, std::function<std::unique_ptr<QWidget>()>> dialogs[] = {
        {"compression", [] { return std::make_unique<CompressionDlog>(MovieWriter::Settings{}); }},
        {"transparency", [&] { return std::make_unique<TrasparencyDlog>(&window); }},
        {"brightness/contrast", [&] { return std::make_unique<BriConDlog>(&window); }},
    };
    for (const auto &[name, make] : dialogs) {
        SCOPED_TRACE(name);
        const std::unique_ptr<QWidget> dialog = make();
        dialog->show();
        EXPECT_EQ(TextFit::cutTitle(*dialog), QStringList());
    }
}

} // namespace
