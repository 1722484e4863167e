// Weftkit loaded as any host would load it: dlopen and the interface header, no code
// of the program's. Every kind of id the plug-in hands out ends with its release
// routine, and the routines that read handles of bytes take the ones the host makes.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <functional>
#include <vector>

#include <sys/stat.h>

#include "headerhost.h"

namespace {

// QuickDraw's big-endian 16-bit order.
void put16(std::vector<char> &bytes, size_t at, uint16_t v)
{
    bytes[at] = char(v >> 8);
    bytes[at + 1] = char(v & 0xFF);
}

class WeftkitHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_host.started()) << m_host.error();
        ASSERT_NE(m_host.handles(), nullptr);
        ASSERT_GE(m_host.handles()->size, sizeof(WfPluginHandles));
    }

    template<class F>
    F method(const char *className, const char *declaration)
    {
        F f = m_host.method<F>(className, declaration);
        EXPECT_NE(f, nullptr) << declaration;
        return f;
    }
    int32_t newHandle(const std::vector<char> &bytes)
    {
        return m_host.handles()->newHandle(bytes.data(), int32_t(bytes.size()));
    }
    bool release(int32_t id) { return m_host.handles()->release(id); }

    HeaderHost m_host{WEFTKIT_LIBRARY};
};

using GetPicHandle = int32_t (*)(WfPicture);
using PicHandleInfo = void (*)(intptr_t, int32_t *, int32_t *, int32_t *);
using AutoSelection = int32_t (*)(WfPicture, int32_t, int32_t, int32_t, bool);
using ColorSearch = void (*)(WfPicture, WfPixelFunction, WfPicture, intptr_t);
using SetPixelsData = void (*)(WfPicture, int32_t);

constexpr const char *kPicHandleInfo =
    "WfGetPicHandleInfo(thePic as ptr,ByRef width as integer,ByRef height as integer,ByRef res as integer)";

bool makeBlack(uint32_t *color, int32_t *)
{
    *color = 0;
    return true;
}

// One id of each kind the host can come by, read before and after its release: after
// it, each reader answers as it answers an id that was never made.
TEST_F(WeftkitHost, ReleasedIdsOfEveryKindAnswerAsStale)
{
    const WfPicture pic = m_host.addPicture(4, 3, 0xFFFFFFFFu);
    auto getPicHandle = method<GetPicHandle>("Picture", "WfGetPicHandle() as integer");
    auto info = method<PicHandleInfo>(nullptr, kPicHandleInfo);
    auto autoSelection = method<AutoSelection>(
        "Picture", "WfGetAutoSelection(x as integer,y as integer,diff as integer, doHoles as Boolean) as integer");
    auto colorSearch = method<ColorSearch>(
        "Picture", "WfDoColorSearchProc(funct as Ptr,destPict as Picture=nil,maskRgn as Ptr=nil)");
    auto setPixels = method<SetPixelsData>("Picture", "WfSetPixelsData(dataHandle as integer)");
    ASSERT_TRUE(getPicHandle && info && autoSelection && colorSearch && setPixels);

    struct Kind
    {
        const char *name;
        int32_t id;
        // True when the id still reaches what it names.
        std::function<bool(int32_t)> reaches;
    };
    const Kind kinds[] = {
        {"picture handle", getPicHandle(pic),
         [&](int32_t id) {
             int32_t w = -1, h = -1, res = -1;
             info(id, &w, &h, &res);
             return w == 4 && h == 3;
         }},
        {"region", autoSelection(pic, 0, 0, 0, false),
         [&](int32_t id) {
             const WfPicture target = m_host.addPicture(4, 3, 0xFFFFFFFFu);
             colorSearch(target, &makeBlack, 0, id);
             const bool painted = m_host.picture(target)->pixels[0] != 0xFFFFFFFFu;
             m_host.releasePicture(target);
             return painted;
         }},
        {"data handle", newHandle(std::vector<char>(4 * 3 * 4, 0)),
         [&](int32_t id) {
             const WfPicture target = m_host.addPicture(4, 3, 0xFFFFFFFFu);
             setPixels(target, id);
             const bool written = m_host.picture(target)->pixels[0] == 0;
             m_host.releasePicture(target);
             return written;
         }},
    };
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.name);
        ASSERT_NE(k.id, 0);
        EXPECT_TRUE(k.reaches(k.id));
        EXPECT_TRUE(release(k.id));
        EXPECT_FALSE(k.reaches(k.id));
        EXPECT_FALSE(release(k.id));
    }
    // Nothing the host never got is released.
    for (int32_t never : {0, -1, 1, 0x7FFFFFFF})
        EXPECT_FALSE(release(never));
    // A new id is never an old one again.
    const int32_t again = getPicHandle(pic);
    for (const Kind &k : kinds)
        EXPECT_NE(again, k.id);
    EXPECT_TRUE(release(again));
}

// A host may free or reuse its record once REALPluginMain has returned: the plug-in
// reaches the host's entries through what the record said then.
TEST_F(WeftkitHost, EntriesAreReachedThroughTheRecordAsHandedOver)
{
    auto getPicHandle = method<GetPicHandle>("Picture", "WfGetPicHandle() as integer");
    auto info = method<PicHandleInfo>(nullptr, kPicHandleInfo);
    ASSERT_TRUE(getPicHandle && info);
    const WfPicture pic = m_host.addPicture(4, 3, 0xFFFFFFFFu);
    m_host.reuseRecord();
    const int32_t handle = getPicHandle(pic);
    ASSERT_NE(handle, 0);
    int32_t w = -1, h = -1, res = -1;
    info(handle, &w, &h, &res);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    EXPECT_TRUE(release(handle));
    EXPECT_EQ(HeaderHost::staleLookups(), 0);
}

// The routines that read a handle of bytes take one the host made: pixel rows, a
// colour table as stored, a style scrap as the clipboard carries it.
TEST_F(WeftkitHost, DataHandlesReachTheRoutinesThatReadBytes)
{
    auto setPixels = method<SetPixelsData>("Picture", "WfSetPixelsData(dataHandle as integer)");
    auto tableColor = method<uint32_t (*)(int32_t, int32_t)>(
        nullptr, "WfGetTableColor(table as integer,index as integer) as Color");
    auto scrapTotal = method<int32_t (*)(int32_t)>(
        nullptr, "WfGetStyleScrapHandleTotal(styleScrap as integer) as integer");
    auto scrapElement = method<void (*)(int32_t, void *, int32_t)>(
        nullptr, "WfGetStyleScrapElement(styleScrap as integer,element as ptr,n as integer)");
    ASSERT_TRUE(setPixels && tableColor && scrapTotal && scrapElement);

    // Pixel rows of exactly the picture's size are copied in; any other size is not.
    const WfPicture pic = m_host.addPicture(2, 2, 0xFFFFFFFFu);
    std::vector<char> rows(2 * 2 * 4);
    const uint32_t pixels[4] = {0xFF112233u, 0xFF445566u, 0xFF778899u, 0xFFAABBCCu};
    std::memcpy(rows.data(), pixels, sizeof pixels);
    const int32_t exact = newHandle(rows);
    const int32_t shortOne = newHandle(std::vector<char>(rows.begin(), rows.end() - 1));
    setPixels(pic, shortOne);
    EXPECT_EQ(m_host.picture(pic)->pixels[0], 0xFFFFFFFFu);
    setPixels(pic, exact);
    EXPECT_EQ(m_host.picture(pic)->pixels, std::vector<uint32_t>(std::begin(pixels), std::end(pixels)));

    // A colour table of two entries: seed, flags, size 1, then value, red, green, blue.
    std::vector<char> table(8 + 2 * 8, 0);
    put16(table, 6, 1);
    const uint16_t rgb[2][3] = {{0x1234, 0x5678, 0x9ABC}, {0xFF00, 0x8000, 0x0100}};
    for (int e = 0; e < 2; ++e)
        for (int c = 0; c < 3; ++c)
            put16(table, size_t(8 + e * 8 + 2 + c * 2), rgb[e][c]);
    const int32_t tableId = newHandle(table);
    EXPECT_EQ(tableColor(tableId, 0), 0x12569Au);
    EXPECT_EQ(tableColor(tableId, 1), 0xFF8001u);
    EXPECT_EQ(tableColor(tableId, 2), 0u);

    // A style scrap of two 20-byte elements.
    std::vector<char> scrap(2 + 2 * 20);
    put16(scrap, 0, 2);
    for (size_t i = 2; i < scrap.size(); ++i)
        scrap[i] = char(i);
    const int32_t scrapId = newHandle(scrap);
    EXPECT_EQ(scrapTotal(scrapId), 2);
    std::array<char, 20> element{};
    scrapElement(scrapId, element.data(), 1);
    EXPECT_EQ(std::memcmp(element.data(), scrap.data() + 22, 20), 0);

    for (int32_t id : {exact, shortOne, tableId, scrapId})
        EXPECT_TRUE(release(id));
    EXPECT_EQ(tableColor(tableId, 0), 0u);
    EXPECT_EQ(scrapTotal(scrapId), 0);
}

TEST_F(WeftkitHost, NewHandlesRefuseWhatTheyCannotHold)
{
    const WfPluginHandles *h = m_host.handles();
    const char byte = 'x';
    EXPECT_EQ(h->newHandle(nullptr, 5), 0);
    EXPECT_EQ(h->newHandle(&byte, -1), 0);
    EXPECT_EQ(h->newHandle(&byte, 0x7FFFFFFF), 0);
    // An empty handle is a handle.
    const int32_t empty = h->newHandle(nullptr, 0);
    EXPECT_NE(empty, 0);
    EXPECT_TRUE(h->release(empty));
}

// Text records came from the old platform's Text Edit: no id a host holds is one, so
// the record routines answer their failure values, and make nothing to release.
TEST_F(WeftkitHost, TextRecordRoutinesAnswerFailureForAnyId)
{
    auto realHeight = method<uint16_t (*)(int32_t)>(nullptr, "WfTEGetRealHeight(hTE as integer) as Uint16");
    auto maxWidth = method<int32_t (*)(int32_t)>(nullptr, "WfTEGetMaxLineWidth(hTE as integer) as integer");
    auto styleCopy =
        method<int32_t (*)(int32_t)>(nullptr, "WfTEGetStyleHandleCopy(hTE as integer) as integer");
    ASSERT_TRUE(realHeight && maxWidth && styleCopy);
    const int32_t bytes = newHandle(std::vector<char>(64, 1));
    for (int32_t id : {0, bytes, 12345}) {
        EXPECT_EQ(realHeight(id), 0);
        EXPECT_EQ(maxWidth(id), 0);
        EXPECT_EQ(styleCopy(id), 0);
    }
    EXPECT_TRUE(release(bytes));
}


// ---- Files, through a host that hands the plug-in folder items as paths.

std::vector<std::string> g_itemPaths; // folder item n is g_itemPaths[n - 1]

bool itemPath(void *, WfFolderItem item, char *path, int32_t size)
{
    if (item <= 0 || size_t(item) > g_itemPaths.size())
        return false;
    const std::string &p = g_itemPaths[size_t(item) - 1];
    if (p.size() + 1 > size_t(size))
        return false;
    std::memcpy(path, p.c_str(), p.size() + 1);
    return true;
}

class WeftkitHostFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_host.started()) << m_host.error();
        char folder[] = "/tmp/weftkit-host-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
    }
    void TearDown() override
    {
        for (const std::string &p : g_itemPaths)
            std::remove(p.c_str());
        std::remove(m_folder.c_str());
        g_itemPaths.clear();
    }
    WfFolderItem item(const std::string &name)
    {
        g_itemPaths.push_back(m_folder + "/" + name);
        return WfFolderItem(g_itemPaths.size());
    }

    HeaderHost m_host{WEFTKIT_LIBRARY, {{"REALFSSpecFromFolderItem", reinterpret_cast<WfFunction>(&itemPath)}}};
    std::string m_folder;
};

// A FIFO with no writer would block an open for good, and one with a writer reads for
// as long as the writer likes: neither is a picture file, and both answer at once.
TEST_F(WeftkitHostFiles, AFifoIsNoPictureAndAnswersAtOnce)
{
    const auto info = m_host.method<void (*)(WfFolderItem, int32_t *, int32_t *, int32_t *)>(
        "FolderItem", "WfGetImageFileInfo(ByRef width as integer,ByRef height as integer,ByRef res as integer)");
    const auto import = m_host.method<WfPicture (*)(WfFolderItem, int32_t *)>(
        "FolderItem", "WfImportPicture(ByRef res as integer) as picture");
    ASSERT_NE(info, nullptr);
    ASSERT_NE(import, nullptr);
    const WfFolderItem fifo = item("camera.png");
    ASSERT_EQ(mkfifo(g_itemPaths.back().c_str(), 0600), 0);
    int32_t width = -1, height = -2, res = -3;
    info(fifo, &width, &height, &res);
    EXPECT_EQ(width, -1);
    EXPECT_EQ(height, -2);
    EXPECT_EQ(res, -3);
    EXPECT_EQ(import(fifo, &res), 0);
    EXPECT_EQ(res, -3);
    EXPECT_EQ(m_host.pictureCount(), 0u);
}

} // namespace
