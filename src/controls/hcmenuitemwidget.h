#pragma once

#include <QWidget>

class QWidgetAction;

// A menu item that draws itself, for text styles a menu's own style cannot show
// (outlined and shadowed text).
class HCMenuItemWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HCMenuItemWidget)

public:
    explicit HCMenuItemWidget(QWidgetAction *action, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QFont itemFont() const;
    bool highlighted() const;

    QWidgetAction *m_action;
};
