#pragma once

#include <QProxyStyle>

// The program's style: the platform's own, except that it makes a few standard icons
// itself. Qt's common style reads its icon pictures through QIcon::addFile, whose reader,
// free to guess the format, loads and asks every image-format plug-in the first time:
// a large part of the browser's start-up, where Qt's menu bar asks for the tool-bar
// extension icon and the browser's tool buttons for the trash and new-folder icons.
// This style answers those from the same pictures of Qt's resources, read as PNG (packed
// when the program was built), after the icon theme as the common style does. It hands
// the question on to the style beneath for any style but Fusion, whose answer it knows,
// and when a picture is missing.
//
// Its menu bars leave the keyboard where it was on a lone Alt and on Escape from their
// menus, as menu bars on this desktop do. Qt's would take it with no title lit (Fusion
// lights a title only while its menu is open): the keys typed next vanished, or opened a
// menu by their letter. Alt and a title's letter still opens that menu, and the arrows
// still go from menu to menu.
class ExtensionIconStyle final : public QProxyStyle
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExtensionIconStyle)

public:
    // Takes ownership of base, as QProxyStyle does.
    explicit ExtensionIconStyle(QStyle *base);

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;

    // Puts the style over the application's current one.
    static void install();
};
