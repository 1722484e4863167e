#pragma once

#include <QStyledItemDelegate>

// Paints a row of a CFileList: the list's background colour over the whole cell, the
// indentation of the row's depth, the disclosure triangle of a folder row, then the
// icon and name as usual.
class FileListDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileListDelegate)

public:
    static constexpr int indentation = 16;
    static constexpr int rowHeight = 18;

    explicit FileListDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where the disclosure triangle of the row sits within the row's cell.
    static QRect disclosureRect(const QRect &cell, int depth);
};
