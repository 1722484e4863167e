/*
 * Tests PluginLoader and PluginEntryPoints against the weftkit library. The loader's registrations
 * are compared kind by kind, in order, with the WeftkitCensus fixture. Other tests hide host
 * entries, pass forged graphics ids, check that unloading frees memory, and reject bad libraries.
 * PluginEntryPoints, QuickDraw and ControlResources hold process-wide state, so the tests that
 * bind or set it reset it at their end.
 */
#include <gtest/gtest.h>

#include <malloc.h>

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include "app/pluginentrypoints.h"
#include "app/pluginloader.h"
#include "controls/controlresources.h"
#include "controls/msxbutton.h"
#include "controls/quickdraw.h"
#include "fixtures/weftkitcensus.h"
#include "freshprocess.h"

namespace {

using Kind = PluginLoader::Registration::Kind;

// Kind names as the census spells them; the final return is reached only by a value outside the
// enum.
const char *kindName(Kind kind)
{
    switch (kind) {
    case Kind::Module: return "Module";
    case Kind::Structure: return "Structure";
    case Kind::ClassExtension: return "ClassExtension";
    case Kind::Method: return "Method";
    }
    return "";
}

// The loader's records laid out as the census lists them.
std::vector<std::pair<std::string, std::vector<std::string>>> censusOf(const PluginLoader &loader)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> rows;
    // One counter per kind. registrations() gives the order, and each kind's own list is read in
    // step with it, which works only if each list keeps registration order. For example, the
    // sequence Module, Method, Module reads moduleRecords()[0], globalMethods()[0], then
    // moduleRecords()[1].
    int module = 0, extension = 0, method = 0, structure = 0;
    for (const PluginLoader::Registration &r : loader.registrations()) {
        std::vector<std::string> declarations;
        std::string name = kindName(r.kind);
        switch (r.kind) {
        case Kind::Module:
            name += " " + loader.moduleRecords()[module].name.toStdString();
            for (const auto &m : loader.moduleRecords()[module++].methods)
                declarations.push_back(m.declaration.toStdString());
            break;
        case Kind::Structure: name += " " + loader.structures()[structure++].name.toStdString(); break;
        case Kind::ClassExtension:
            name += " " + loader.classExtensions()[extension].className.toStdString();
            for (const auto &m : loader.classExtensions()[extension++].methods)
                declarations.push_back(m.declaration.toStdString());
            break;
        // A global method row has no name, only its declaration.
        case Kind::Method: declarations.push_back(loader.globalMethods()[method++].declaration.toStdString()); break;
        }
        rows.emplace_back(name, declarations);
    }
    return rows;
}

std::vector<std::pair<std::string, std::vector<std::string>>> expectedCensus()
{
    std::vector<std::pair<std::string, std::vector<std::string>>> rows;
    // Builds the rows from the fixture: the kind, plus the name when there is one.
    for (const WeftkitCensus::Record &r : WeftkitCensus::records()) {
        std::string name = r.kind;
        if (r.name)
            name += std::string(" ") + r.name;
        rows.emplace_back(name, std::vector<std::string>(r.declarations.begin(), r.declarations.end()));
    }
    return rows;
}

TEST(PluginLoader, RegistersEveryRecordInOrderWithItsExactDeclarations)
{
    // A current host and one that asks for the older three-field method tables read
    // the same census.
    for (double version : {PluginLoader::kRuntimeVersion, 5.5}) {
        // Each version gets its own loader, and the version is set before load.
        PluginLoader loader;
        loader.setRuntimeVersion(version);
        QString error;
        ASSERT_TRUE(loader.load(QStringLiteral(WEFTKIT_LIBRARY), &error)) << error.toStdString();
        // Version 9 comes from the plug-in's registration; the module record and every class
        // extension carry the same number.
        EXPECT_EQ(loader.pluginVersion(), 9);
        EXPECT_EQ(censusOf(loader), expectedCensus()) << version;

        ASSERT_EQ(loader.moduleRecords().size(), 1);
        EXPECT_EQ(loader.moduleRecords()[0].version, 9u);
        ASSERT_EQ(loader.moduleRecords()[0].structures.size(), 1);
        ASSERT_EQ(loader.structures().size(), 1);
        // The structure appears both inside its module and in the loader's flat list, with the
        // same fields in the same order.
        for (const auto &s : {loader.moduleRecords()[0].structures[0], loader.structures()[0]}) {
            EXPECT_EQ(s.name, "QD_Rect");
            EXPECT_EQ(s.fields, (QList<QByteArray>{"top as int16", "left as int16", "bottom as int16", "right as int16"}));
        }
        QList<int> counts;
        for (const auto &ext : loader.classExtensions()) {
            counts.append(int(ext.methods.size()));
            EXPECT_EQ(ext.version, 9u);
        }
        // Method counts of the four class extensions, in registration order.
        EXPECT_EQ(counts, (QList<int>{1, 30, 2, 4}));
        EXPECT_EQ(loader.globalMethods().size(), 26);

        // lookup needs the full declaration text: a bare name finds nothing, and a class method is
        // found only under its own class.
        EXPECT_NE(loader.lookup(QStringLiteral("WfSelectGraphics(g as graphics)")), nullptr);
        EXPECT_EQ(loader.lookup(QStringLiteral("WfSelectGraphics")), nullptr);
        EXPECT_NE(loader.lookup(QStringLiteral("Picture"), QStringLiteral("WfGetCopy() as Picture")), nullptr);
        EXPECT_EQ(loader.lookup(QStringLiteral("Graphics"), QStringLiteral("WfGetCopy() as Picture")), nullptr);
        EXPECT_TRUE(loader.modules() == QStringList{QStringLiteral("WeftStructModule")});
    }
}

TEST(PluginLoader, AHostWithoutSomeEntriesGetsWhatItCanTake)
{
    PluginLoader loader;
    // Hiding these two host entries means the plug-in gets no version and no class extensions,
    // while its modules and global methods still register.
    loader.hideHostEntry(QStringLiteral("PluginRegisterClassExtension"));
    loader.hideHostEntry(QStringLiteral("RegisterPluginVersion"));
    QString error;
    ASSERT_TRUE(loader.load(QStringLiteral(WEFTKIT_LIBRARY), &error)) << error.toStdString();
    EXPECT_EQ(loader.pluginVersion(), 0);
    EXPECT_TRUE(loader.classExtensions().isEmpty());
    EXPECT_EQ(loader.globalMethods().size(), 26);
    EXPECT_EQ(loader.moduleRecords().size(), 1);
}

TEST(PluginLoader, SelectGraphicsReachesTheHostThroughThePlugin)
{
    PluginLoader loader;
    QString error;
    // Loads the library from WEFTKIT_FOLDER and binds the entry points.
    ASSERT_TRUE(PluginEntryPoints::_InitPluginEntrypoints(loader, QStringLiteral(WEFTKIT_FOLDER), &error))
        << error.toStdString();
    ASSERT_TRUE(PluginEntryPoints::isBound());
    QImage image(4, 4, QImage::Format_ARGB32);
    QPainter painter(&image);
    PluginEntryPoints::WfSelectGraphics(&painter);
    EXPECT_EQ(PluginEntryPoints::currentGraphics(), &painter);
    // The program's own drawing calls now draw with it.
    EXPECT_EQ(QuickDraw::currentPort().painter, &painter);
    // Clears the global port and the bound entry points, so later tests start unbound.
    QuickDraw::SetPort(nullptr);
    PluginEntryPoints::unbind();
}

TEST(PluginLoader, AButtonDrawsItsPatternThroughThePluginsBridge)
{
    PluginLoader loader;
    ASSERT_TRUE(PluginEntryPoints::_InitPluginEntrypoints(loader, QStringLiteral(WEFTKIT_FOLDER)));
    // Pattern 9 is a solid green tile and every other id is black, so green at (1,1) shows the
    // button drew pattern 9.
    ControlResources::setPatternLookup([](int id) {
        QImage tile(4, 4, QImage::Format_RGB32);
        tile.fill(id == 9 ? qRgb(0, 128, 0) : qRgb(0, 0, 0));
        return tile;
    });
    MSXButton button;
    button.open();
    button.resize(30, 20);
    button.setPatternID(9);
    QImage shot(button.size(), QImage::Format_ARGB32);
    shot.fill(Qt::white);
    button.render(&shot);
    EXPECT_NE(PluginEntryPoints::currentGraphics(), nullptr); // the plug-in handed the painter back
    EXPECT_EQ(QuickDraw::currentPort().painter, nullptr);      // and the button let go of it
    // The alpha is masked off; the RGB must be exactly 0,128,0.
    EXPECT_EQ(shot.pixel(1, 1) & 0xFFFFFFu, 0x008000u);
    ControlResources::setPatternLookup({});
    PluginEntryPoints::unbind();
}

TEST(PluginLoader, WithoutTheHostEntryOrWithAForgedIdTheBridgeDoesNothing)
{
    PluginLoader loader;
    // Without SelectGraphics in the host table, the plug-in's routine reaches no callback, even
    // with a real id.
    loader.hideHostEntry(QStringLiteral("SelectGraphics"));
    ASSERT_TRUE(loader.load(QStringLiteral(WEFTKIT_LIBRARY)));
    auto routine = reinterpret_cast<void (*)(WfGraphics)>(loader.lookup(QStringLiteral("WfSelectGraphics(g as graphics)")));
    ASSERT_NE(routine, nullptr);
    QImage image(4, 4, QImage::Format_ARGB32);
    QPainter painter(&image);
    const WfGraphics id = loader.runtime().addGraphics(&painter);
    QPainter *selected = nullptr;
    loader.runtime().setGraphicsSelected([&](QPainter *p) { selected = p; });
    routine(id);
    EXPECT_EQ(selected, nullptr);

    PluginLoader full;
    ASSERT_TRUE(full.load(QStringLiteral(WEFTKIT_LIBRARY)));
    full.runtime().setGraphicsSelected([&](QPainter *p) { selected = p; });
    auto bridge = reinterpret_cast<void (*)(WfGraphics)>(full.lookup(QStringLiteral("WfSelectGraphics(g as graphics)")));
    // Ids this loader never issued: zero, negative, large, and one offset from an id issued by the
    // other loader. None may reach the callback.
    for (WfGraphics forged : {0, -1, 12345, id + 1000})
        bridge(forged);
    EXPECT_EQ(selected, nullptr);
}

// Ids the host never gave back go with the library: unloading it frees their memory,
// and the library leaves the process.
TEST(PluginLoader, UnloadingEndsTheIdsTheHostStillHeld)
{
    const auto inUse = [] {
        // Heap bytes in use: ordinary allocated chunks plus chunks mapped on their own.
        const struct mallinfo2 heap = ::mallinfo2();
        return qint64(heap.uordblks + heap.hblkhd);
    };
    const auto mapped = [] {
        // Whether the library appears in this process's memory map.
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libweftkit.so");
    };
    // When ranInAFreshProcess returns true, this run ends here. Otherwise the library must not be
    // mapped yet, so that unloading can be seen to remove it.
    if (ranInAFreshProcess(mapped(), "PluginLoader.UnloadingEndsTheIdsTheHostStillHeld"))
        return;
    ASSERT_FALSE(mapped()) << "the library was loaded before the test";
    PluginLoader loader;
    ASSERT_TRUE(loader.load(QStringLiteral(WEFTKIT_LIBRARY)));
    auto get = reinterpret_cast<int32_t (*)(WfPicture)>(
        loader.lookup(QStringLiteral("Picture"), QStringLiteral("WfGetPicHandle() as integer")));
    ASSERT_NE(get, nullptr);
    QImage image(2048, 2048, QImage::Format_ARGB32);
    image.fill(Qt::green);
    const WfPicture picture = loader.runtime().addPicture(image);
    const qint64 before = inUse();
    constexpr int kHandles = 4;
    // One picture takes 2048 x 2048 x 4 = 16,777,216 bytes. Four handles must add at least 90% of
    // four copies (60,397,977 bytes), which shows that each handle takes its own pixel memory.
    constexpr qint64 kPixelBytes = 2048 * 2048 * 4;
    for (int i = 0; i < kHandles; ++i)
        ASSERT_NE(get(picture), 0);
    ASSERT_GE(inUse() - before, kHandles * kPixelBytes * 9 / 10);
    // Only the host's own picture is released; the four handles stay with the plug-in. After
    // unload, the growth must fall below the size of one picture.
    loader.runtime().releasePicture(picture);
    loader.unload();
    EXPECT_FALSE(mapped());
    EXPECT_LT(inUse() - before, kPixelBytes) << "the ids held memory past the unload";
}

TEST(PluginLoader, AMissingPluginIsReportedAndNothingIsBound)
{
    QTemporaryDir empty;
    PluginLoader loader;
    QString error;
    EXPECT_FALSE(PluginEntryPoints::_InitPluginEntrypoints(loader, empty.path(), &error));
    // The error names the library file that was looked for.
    EXPECT_TRUE(error.contains(QStringLiteral("libweftkit.so"))) << error.toStdString();
    EXPECT_FALSE(PluginEntryPoints::isBound());
    EXPECT_FALSE(loader.isLoaded());
    QImage image(4, 4, QImage::Format_ARGB32);
    QPainter painter(&image);
    PluginEntryPoints::WfSelectGraphics(&painter); // does nothing, says nothing
    EXPECT_EQ(PluginEntryPoints::currentGraphics(), nullptr);
}

TEST(PluginLoader, RefusesRelativePathsLibrariesWithoutEntryPointAndOtherInterfaces)
{
    PluginLoader loader;
    QString error;
    // A path that is not absolute is refused, and the error says so.
    EXPECT_FALSE(loader.load(QStringLiteral("libweftkit.so"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("not absolute")));

    QTemporaryDir dir;
    const QString fake = dir.filePath(QStringLiteral("libweftkit.so"));
    QFile file(fake);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a library");
    file.close();
    // A file with the right name that is not a library fails to load and leaves the loader
    // unloaded.
    EXPECT_FALSE(loader.load(fake, &error));
    EXPECT_FALSE(loader.isLoaded());

    // A plug-in that refuses to register is not kept.
    EXPECT_FALSE(loader.attach([](const WfHost *) { return 1; }, &error));
    EXPECT_FALSE(loader.isLoaded());
    // A refused attach also leaves no registrations behind.
    EXPECT_TRUE(loader.registrations().isEmpty());
}

} // namespace
