#pragma once

class QAbstractItemView;

// Row selection of a list, rows counted from 0. The row count is read again before
// every row, so rows added or removed meanwhile are taken into account.
namespace ListBoxExtensions {

int GetSelectedRow(const QAbstractItemView *list); // the first selected row, -1 when none
void SelectAll(QAbstractItemView *list);
void SelectNone(QAbstractItemView *list);
void SelectInvert(QAbstractItemView *list);

} // namespace ListBoxExtensions
