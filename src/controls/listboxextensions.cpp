/*
 * Works on the selection model of a view's column 0, under the view's root index, one row at a
 * time. Each change selects or deselects whole rows. A view with no model counts zero rows. A view
 * with no selection model reads every row as unselected and ignores changes.
 */
#include "controls/listboxextensions.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

namespace ListBoxExtensions {

namespace {

int rowCount(const QAbstractItemView *list)
{
    return list && list->model() ? list->model()->rowCount(list->rootIndex()) : 0;
}

// Needs a model. Every caller has already seen rowCount above zero, and rowCount is zero when
// there is no model.
bool selected(const QAbstractItemView *list, int row)
{
    const QModelIndex index = list->model()->index(row, 0, list->rootIndex());
    return list->selectionModel() && list->selectionModel()->isSelected(index);
}

void setSelected(QAbstractItemView *list, int row, bool on)
{
    if (!list->selectionModel())
        return;
    const QModelIndex index = list->model()->index(row, 0, list->rootIndex());
    list->selectionModel()->select(index, (on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect)
                                              | QItemSelectionModel::Rows);
}

template<typename Choose>
void forEachRow(QAbstractItemView *list, Choose choose)
{
    // forEachRow stops at once when the list has no rows, because rowCount returns 0 for a null
    // list or a list with no model.
    for (int row = 0; row < rowCount(list); ++row)
        setSelected(list, row, choose(row));
}

} // namespace

int GetSelectedRow(const QAbstractItemView *list)
{
    for (int row = 0; row < rowCount(list); ++row) {
        if (selected(list, row))
            return row;
    }
    return -1;
}

void SelectAll(QAbstractItemView *list)
{
    forEachRow(list, [](int) { return true; });
}

void SelectNone(QAbstractItemView *list)
{
    forEachRow(list, [](int) { return false; });
}

void SelectInvert(QAbstractItemView *list)
{
    // Each row's state is read just before it is set, so every row is flipped from its own state
    // at that moment.
    forEachRow(list, [list](int row) { return !selected(list, row); });
}

} // namespace ListBoxExtensions
