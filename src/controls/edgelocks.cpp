/*
 * Keeps each control's four edge locks as a packed int property on the control, and puts one
 * filter object on each parent that moves or stretches its locked direct children by the parent's
 * size change on every resize. set stores the bits and adds the filter; get and eventFilter read
 * them back; the filter never consumes the event.
 */
#include "controls/edgelocks.h"

#include <QResizeEvent>
#include <QVariant>
#include <QWidget>

namespace {

const char *const kLocksProperty = "oculoraEdgeLocks";
const char *const kFilterName = "oculoraEdgeLocksFilter";

} // namespace

EdgeLocks::EdgeLocks(QWidget *parent)
    : QObject(parent)
{
    setObjectName(QLatin1String(kFilterName));
    parent->installEventFilter(this);
}

void EdgeLocks::set(QWidget *control, Locks locks)
{
    if (!control)
        return;
    // Bits 1, 2, 4 and 8 are left, top, right and bottom: right and bottom locked packs to 12.
    const int packed = (locks.left ? 1 : 0) | (locks.top ? 2 : 0) | (locks.right ? 4 : 0) | (locks.bottom ? 8 : 0);
    control->setProperty(kLocksProperty, packed);
    QWidget *parent = control->parentWidget();
    // Found by object name among direct children, so a parent gets only one filter and no resize
    // is applied twice.
    if (parent && !parent->findChild<EdgeLocks *>(QLatin1String(kFilterName), Qt::FindDirectChildrenOnly))
        new EdgeLocks(parent);
}

EdgeLocks::Locks EdgeLocks::get(const QWidget *control)
{
    const QVariant v = control ? control->property(kLocksProperty) : QVariant();
    // A control never given locks reads as the struct's defaults, left and top locked.
    if (!v.isValid())
        return Locks{};
    const int packed = v.toInt();
    return Locks{(packed & 1) != 0, (packed & 2) != 0, (packed & 4) != 0, (packed & 8) != 0};
}

bool EdgeLocks::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Resize)
        return false;
    auto *resize = static_cast<QResizeEvent *>(event);
    const QSize oldSize = resize->oldSize();
    // With no valid old size there is no change to apply.
    if (!oldSize.isValid())
        return false;
    const int dw = resize->size().width() - oldSize.width();
    const int dh = resize->size().height() - oldSize.height();
    auto *parent = static_cast<QWidget *>(watched);
    for (QWidget *child : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!child->property(kLocksProperty).isValid())
            continue;
        const Locks locks = get(child);
        QRect r = child->geometry();
        // Parent 40 wider: locked left and right grows 40 (never below 0 when shrinking), locked
        // only right moves 40 right, otherwise it stays.
        if (locks.right && locks.left)
            r.setWidth(std::max(0, r.width() + dw));
        else if (locks.right)
            r.moveLeft(r.left() + dw);
        if (locks.bottom && locks.top)
            r.setHeight(std::max(0, r.height() + dh));
        else if (locks.bottom)
            r.moveTop(r.top() + dh);
        child->setGeometry(r);
    }
    return false;
}
