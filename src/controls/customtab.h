#pragma once

#include <memory>

#include <QColor>
#include <QImage>
#include <QString>

class QPainter;
class LittleMiscButton;

// One tab of the tab strip: caption, icon, optional close box, its pictures and the state
// of a press that began on it. A plain object: the strip places it, paints it into its own
// painter and passes it mouse positions in strip coordinates.
//
// Facing: 0 the strip lies above its pages, 1 below, 2 to their right, 3 to their left.
// Facings 0 and 1 make horizontal tabs (length along x), 2 and 3 vertical ones.
class CustomTab
{
public:
    CustomTab(const QString &caption, const QImage &icon, bool closeBox, int facing);
    CustomTab(const QString &caption, bool closeBox, int facing);
    virtual ~CustomTab();

    CustomTab(const CustomTab &) = delete;
    CustomTab &operator=(const CustomTab &) = delete;

    // Draws the tab at (x, y); front is True for the strip's front tab, painted last.
    virtual void paint(QPainter &g, bool front);
    // Whether the current press began on the close box.
    virtual bool isClosing() const;
    // Hover with no button down; True when the close box changed its look.
    virtual bool mouseMove(int px, int py);
    // Ends a press; True when it completed on the face or on the close box.
    virtual bool mouseUp(int px, int py);
    // Starts a press; True when it is on the tab or on its close box.
    virtual bool mouseDown(int px, int py);
    // Follows a press; True when the tab must be repainted.
    virtual bool mouseDrag(int px, int py);

    // True when (px, py) lies on a visible, enabled tab; both far edges count.
    bool hit(int px, int py) const;
    // Edges, icon room, close box and caption.
    int optimumSize();

    int x() const { return m_locX; }
    void setX(int x) { m_locX = x; }
    int y() const { return m_locY; }
    void setY(int y) { m_locY = y; }
    int index() const { return m_tabIndex; }
    void setIndex(int index) { m_tabIndex = index; }

    QString caption() const { return m_captionStr; }
    void setCaption(const QString &caption);
    QImage icon() const { return m_iconPic; }
    void setIcon(const QImage &icon);
    bool closeBox() const { return m_closeBoxButton != nullptr; }
    void setCloseBox(bool on);
    LittleMiscButton *closeBoxButton() const { return m_closeBoxButton.get(); }

    bool isVisible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    int facing() const { return m_facing; }

    // The size of the tab's shape picture. Setting the length (width for facings 0 and 1,
    // height for 2 and 3) rebuilds at that length held between 80 and the optimum.
    int width() const { return m_tabData.width(); }
    void setWidth(int width);
    int height() const { return m_tabData.height(); }
    void setHeight(int height);

    // The pressed look: a press on the face is being dragged inside the tab.
    bool isPressedLook() const { return m_mouseHit; }
    // The face as last built: background, ends, icon and caption, no veils.
    const QImage &face() const { return m_tabData; }
    // Where the face's caption was drawn from and the text shown (elided to fit).
    QPoint captionOrigin() const { return m_captionOrigin; }
    QString shownCaption() const { return m_shownCaption; }
    // How many times the pictures were built; a layout that keeps the length builds nothing.
    int buildCount() const { return m_buildCount; }

    // Thickness of every tab, across its length.
    static int thickness();

private:
    void buildTabNS(int requestedLength, bool always);
    void buildTabEW(int requestedLength, bool always);
    void rebuild();
    QImage backPattern() const;
    int lengthFor(int requestedLength);
    // The face laid out horizontally: length across, thickness down.
    QImage drawFace(int length);
    void makeCloseBoxButton();
    void veil(QImage &shape, const QColor &colour) const;

    QImage m_iconPic;
    QString m_captionStr;
    QImage m_shapeMask;
    int m_locX = 0;
    int m_tabIndex = 0;
    int m_locY = 0;
    bool m_closing = false;
    bool m_mouseHit = false;
    QColor m_veilColour = Qt::black;
    std::unique_ptr<LittleMiscButton> m_closeBoxButton;
    QImage m_tabData;
    bool m_visible = true;
    bool m_enabled = true;
    int m_facing = 0;
    QPoint m_captionOrigin;
    QString m_shownCaption;
    int m_buildCount = 0;
};
