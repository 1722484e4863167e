/*
 * Paints each row of the folder list in three layers: a fixed light-blue fill, the palette's
 * highlight over the whole cell when the row is selected, and a branch indicator for a folder row,
 * followed by the base delegate's icon and name to the right of it. The row's depth, whether it is
 * a folder row and whether it is open are read from FileListModel's roles, so the model alone
 * decides the indentation and the triangle's state. sizeHint widens each row by the same
 * indentation slots and keeps a minimum row height.
 */
#include "browser/filelistdelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include "browser/filelistmodel.h"

namespace {

const QColor cellBackground(0xE8, 0xE9, 0xFF);

} // namespace

FileListDelegate::FileListDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QRect FileListDelegate::disclosureRect(const QRect &cell, int depth)
{
    // Each depth step moves the slot right by one indentation: depth 2 in a cell starting at x 0
    // puts the triangle's slot at x 32, 16 wide.
    return QRect(cell.left() + depth * indentation, cell.top(), indentation, cell.height());
}

void FileListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->fillRect(option.rect, cellBackground);
    // A selected row is highlighted across its whole width, indentation included.
    if (option.state & QStyle::State_Selected) {
        // A disabled view uses the disabled highlight; an enabled one uses the normal highlight
        // only while its window is active, else the inactive one.
        const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (option.state & QStyle::State_Active) ? QPalette::Normal
                                                                                     : QPalette::Inactive;
        painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
    }

    const int depth = index.data(FileListModel::DepthRole).toInt();
    const QRect disclosure = disclosureRect(option.rect, depth);
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    if (index.data(FileListModel::FolderRowRole).toBool()) {
        QStyleOption branch;
        branch.rect = disclosure;
        branch.palette = option.palette;
        // Only the enabled bit of the row's state is passed on, so a disabled list draws a
        // disabled triangle.
        branch.state = QStyle::State_Item | QStyle::State_Children | (option.state & QStyle::State_Enabled);
        if (index.data(FileListModel::ExpandedRole).toBool())
            branch.state |= QStyle::State_Open;
        style->drawPrimitive(QStyle::PE_IndicatorBranch, &branch, painter, option.widget);
    }

    QStyleOptionViewItem content = option;
    // Icon and name start just past the triangle's slot, so depth 0 content begins 16 pixels in
    // even for file rows.
    content.rect.setLeft(disclosure.right() + 1);
    QStyledItemDelegate::paint(painter, content, index);
}

QSize FileListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const int depth = index.data(FileListModel::DepthRole).toInt();
    // One slot per depth level plus the triangle's own slot: a depth 1 row grows by 32.
    size.rwidth() += (depth + 1) * indentation;
    size.setHeight(std::max(size.height(), rowHeight));
    return size;
}
