#include "tabs/TabPainter.h"

#include <QPainter>
#include <QTreeWidget>

TabPainter::TabPainter(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void TabPainter::setPlayingItem(QTreeWidgetItem *item)
{
    m_playingItem = item;
    emit itemChanged();
}

void TabPainter::paint(QPainter *painter, const QStyleOptionViewItem &option,
                       const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
}
