#include "controls/extensioniconstyle.h"

#include <array>
#include <optional>

#include <QApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPixmap>
#include <QStyleOption>

#include "runtime/pngreader.h"

namespace {

// Fusion's picture files for an icon: <stem><size>.png in Qt's resources, with a second
// set for the On state where it has one; and the theme's icon it prefers to them.
struct Pictures
{
    const char *themeName; // none: Fusion never asks the theme
    const char *stem;
    std::array<int, 3> sizes; // 0: none
    const char *onStem = nullptr;
};

std::optional<Pictures> picturesOf(QStyle::StandardPixmap standardIcon, const QStyleOption *option)
{
    switch (standardIcon) {
    case QStyle::SP_ToolBarHorizontalExtensionButton: {
        const bool rightToLeft = option ? option->direction == Qt::RightToLeft : QGuiApplication::isRightToLeft();
        return Pictures{nullptr, rightToLeft ? "toolbar-ext-h-rtl-" : "toolbar-ext-h-", {8, 16, 32}};
    }
    case QStyle::SP_ToolBarVerticalExtensionButton:
        return Pictures{nullptr, "toolbar-ext-v-", {5, 10, 20}};
    case QStyle::SP_TrashIcon:
        return Pictures{"user-trash", "trash-", {16, 32, 128}};
    case QStyle::SP_FileDialogNewFolder:
        return Pictures{"folder-new", "newdirectory-", {16, 32, 128}};
    case QStyle::SP_DirIcon:
        return Pictures{"folder", "dirclosed-", {16, 32, 128}, "diropen-"};
    case QStyle::SP_FileIcon:
        return Pictures{"text-x-generic", "file-", {16, 32, 128}};
    case QStyle::SP_DirLinkIcon:
        // With the theme's link emblem Fusion draws it over the folder: left to Fusion.
        return Pictures{"emblem-symbolic-link", "dirlink-", {16}};
    default:
        return std::nullopt;
    }
}

QString fileName(const char *stem, int size)
{
    return QLatin1String(":/qt-project.org/styles/commonstyle/images/") + QLatin1String(stem) + QString::number(size)
           + QLatin1String(".png");
}

// Adds the pictures <stem><size>.png in that state; false when one is missing.
bool addFiles(QIcon &icon, const char *stem, const std::array<int, 3> &sizes, QIcon::State state)
{
    for (int size : sizes) {
        if (size == 0)
            break;
        const QImage picture = Runtime::readPng(fileName(stem, size));
        if (picture.isNull())
            return false;
        icon.addPixmap(QPixmap::fromImage(picture), QIcon::Normal, state);
    }
    return true;
}

// The icon as Fusion makes it, or a null icon where this style leaves it to Fusion.
QIcon fusionIcon(QStyle::StandardPixmap standardIcon, const QStyleOption *option)
{
    const std::optional<Pictures> pictures = picturesOf(standardIcon, option);
    if (!pictures)
        return QIcon();
    if (pictures->themeName && QGuiApplication::desktopSettingsAware() && !QIcon::themeName().isEmpty()) {
        const QIcon themed = QIcon::fromTheme(QLatin1String(pictures->themeName));
        if (!themed.isNull())
            return standardIcon == QStyle::SP_DirLinkIcon ? QIcon() : themed;
    }
    QIcon icon;
    if (!addFiles(icon, pictures->stem, pictures->sizes, QIcon::Off)
        || (pictures->onStem && !addFiles(icon, pictures->onStem, pictures->sizes, QIcon::On)))
        return QIcon();
    return icon;
}

} // namespace

// Qt's pictures the style uses, decoded when the program was built.
void addPackedPictures_commonstyle();

ExtensionIconStyle::ExtensionIconStyle(QStyle *base)
    : QProxyStyle(base)
{
    addPackedPictures_commonstyle();
}

QIcon ExtensionIconStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option,
                                       const QWidget *widget) const
{
    if (baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0) {
        const QIcon icon = fusionIcon(standardIcon, option);
        if (!icon.isNull())
            return icon;
    }
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

int ExtensionIconStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                                  QStyleHintReturn *returnData) const
{
    // The bar's alone: a lone Alt still closes a contextual menu.
    if (hint == SH_MenuBar_AltKeyNavigation && qobject_cast<const QMenuBar *>(widget))
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void ExtensionIconStyle::install()
{
    QApplication::setStyle(new ExtensionIconStyle(QApplication::style()));
}
