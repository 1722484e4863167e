/*
 * Widget side of the tab strip. It holds a TabStripModel that does the layout, painting and mouse
 * logic, and it answers the TabStripHost calls through which the model asks for the strip's size,
 * repaints, page panel changes, signals and the hidden-tab menu. The public tab methods forward to
 * the model. Qt mouse events become model mouse calls in widget coordinates, and keys step the
 * front tab through setValue. The page panel is held through a QPointer, so hasPanel turns false
 * once the panel is destroyed. The constructor sets the facing before calling the model's open.
 */
#include "controls/customtabpaneltabs.h"

#include <utility>

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QWheelEvent>

#include "controls/accessiblecontrols.h"
#include "controls/customtab.h"

CustomTabPanelTabs::CustomTabPanelTabs(QWidget *parent, int facing)
    : QWidget(parent)
    , m_model(*this)
{
    AccessibleControls::install();
    // Moves with no button down reach mouseMoveEvent, so the model can follow hover over the close
    // boxes.
    setMouseTracking(true);
    // Reached by Tab; a click leaves the focus where it is, as the page's list takes it.
    setFocusPolicy(Qt::TabFocus);
    // Qt may fill the background before each paint, rather than the widget having to cover every
    // pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_model.setFacing(facing);
    m_model.open();
}

CustomTabPanelTabs::~CustomTabPanelTabs() = default;

void CustomTabPanelTabs::appendTab(const TabStripModel::TabPtr &tab)
{
    m_model.appendTab(tab);
}

void CustomTabPanelTabs::appendTab(const QString &caption)
{
    m_model.appendTab(caption);
}

void CustomTabPanelTabs::appendTab(const QString &caption, const QImage &icon)
{
    m_model.appendTab(caption, icon);
}

void CustomTabPanelTabs::appendTab(const QString &caption, bool closeBox)
{
    m_model.appendTab(caption, closeBox);
}

void CustomTabPanelTabs::appendTab(const QString &caption, const QImage &icon, bool closeBox)
{
    m_model.appendTab(caption, icon, closeBox);
}

void CustomTabPanelTabs::clear()
{
    m_model.clear();
}

void CustomTabPanelTabs::removeTab(int i)
{
    m_model.removeTab(i);
}

void CustomTabPanelTabs::attachPanel(QStackedWidget *panel)
{
    // A null panel leaves the current one attached; only detachPanel drops it.
    if (panel)
        m_panel = panel;
}

void CustomTabPanelTabs::detachPanel()
{
    m_panel = nullptr;
}

void CustomTabPanelTabs::setCancelRemoveTab(CancelRemoveFunction function)
{
    m_cancelRemoveTab = std::move(function);
}

void CustomTabPanelTabs::setPopupFunction(PopupFunction function)
{
    m_popup = std::move(function);
}

QSize CustomTabPanelTabs::sizeHint() const
{
    // The thickness is the current size across the strip, and the length hint is a fixed 200. The
    // minimum length is 40.
    const int thickness = Facing() == 0 || Facing() == 1 ? height() : width();
    return Facing() == 2 || Facing() == 3 ? QSize(thickness, 200) : QSize(200, thickness);
}

QSize CustomTabPanelTabs::minimumSizeHint() const
{
    return Facing() == 2 || Facing() == 3 ? QSize(width(), 40) : QSize(40, height());
}

// ---- events ----

bool CustomTabPanelTabs::stepValue(int direction)
{
    return stepFrom(value(), direction);
}

bool CustomTabPanelTabs::stepFrom(int from, int direction)
{
    // The scan starts at the neighbour of from, skips disabled tabs and stops at either end
    // without wrapping. For example, from 2 going -1 with tab 1 disabled, tab 1 is passed over and
    // tab 0 comes to the front. Home passes -1, so tab 0 is tried first, and End passes tabCount,
    // so the last tab is tried first.
    for (int i = from + direction; i >= 0 && i < tabCount(); i += direction) {
        if (enabled(i)) {
            setValue(i);
            return true;
        }
    }
    return false;
}

void CustomTabPanelTabs::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    m_model.paint(p);
    const auto &tabs = m_model.tabs();
    // The focus rectangle is drawn only with focus and a valid, visible front tab; with no tabs,
    // value() is out of range.
    if (!hasFocus() || value() < 0 || value() >= int(tabs.size()))
        return;
    const CustomTab &front = *tabs[size_t(value())];
    if (!front.isVisible())
        return;
    QStyleOptionFocusRect option;
    option.initFrom(this);
    // The inset is 6 at the left and right and 3 at the top and bottom, whatever the facing.
    option.rect = QRect(front.x(), front.y(), front.width(), front.height()).adjusted(6, 3, -6, -3);
    p.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

void CustomTabPanelTabs::keyPressEvent(QKeyEvent *event)
{
    // Any modifier other than Shift or the keypad flag hands the key to the base class, so Ctrl
    // with an arrow is not taken. Keypad arrows carry the keypad flag and still step.
    if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        stepValue(-1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        stepValue(1);
        break;
    case Qt::Key_Home:
        stepFrom(-1, 1);
        break;
    case Qt::Key_End:
        stepFrom(tabCount(), -1);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // The key is accepted even when no enabled tab was found, so it does not reach the parent.
    event->accept();
}

void CustomTabPanelTabs::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
    // Assistive technology is told of the focus after the base handling.
    AccessibleControls::tabFocused(this);
}

void CustomTabPanelTabs::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void CustomTabPanelTabs::mousePressEvent(QMouseEvent *event)
{
    // Only left presses are handled; the others are ignored so they pass to the parent.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint pos = event->position().toPoint();
    // A press where the pointer was never tracked (it stood still while the tabs moved
    // under it) still finds the close box under it.
    m_model.mouseMove(pos.x(), pos.y());
    // m_pressTaken remembers whether the model took the press. Drags and the release are passed on
    // only when it did, and a press not taken is ignored for the parent.
    m_pressTaken = m_model.mouseDown(pos.x(), pos.y());
    event->setAccepted(m_pressTaken);
}

void CustomTabPanelTabs::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // Movement with the left button held is a drag, and anything else is hover.
    if (event->buttons() & Qt::LeftButton) {
        if (m_pressTaken)
            m_model.mouseDrag(pos.x(), pos.y());
    } else {
        m_model.mouseMove(pos.x(), pos.y());
    }
}

void CustomTabPanelTabs::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressTaken) {
        event->ignore();
        return;
    }
    // The flag is cleared before the model hears the release.
    m_pressTaken = false;
    const QPoint pos = event->position().toPoint();
    m_model.mouseUp(pos.x(), pos.y());
}

void CustomTabPanelTabs::leaveEvent(QEvent *)
{
    m_model.mouseExit();
}

void CustomTabPanelTabs::wheelEvent(QWheelEvent *event)
{
    // The wheel is left to the parent widgets.
    event->ignore();
}

void CustomTabPanelTabs::changeEvent(QEvent *event)
{
    // stripActive and stripEnabled report these states to the model, so a change of either needs a
    // new paint.
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

// ---- what the model asks of the widget ----

QSize CustomTabPanelTabs::stripSize() const
{
    return size();
}

void CustomTabPanelTabs::setStripThickness(int facing, int thickness)
{
    // The length is freed from any fixed size set under an earlier facing, and only the thickness
    // is fixed.
    if (facing == 0 || facing == 1) {
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        setFixedHeight(thickness);
    } else {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        setFixedWidth(thickness);
    }
    updateGeometry();
}

bool CustomTabPanelTabs::stripEnabled() const
{
    return isEnabled();
}

bool CustomTabPanelTabs::stripActive() const
{
    return isActiveWindow();
}

void CustomTabPanelTabs::repaintNow()
{
    repaint();
}

bool CustomTabPanelTabs::hasPanel() const
{
    return !m_panel.isNull();
}

void CustomTabPanelTabs::panelAppendPage()
{
    m_panel->addWidget(new QWidget(m_panel));
}

void CustomTabPanelTabs::panelRemovePage(int i)
{
    // QStackedWidget returns null for an index out of range, and then nothing is removed. The page
    // is deleted later, once the current event handling has finished.
    QWidget *page = m_panel->widget(i);
    if (!page)
        return;
    m_panel->removeWidget(page);
    page->deleteLater();
}

void CustomTabPanelTabs::panelSetValue(int i)
{
    m_panel->setCurrentIndex(i);
}

void CustomTabPanelTabs::tabChanged(int i)
{
    // std::exchange hands the previously announced index to the accessibility code and records i
    // as the announced one.
    AccessibleControls::tabChanged(this, std::exchange(m_told, i));
    Q_EMIT TabChanged(i);
}

void CustomTabPanelTabs::tabRemoved(int i)
{
    Q_EMIT TabRemoved(i);
}

void CustomTabPanelTabs::panelPageAdded(int i)
{
    Q_EMIT PanelPageAdded(m_panel, i);
}

bool CustomTabPanelTabs::cancelRemoveTab(int i)
{
    // Without a function, every removal goes ahead.
    return m_cancelRemoveTab && m_cancelRemoveTab(i);
}

void CustomTabPanelTabs::popUpMenu(const QList<TabMenuItem> &items, QPoint at, std::function<void(int)> chosen)
{
    // The point arrives in strip coordinates and is mapped to the screen before it is handed on.
    const QPoint globalPos = mapToGlobal(at);
    // The answer may come after the strip is gone: then nobody is told.
    chosen = [self = QPointer<CustomTabPanelTabs>(this), chosen = std::move(chosen)](int tag) {
        if (self)
            chosen(tag);
    };
    // A custom popup gets the guarded callback and the screen point, and no QMenu is built.
    if (m_popup) {
        m_popup(items, globalPos, std::move(chosen));
        return;
    }
    auto *menu = new QMenu(this);
    // The menu deletes itself once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const TabMenuItem &item : items) {
        QAction *action = menu->addAction(item.text);
        action->setData(item.tag);
        // Only checked items are made checkable, so unchecked ones show no check mark.
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
    }
    // The flag is shared by the two handlers and outlives the menu, recording whether any action
    // fired.
    auto answered = std::make_shared<bool>(false);
    connect(menu, &QMenu::triggered, this, [chosen, answered](QAction *action) {
        *answered = true;
        chosen(action->data().toInt());
    });
    connect(menu, &QMenu::aboutToHide, this, [this, chosen, answered]() {
        // triggered comes after aboutToHide: look once the menu has finished.
        QMetaObject::invokeMethod(this, [chosen, answered]() {
            if (!*answered)
                chosen(-1);
        }, Qt::QueuedConnection);
    });
    // popup returns at once; the answer comes later through chosen.
    menu->popup(globalPos);
}
