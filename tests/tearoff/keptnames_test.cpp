#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "../app/scripteddialogs.h"
#include "browser/cfilelist.h"
#include "browser/explorerwin.h"
#include "common/nativefiles.h"
#include "controls/customtabpaneltabs.h"
#include "runtime/nativename.h"
#include "tearoff_tools/editstates.h"
#include "tornofffixture.h"

// Files whose names are not UTF-8, as copied from an old disk, written again by each
// command that rewrites a file under the name it read: unless the user renames the
// item, the file keeps its bytes.
namespace {

const QByteArray kRawName = "Caf\xe9";
const QString kShownName = QStringLiteral("Caf\uFFFD");

void makeFile(const QByteArray &path, const QByteArray &data)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path.constData();
    ASSERT_EQ(::write(fd, data.constData(), size_t(data.size())), data.size());
    ::close(fd);
}

class KeptNames;

// One command that rewrites a file read from the disk. The file lies in folder (below
// the folder of its kind, if set) and starts with the given bytes; act runs the command
// on it and answers OK, after typing newName into its name field when one is given.
struct Road
{
    const char *name;
    enum class Kind { Library, TearOff, States } kind;
    const char *subfolder;
    std::function<QByteArray(KeptNames &)> initial;
    std::function<void(KeptNames &, const QString &file, const QString &newName)> act;
};

class KeptNames : public TornOff, public ::testing::WithParamInterface<Road>
{
protected:
    void SetUp() override
    {
        TornOff::SetUp();
        setLibraries(standard.path(), user.path());
        app.statesFolder = states.path();
    }
    void TearDown() override
    {
        if (editStates::exists())
            delete editStates::instance();
        if (ExplorerWin::exists())
            delete ExplorerWin::instance();
        TornOff::TearDown();
        // Qt cannot reach the names that are not UTF-8 to remove them.
        for (const QTemporaryDir *made : {&user, &states, &folder, &elsewhere}) {
            std::error_code ignored;
            std::filesystem::remove_all(QFile::encodeName(made->path()).toStdString(), ignored);
        }
    }

public:
    using TornOff::app;
    using TornOff::cam;
    using TornOff::server;
    using TornOff::tearOff;

    QString folderOf(Road::Kind kind) const
    {
        switch (kind) {
        case Road::Kind::Library:
            return user.path();
        case Road::Kind::TearOff:
            return folder.path();
        case Road::Kind::States:
            return states.path();
        }
        return {};
    }

    QTemporaryDir standard;
    QTemporaryDir user;
    QTemporaryDir states;
    // Where links of the user's lead, outside every folder the program lists.
    QTemporaryDir elsewhere;
};

// Edits the selected webcam of the user's library; reselect plays the location list's
// timer, which selects its folder again while the dialog is up.
void editLinkFile(const QString &file, const QString &newName)
{
    ExplorerWin *browser = ExplorerWin::instance();
    browser->Tabs->setValue(1);
    CFileList *list = browser->userCamsList;
    list->OpenFolderItem(file);
    list->SelectFolderItem(file);
    ASSERT_EQ(list->GetSelectedItem(), file);
    ScriptedDialogs dialogs;
    dialogs.then([&](QDialog &dialog) {
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("nameField"));
        EXPECT_EQ(name->text(), Runtime::NativeName::shown(QFileInfo(file).fileName()));
        if (!newName.isEmpty())
            name->setText(newName);
        auto *location = dialog.findChild<CFileList *>(QStringLiteral("LocList"));
        location->SelectFolderItem(location->GetSelectedItem());
        dialog.findChild<QPushButton *>(QStringLiteral("okbut"))->click();
        return dialog.result();
    });
    browser->EditWebCam();
    EXPECT_EQ(dialogs.seen(), QStringList{QStringLiteral("NewCamDlog")});
}

// Opens the tear files as a launch does, edits the window, and closes it, which
// writes its file.
void editTearFile(KeptNames &f, const QString &newName)
{
    f.app.OpenTearOffCams();
    ASSERT_EQ(f.app.CamWins.size(), 2) << "the tear file opens";
    auto *window = dynamic_cast<TearOffWinBase *>(f.app.CamWins.at(1));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title(), u"Café");
    ScriptedDialogs dialogs;
    dialogs.then(ScriptedDialogs::fillAndPress(
        [&](QDialog &dialog) {
            if (!newName.isEmpty())
                dialog.findChild<QLineEdit *>(QStringLiteral("nameField"))->setText(newName);
        },
        QStringLiteral("okbut")));
    window->CloseWindow(TearOffWinBase::RowEdit);
    EXPECT_EQ(dialogs.seen(), QStringList{QStringLiteral("EditTearDlog")});
    window->closeWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Selects the state in the states editor, then saves the windows into it (Modify) or
// renames it.
void editState(KeptNames &f, const QString &file, const QString &newName)
{
    f.tearOff(f.cam(QStringLiteral("Pier")));
    editStates *editor = editStates::instance();
    editor->statesList->SelectFolderItem(file);
    ASSERT_EQ(editor->currentState, file);
    EXPECT_EQ(editor->nameField->text(), kShownName);
    ScriptedDialogs dialogs;
    if (newName.isEmpty()) {
        dialogs.then(ScriptedDialogs::press(QStringLiteral("but1")));
        editor->modifyBut->click();
    } else {
        editor->nameField->setText(newName);
        editor->renamBut->click();
    }
}

const QByteArray kOldLinkFile = "http://127.0.0.1/cafe.jpg\r3\r";

const Road kRoads[] = {
    {"link file edited", Road::Kind::Library, nullptr, [](KeptNames &) { return kOldLinkFile; },
     [](KeptNames &, const QString &file, const QString &newName) { editLinkFile(file, newName); }},
    {"link file in a folder so named", Road::Kind::Library, "Caf\xe9", [](KeptNames &) { return kOldLinkFile; },
     [](KeptNames &, const QString &file, const QString &newName) { editLinkFile(file, newName); }},
    // Old Mac line ends and only the first lines: a rewrite writes all of them, LF.
    {"tear file rewritten by its window", Road::Kind::TearOff, nullptr,
     [](KeptNames &f) -> QByteArray {
         return "Caf\x8e\r" + f.server.url(QStringLiteral("/cam.jpg")).toUtf8() + "\r2\r";
     },
     [](KeptNames &f, const QString &, const QString &newName) { editTearFile(f, newName); }},
    {"window state modified or renamed", Road::Kind::States, nullptr,
     [](KeptNames &) { return QByteArray("http://127.0.0.1/old.jpg^1^2^3^4^\n"); },
     [](KeptNames &f, const QString &file, const QString &newName) { editState(f, file, newName); }},
};

void PrintTo(const Road &road, std::ostream *out)
{
    *out << road.name;
}

std::string roadName(const ::testing::TestParamInfo<Road> &info)
{
    return QString::fromUtf8(info.param.name).replace(u' ', u'_').toStdString();
}

// The folder of the road's items, below the folder of its kind, made on disk by its
// bytes; it ends with "/".
QByteArray makeFolder(KeptNames &f, const Road &road)
{
    QByteArray folder = QFile::encodeName(f.folderOf(road.kind)) + '/';
    if (road.subfolder) {
        folder += road.subfolder + QByteArray("/");
        EXPECT_EQ(::mkdir(folder.constData(), 0700), 0);
    }
    return folder;
}

// The item's path below the folder of its kind, made on disk by its bytes.
QByteArray makeItem(KeptNames &f, const Road &road, const QByteArray &name)
{
    const QByteArray folder = makeFolder(f, road);
    makeFile(folder + name, road.initial(f));
    return folder + name;
}

bool isLink(const QByteArray &path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST_P(KeptNames, OkWithoutChangeRewritesTheFileUnderItsOwnBytes)
{
    const Road &road = GetParam();
    const QByteArray path = makeItem(*this, road, kRawName);
    const QByteArray before = bytesOf(path);
    const QByteArray folder = path.left(path.lastIndexOf('/'));
    road.act(*this, Runtime::NativeName::decode(path), QString());

    EXPECT_EQ(namesIn(folder), QList<QByteArray>{kRawName}) << "no other name, no U+FFFD";
    const QByteArray after = bytesOf(path);
    EXPECT_NE(after, before) << "rewritten";
    EXPECT_TRUE(after.endsWith('\n')) << after.constData();
    if (road.subfolder) {
        EXPECT_EQ(namesIn(QFile::encodeName(user.path())), (QList<QByteArray>{road.subfolder}))
            << "the file stays in its folder";
    }
}

TEST_P(KeptNames, ANewNameIsWrittenInUtf8AndTheOldFileGoes)
{
    const Road &road = GetParam();
    const QByteArray path = makeItem(*this, road, kRawName);
    const QByteArray folder = path.left(path.lastIndexOf('/'));
    road.act(*this, Runtime::NativeName::decode(path), QStringLiteral("Quai é"));

    EXPECT_EQ(namesIn(folder), QList<QByteArray>{QByteArray("Quai \xc3\xa9")});
    EXPECT_TRUE(bytesOf(folder + "/Quai \xc3\xa9").endsWith('\n'));
}

// A symbolic link beside the file, named as Qt reads the file's name (U+FFFD for the
// byte that is not UTF-8), is another item: the file is rewritten, and what the link
// points to is left alone.
TEST_P(KeptNames, ALinkNamedAsTheNameShowsIsNotWrittenThrough)
{
    const Road &road = GetParam();
    const QByteArray path = makeItem(*this, road, kRawName);
    const QByteArray before = bytesOf(path);
    const QByteArray folder = path.left(path.lastIndexOf('/'));
    const QByteArray victim = QFile::encodeName(elsewhere.path()) + "/victim.txt";
    makeFile(victim, "the user's own text\n");
    const QByteArray shownName = kShownName.toUtf8();
    const QByteArray beside = folder + '/' + shownName;
    ASSERT_EQ(::symlink(victim.constData(), beside.constData()), 0);
    road.act(*this, Runtime::NativeName::decode(path), QString());

    EXPECT_EQ(bytesOf(victim), "the user's own text\n");
    EXPECT_TRUE(isLink(beside));
    EXPECT_NE(bytesOf(path), before) << "rewritten";
    EXPECT_FALSE(isLink(path));
    EXPECT_EQ(namesIn(folder), (QList<QByteArray>{kRawName, shownName}));
}

INSTANTIATE_TEST_SUITE_P(Roads, KeptNames, ::testing::ValuesIn(kRoads), roadName);

// The roads whose lists show a symbolic link as the item it points to: tear files are
// the folder's plain files alone.
class KeptLinks : public KeptNames
{
};

// A symbolic link whose name is not UTF-8, pointing to a file whose name is not UTF-8
// either: the link stays a link, and the file it points to is rewritten under its own
// bytes, with no other file beside it.
TEST_P(KeptLinks, ALinkSoNamedStaysALinkAndItsTargetIsRewritten)
{
    const Road &road = GetParam();
    const QByteArray folder = makeFolder(*this, road);
    const QByteArray link = folder + kRawName;
    const QByteArray there = QFile::encodeName(elsewhere.path());
    const QByteArray target = there + "/tgt\xe9";
    makeFile(target, road.initial(*this));
    const QByteArray before = bytesOf(target);
    ASSERT_EQ(::symlink(target.constData(), link.constData()), 0);
    road.act(*this, Runtime::NativeName::decode(link), QString());

    EXPECT_TRUE(isLink(link));
    const QByteArray after = bytesOf(target);
    EXPECT_NE(after, before) << "rewritten";
    EXPECT_TRUE(after.endsWith('\n')) << after.constData();
    EXPECT_EQ(namesIn(there), QList<QByteArray>{"tgt\xe9"}) << "no tgt\\xef\\xbf\\xbd";
    EXPECT_EQ(namesIn(folder.chopped(1)), QList<QByteArray>{kRawName});
}

INSTANTIATE_TEST_SUITE_P(Roads, KeptLinks, ::testing::Values(kRoads[0], kRoads[1], kRoads[3]), roadName);

} // namespace
