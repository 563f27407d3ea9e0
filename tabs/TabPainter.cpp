/*
 * Paints each tree row as a flat colour band with one unwrapped line of clipped text, marking the
 * selected, hovered and playing rows and striping the rest. The playing row is held as a tree
 * item: setPlayingItem emits itemChanged so the view can repaint, and each paint compares the
 * row's model path with that item's path.
 */
#include "tabs/TabPainter.h"

#include <QPainter>
#include <QTextOption>
#include <QTreeWidget>

namespace {
// The model path of an item (its row under each ancestor), top level first.
QVector<int> itemPath(const QTreeWidgetItem *item)
{
    QVector<int> path;
    for (; item; item = item->parent()) {
        const QTreeWidgetItem *parent = item->parent();
        // A top-level item's row comes from its tree, and an item outside any tree gives -1, which
        // no valid index row can equal. Child 2 of top-level row 1 gives [1, 2].
        const int nRow = parent ? parent->indexOfChild(const_cast<QTreeWidgetItem *>(item))
                                : (item->treeWidget() ? item->treeWidget()->indexOfTopLevelItem(
                                                            const_cast<QTreeWidgetItem *>(item))
                                                      : -1);
        path.prepend(nRow);
    }
    return path;
}

QVector<int> indexPath(QModelIndex index)
{
    QVector<int> path;
    // Rows from the index up to the root, in the same order as itemPath, so both give [1, 2] for
    // the same row.
    for (; index.isValid(); index = index.parent())
        path.prepend(index.row());
    return path;
}
} // namespace

TabPainter::TabPainter(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void TabPainter::setPlayingItem(QTreeWidgetItem *item)
{
    m_playingItem = item;
    emit itemChanged();
}

bool TabPainter::isPlayingRow(const QModelIndex &index) const
{
    if (!m_playingItem || !m_playingItem->treeWidget())
        return false;
    // Another view's model could hold a row with the same path.
    if (index.model() != m_playingItem->treeWidget()->model())
        return false;
    return indexPath(index) == itemPath(m_playingItem);
}

void TabPainter::paint(QPainter *painter, const QStyleOptionViewItem &option,
                       const QModelIndex &index) const
{
    if (!index.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    QRect rect = option.rect;
    QColor pen(Qt::black);
    QColor fill;
    // Selection wins over hover, and hover over the playing row. Other rows are striped by odd row
    // number within their parent.
    if (option.state & QStyle::State_Selected) {
        fill = QColor(QStringLiteral("#a2c6e8"));
    } else if (option.state & QStyle::State_MouseOver) {
        fill = QColor(QStringLiteral("#dcebf8"));
    } else if (isPlayingRow(index)) {
        fill = QColor(QStringLiteral("#0288c0"));
        pen = Qt::white;
    } else if (index.row() % 2 == 1) {
        fill = QColor(242, 245, 249);
    } else {
        fill = Qt::white;
    }

    painter->save();
    painter->fillRect(rect, fill);
    rect.setLeft(rect.left() + 7);
    rect.setRight(rect.right() + 2);

    QTextOption textOption(option.displayAlignment);
    textOption.setTextDirection(option.direction);
    textOption.setWrapMode(QTextOption::NoWrap);
    painter->setPen(pen);
    painter->setFont(option.font);
    // Cut at the cell's edge; no ellipsis.
    painter->setClipRect(rect, Qt::IntersectClip);
    painter->drawText(QRectF(rect), index.data(Qt::DisplayRole).toString(), textOption);
    painter->restore();
}
