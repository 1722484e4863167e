#pragma once

#include <functional>
#include <memory>

#include <QPointer>
#include <QStackedWidget>
#include <QWidget>

#include "controls/tabstriphost.h"
#include "controls/tabstripmodel.h"

class TickClock;

// The drawn tab strip: tabs with an icon, a caption and an optional close box in any of
// four facings, overlapping like folder tabs, the front one selected. Tabs that do not fit
// hide behind a more-tabs button and its menu. The strip keeps an attached page panel on
// the page of its front tab. From the keyboard it is reached with Tab, and the arrow
// keys, Home and End bring the neighbouring, first or last enabled tab to the front.
class CustomTabPanelTabs final : public QWidget, private TabStripHost
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomTabPanelTabs)

public:
    // Shows the menu of hidden tabs at a point on the screen; calls chosen with the chosen
    // item's tag, or -1 when the menu closed without a choice. The menu must not block.
    using PopupFunction = std::function<void(const QList<TabMenuItem> &items, QPoint globalPos,
                                             std::function<void(int)> chosen)>;
    using CancelRemoveFunction = std::function<bool(int index)>;

    explicit CustomTabPanelTabs(QWidget *parent = nullptr, int facing = 0);
    ~CustomTabPanelTabs() override;

    void appendTab(const TabStripModel::TabPtr &tab);
    void appendTab(const QString &caption);
    void appendTab(const QString &caption, const QImage &icon);
    void appendTab(const QString &caption, bool closeBox);
    void appendTab(const QString &caption, const QImage &icon, bool closeBox);
    void clear();
    void removeTab(int i);

    QString caption(int i) const { return m_model.caption(i); }
    void setCaption(int i, const QString &text) { m_model.setCaption(i, text); }
    bool closeBox(int i) const { return m_model.closeBox(i); }
    void setCloseBox(int i, bool on) { m_model.setCloseBox(i, on); }
    QImage icon(int i) const { return m_model.icon(i); }
    void setIcon(int i, const QImage &pic) { m_model.setIcon(i, pic); }
    bool enabled(int i) const { return m_model.enabled(i); }
    void setEnabled(int i, bool on) { m_model.setEnabled(i, on); }
    int tabCount() const { return m_model.tabCount(); }
    int value() const { return m_model.value(); }
    void setValue(int v) { m_model.setValue(v); }
    // Brings the nearest enabled tab in that direction (+1 or -1) to the front, from the
    // front tab; past the last one nothing changes. False when none was found.
    bool stepValue(int direction);
    int Facing() const { return m_model.facing(); }
    void setFacing(int facing) { m_model.setFacing(facing); }
    void Repaint() { m_model.Repaint(); }

    // A nil panel is ignored. Attaching adds and removes no page.
    void attachPanel(QStackedWidget *panel);
    void detachPanel();
    QStackedWidget *panel() const { return m_panel; }

    // True from the function keeps the tab asked to be removed.
    void setCancelRemoveTab(CancelRemoveFunction function);
    // Replaces the menu of hidden tabs (tests answer it themselves).
    void setPopupFunction(PopupFunction function);
    void setClock(std::shared_ptr<TickClock> clock) { m_model.setClock(std::move(clock)); }

    TabStripModel &model() { return m_model; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void TabChanged(int index);
    void TabRemoved(int index);
    void PanelPageAdded(QStackedWidget *panel, int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QSize stripSize() const override;
    void setStripThickness(int facing, int thickness) override;
    bool stripEnabled() const override;
    bool stripActive() const override;
    void repaintNow() override;
    bool hasPanel() const override;
    void panelAppendPage() override;
    void panelRemovePage(int i) override;
    void panelSetValue(int i) override;
    void tabChanged(int i) override;
    void tabRemoved(int i) override;
    void panelPageAdded(int i) override;
    bool cancelRemoveTab(int i) override;
    void popUpMenu(const QList<TabMenuItem> &items, QPoint at, std::function<void(int)> chosen) override;
    bool stepFrom(int from, int direction);

    TabStripModel m_model;
    QPointer<QStackedWidget> m_panel;
    CancelRemoveFunction m_cancelRemoveTab;
    PopupFunction m_popup;
    bool m_pressTaken = false;
    int m_told = -1; // the front tab a screen reader was last told of
};
