#pragma once

#include <functional>
#include <initializer_list>
#include <memory>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/fakeappparts.h"
#include "app/scripteddialogs.h"
#include "browser/cfilelist.h"
#include "browser/explorerwin.h"
#include "browser/librarytree.h"
#include "runtime/keyboard.h"
#include "shared/realeasyprefs.h"

// The windows above the shell as the program has them for the tools: the browser
// shows itself and takes webcams.
class ToolParts final : public FakeAppParts
{
public:
    void showBrowser() override { ExplorerWin::instance()->show(); }
    void closeBrowser() override { ExplorerWin::instance()->close(); }
    void viewWebCam(const CWebCamPtr &cam) override
    {
        ExplorerWin::instance()->GetNewWebCam(cam);
        showBrowser();
    }
};

// The application object over two small libraries and the browser window, with the
// modal dialogs scripted unless a test asks for the real ones.
class ToolsFixture : public ::testing::Test
{
public:
    ToolsFixture(std::initializer_list<const char *> standardItems, std::initializer_list<const char *> userItems)
        : standard(standardItems), user(userItems)
    {
    }

    void SetUp() override
    {
        REALEasyPrefs::ResetForTests();
        REALEasyPrefs::InitPrefFile(QStringLiteral("Oculora Prefs."), QStringLiteral("Oculora"));
        app.registerApplication();
        app.oculFolder = standard.root();
        app.userFolder = user.root();
        app.wcFolder = app.oculFolder;
        browser = ExplorerWin::instance();
    }
    void TearDown() override
    {
        Runtime::Keyboard::setModifiersForTests(std::nullopt);
        delete ExplorerWin::instance();
        REALEasyPrefs::ResetForTests();
    }

    // The item paths of a file list's rows, top to bottom.
    static QStringList rowsOf(const CFileList *list)
    {
        QStringList rows;
        for (int r = 0; r < list->rowCount(); ++r)
            rows.append(list->rowPath(r));
        return rows;
    }
    static QStringList namesOf(const CFileList *list)
    {
        QStringList names;
        for (int r = 0; r < list->fileListModel()->rows(); ++r)
            names.append(list->fileListModel()->row(r).name);
        return names;
    }

    // Presses the button of that object name (none: accepts) in the next modal dialog
    // that the real event loop shows, from a timer, once `when` holds (at once without
    // it); records the dialog's name.
    void answerRealModal(const QString &buttonName, QString *seen, std::function<bool()> when = {})
    {
        auto *poll = new QTimer(qApp);
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, buttonName, seen, when] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || (when && !when()))
                return;
            *seen = modal->objectName();
            if (auto *button = buttonName.isEmpty() ? nullptr : modal->findChild<QPushButton *>(buttonName))
                button->click();
            else if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->accept();
            poll->deleteLater();
        });
        poll->start();
    }

    // Dropped by a test that wants the real modal loops.
    std::unique_ptr<ScriptedDialogs> dialogs = std::make_unique<ScriptedDialogs>();
    ToolParts parts;
    App app{parts};
    LibraryTree standard;
    LibraryTree user;
    ExplorerWin *browser = nullptr;
};
