#pragma once

#include <QStyledItemDelegate>

// Paints every cell of the download rows: alternating stripes, a blue
// gradient under the pointer and for the selection, an underlined title under
// the pointer (a click there opens the folder) and "Failed" in red.
class TaskPainter : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TaskPainter(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

signals:
    void itemChanged();
};
