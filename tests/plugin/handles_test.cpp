// The program's runtime layer owns the plug-in ids it gets: a PluginHandle gives its id
// back when it goes, and an unload gives back whatever is still held.
#include <gtest/gtest.h>

#include <QImage>

#include "app/pluginhandle.h"
#include "ids.h"
#include "loadedweftkit.h"
#include "quickdraw.h"

namespace {

using namespace Weftkit;

class WeftkitHandles : public LoadedWeftkit
{
protected:
    int32_t picHandle()
    {
        QImage image(8, 6, QImage::Format_ARGB32);
        image.fill(Qt::green);
        auto get = reinterpret_cast<int32_t (*)(WfPicture)>(
            m_loader.lookup(QStringLiteral("Picture"), QStringLiteral("WfGetPicHandle() as integer")));
        EXPECT_NE(get, nullptr);
        const WfPicture pic = rt().addPicture(image);
        const int32_t id = get ? get(pic) : 0;
        rt().releasePicture(pic);
        return id;
    }
};

TEST_F(WeftkitHandles, AHandleGivesItsIdBackOnceWhenItGoes)
{
    ASSERT_TRUE(rt().hasPluginHandles());
    const int before = Handles::count();
    const int32_t id = picHandle();
    ASSERT_NE(Handles::find<QD::PicHandle>(id), nullptr);
    {
        PluginHandle first = rt().adopt(id);
        EXPECT_EQ(first.id(), id);
        PluginHandle moved = std::move(first);
        EXPECT_EQ(first.id(), 0);
        EXPECT_EQ(moved.id(), id);
        first.reset(); // holds nothing: gives nothing back
        EXPECT_NE(Handles::find<QD::PicHandle>(id), nullptr);
    }
    EXPECT_EQ(Handles::find<QD::PicHandle>(id), nullptr);
    EXPECT_EQ(Handles::count(), before);
    EXPECT_FALSE(rt().adopt(0));
}

TEST_F(WeftkitHandles, UnloadGivesBackWhatIsStillHeld)
{
    const int32_t id = picHandle();
    PluginHandle held = rt().adopt(id);
    PluginHandle data = rt().newDataHandle(QByteArray(16, 'x'));
    ASSERT_NE(Handles::find<DataHandle>(data.id()), nullptr);
    const int32_t dataId = data.id();
    m_loader.unload();
    EXPECT_EQ(Handles::find<QD::PicHandle>(id), nullptr);
    EXPECT_EQ(Handles::find<DataHandle>(dataId), nullptr);
    EXPECT_EQ(held.id(), 0);
    EXPECT_EQ(data.id(), 0);
    EXPECT_FALSE(rt().hasPluginHandles());
    EXPECT_FALSE(rt().newDataHandle(QByteArray(4, 'y')));
}

// A host that offers no way to take the routines holds nothing it could not end.
TEST_F(WeftkitHandles, WithoutTheEntryNothingIsAdopted)
{
    m_loader.hideHostEntry(QStringLiteral("PluginRegisterHandles"));
    QString error;
    ASSERT_TRUE(m_loader.attach(&Weftkit::pluginMain, &error)) << error.toStdString();
    EXPECT_FALSE(rt().hasPluginHandles());
    const int32_t id = picHandle();
    EXPECT_FALSE(rt().adopt(id));
    EXPECT_TRUE(Handles::release(id));
}

} // namespace
