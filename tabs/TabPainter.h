#pragma once

#include <QStyledItemDelegate>

class QTreeWidgetItem;

// Paints the rows of a tab and remembers the row that is now playing.
class TabPainter : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TabPainter(QObject *parent = nullptr);

    QTreeWidgetItem *playingItem() const { return m_playingItem; }
    // Emits itemChanged() on every call, even for the same row.
    void setPlayingItem(QTreeWidgetItem *item);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

signals:
    void itemChanged();

private:
    bool isPlayingRow(const QModelIndex &index) const;

    QTreeWidgetItem *m_playingItem = nullptr;
};
