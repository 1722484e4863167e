#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QVariant>

class QAction;
class QMenu;
class QPainter;
class HCMenu;

// One item of a run-time pop-up menu: what it shows, its state, an optional
// submenu and a value of the caller's. The menu turns it into a QAction each
// time it is shown; between showings only this record exists.
class ConItem final
{
public:
    // Looks up a numbered colour icon of the application; a null pixmap when
    // there is none. The application installs it at start.
    using IconProvider = std::function<QPixmap(int id)>;

    ConItem();
    explicit ConItem(const QString &text);

    // Adds the item to the menu being built, at its position among the visible
    // items (1 for the first), and builds its submenu when it has one.
    void Setup(QMenu *menuRef, int position, int &nextMenuID, std::vector<HCMenu *> &menus, bool useHelp,
               int menuID);

    // Paints the item for a menu that draws itself.
    void DrawInto(QPainter &g, int x, int y, int textSize, bool spaceForMark, bool enabled) const;

    // The QuickDraw style bits of Style: bold 1, italic 2, underline 4, outline 8, shadow 16.
    int styleBits() const;

    static void setIconProvider(IconProvider provider);
    static QPixmap icon(int id);
    // The text colour that items take when they are created and that counts as "no colour of its own".
    static QColor runtimeTextColor();

    // Properties of QAction objects that the menu reads back when the user chooses.
    static constexpr const char *kMenuIdProperty = "hcMenuId";
    static constexpr const char *kItemProperty = "hcItem";
    static constexpr const char *kHierSelectableProperty = "hcHierSelectable";
    static constexpr const char *kColorProperty = "hcColor";
    static constexpr const char *kIndentProperty = "hcIndent";
    static constexpr const char *kMarkProperty = "hcMark";
    static constexpr const char *kStyleProperty = "hcStyle";

    QString Text;
    bool Checked = false;
    QString Mark = QString(QChar(18));
    bool Enabled = true;
    bool Hierarchical = false;
    std::shared_ptr<HCMenu> HierMenu;
    int IconID = 0;
    QString Font;
    bool Visible = true;
    QString Style;
    QColor FontColor;
    QVariant UserData;
    bool IconEnabled = true;
    int IndentLevel = 0;
    int IconType = 0;
    bool HierSelectable = false;
    bool InhibitNewItem = false;
};
