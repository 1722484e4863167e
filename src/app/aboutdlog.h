#pragma once

#include <QWidget>

#include "app/menuwindow.h"

class CURLLinkButton;
class QLabel;
class QTextEdit;

// The about box: the program's picture, its name and version, the credits and links
// to the product's web site and its support address. Not modal; the user closes it
// with its close box, Close Window or Escape. At most one is open, reached through
// instance().
class AboutDlog final : public QWidget, public MenuWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AboutDlog)

public:
    // Settings that point the links elsewhere, with the program's own addresses.
    static constexpr const char *kWebSiteKey = "ProductWebSite";
    static constexpr const char *kDefaultWebSite = "https://www.oculora.org/";
    static constexpr const char *kSupportEmailKey = "SupportEmail";
    static constexpr const char *kDefaultSupportEmail = "support@oculora.org";

    // The open about box, else a new one (hidden until shown).
    static AboutDlog *instance();
    // "About Oculora…": the about box shown and brought to the front.
    static AboutDlog *present();

    ~AboutDlog() override;

    static QString webSite();
    static QString supportEmail();

    void EnableMenuItems() override;
    bool MenuAction(const QString &name, int index) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    AboutDlog();

    void StaticText5_Open();
    void Canvas2_Open();
    void Canvas3_Open();

    QLabel *StaticText3 = nullptr;
    CURLLinkButton *Canvas2 = nullptr;
    CURLLinkButton *Canvas3 = nullptr;
    QLabel *Canvas1 = nullptr;
    QLabel *StaticText5 = nullptr;
    QTextEdit *EditField1 = nullptr;
};
