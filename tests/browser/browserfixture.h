#pragma once

#include <initializer_list>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/scripteddialogs.h"
#include "browser/cfilelist.h"
#include "browser/explorerwin.h"
#include "fixtures/scriptedserver.h"
#include "droptext.h"
#include "librarytree.h"
#include "noparts.h"
#include "runtime/keyboard.h"

// The browser window over two small libraries, with every modal dialog scripted and
// a local server that takes requests and never answers.
class BrowserFixture : public ::testing::Test
{
public:
    BrowserFixture(std::initializer_list<const char *> standardItems, std::initializer_list<const char *> userItems)
        : standard(standardItems), user(userItems)
    {
    }

    void SetUp() override
    {
        openApplication(app, standard.root(), user.root());
        Fixtures::Reply hang;
        hang.hang = true;
        server.setDefaultReply(hang);
        ASSERT_TRUE(server.listenLocal());
        browser = ExplorerWin::instance();
    }
    void TearDown() override
    {
        Runtime::Keyboard::setModifiersForTests(std::nullopt);
        delete ExplorerWin::instance();
        REALEasyPrefs::ResetForTests();
    }

    // Opens the folders down to the item and selects its row.
    void select(CFileList *list, const QString &item)
    {
        list->OpenFolderItem(item);
        list->SelectFolderItem(item);
        ASSERT_EQ(list->GetSelectedItem(), item);
    }

    ScriptedDialogs dialogs;
    NoParts parts;
    App app{parts};
    LibraryTree standard;
    LibraryTree user;
    Fixtures::ScriptedServer server;
    ExplorerWin *browser = nullptr;
};
