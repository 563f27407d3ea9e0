#pragma once

#include <QStyledItemDelegate>

// Paints rows without the focus frame, so a style sheet's item rules are
// all that shows.
class StyledItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit StyledItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
