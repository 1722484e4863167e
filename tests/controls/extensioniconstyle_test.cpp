#include <gtest/gtest.h>

#include <memory>

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOption>

#include "controls/extensioniconstyle.h"
#include "testhelpers.h"

namespace {

const QStyle::StandardPixmap kAnswered[] = {
    QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton,
    QStyle::SP_TrashIcon, QStyle::SP_FileDialogNewFolder, QStyle::SP_DirIcon, QStyle::SP_FileIcon,
    QStyle::SP_DirLinkIcon,
};

// Every size the icon has, and sizes between and beyond them, in every mode and state.
void expectSameIcon(const QIcon &ours, const QIcon &fusion)
{
    ASSERT_EQ(ours.isNull(), fusion.isNull());
    for (QIcon::State state : {QIcon::Off, QIcon::On}) {
        EXPECT_EQ(ours.availableSizes(QIcon::Normal, state), fusion.availableSizes(QIcon::Normal, state));
        QList<QSize> sizes = fusion.availableSizes(QIcon::Normal, state);
        sizes << QSize(12, 12) << QSize(24, 24) << QSize(48, 48) << QSize(200, 200);
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
            for (const QSize &size : sizes) {
                SCOPED_TRACE(testing::Message() << "mode " << mode << " state " << state << " size " << size.width()
                                                << "x" << size.height());
                const QImage mine = ours.pixmap(size, mode, state).toImage();
                const QImage theirs = fusion.pixmap(size, mode, state).toImage();
                EXPECT_EQ(mine.size(), theirs.size());
                EXPECT_TRUE(mine.convertToFormat(QImage::Format_ARGB32) == theirs.convertToFormat(QImage::Format_ARGB32));
            }
        }
    }
}

void expectFusionsIcons()
{
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("fusion")));
    ExtensionIconStyle ours(QStyleFactory::create(QStringLiteral("fusion")));
    for (QStyle::StandardPixmap standardIcon : kAnswered) {
        for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            SCOPED_TRACE(testing::Message() << "standard icon " << standardIcon << " direction " << direction);
            QStyleOption option;
            option.direction = direction;
            expectSameIcon(ours.standardIcon(standardIcon, &option), fusion->standardIcon(standardIcon, &option));
        }
        SCOPED_TRACE(testing::Message() << "standard icon " << standardIcon << " without an option");
        expectSameIcon(ours.standardIcon(standardIcon), fusion->standardIcon(standardIcon));
    }
}

// The icons the style makes itself to spare the image-format plug-ins are Fusion's own,
// pixel for pixel.
TEST(ExtensionIconStyle, MakesFusionsOwnIcons)
{
    expectFusionsIcons();
}

// Where the icon theme has an icon Fusion prefers it to its own pictures; so does this
// style, and the link emblem Fusion draws over the folder is left to Fusion.
TEST(ExtensionIconStyle, PrefersTheThemesIconsAsFusionDoes)
{
    QList<QPair<QString, QColor>> icons;
    int shade = 0;
    for (const char *name : {"user-trash", "folder-new", "folder", "text-x-generic", "emblem-symbolic-link"}) {
        ++shade;
        icons << qMakePair(QLatin1String(name), QColor(40 * shade, 0, 255 - 40 * shade));
    }
    const TemporaryIconTheme theme(icons);
    ASSERT_TRUE(theme.isValid());
    expectFusionsIcons();
}

// Any other style answers for itself.
TEST(ExtensionIconStyle, LeavesOtherStylesTheirOwnIcons)
{
    std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("windows")));
    ASSERT_TRUE(windows);
    ExtensionIconStyle ours(QStyleFactory::create(QStringLiteral("windows")));
    for (QStyle::StandardPixmap standardIcon : kAnswered) {
        SCOPED_TRACE(testing::Message() << "standard icon " << standardIcon);
        expectSameIcon(ours.standardIcon(standardIcon), windows->standardIcon(standardIcon));
    }
}

} // namespace
