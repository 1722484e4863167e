#pragma once

#include <QMenu>

class QAction;

// The Qt menu that HCMenu builds for one showing: it shows an item's own text
// colour, indentation and mark, and lets the parent item of a submenu be chosen
// where the item allows it.
class HCMenuPopup final : public QMenu
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HCMenuPopup)

public:
    explicit HCMenuPopup(QWidget *parent = nullptr);

    // Triggers action as the user's choice and closes every open menu.
    static void choose(QAction *action);

protected:
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};
