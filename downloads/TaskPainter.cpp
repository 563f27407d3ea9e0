/*
 * Paints each cell of the download rows itself. An invalid index goes to the base delegate. For
 * any other cell it chooses a background (a gradient for hover or selection, alternating stripes
 * otherwise), then a font and pen, and draws the display text on one line. The painter is saved
 * first and restored at the end.
 */
#include "downloads/TaskPainter.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>

TaskPainter::TaskPainter(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void TaskPainter::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // An invalid index carries no row data, so the base delegate paints it unchanged.
    if (!index.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // Every pen and font change below is undone by the restore at the end, so nothing carries over
    // into the next cell.
    painter->save();

    QFont plainFont = painter->font();
    plainFont.setUnderline(false);
    QFont underlinedFont = plainFont;
    underlinedFont.setUnderline(true);

    QTextOption textOption(option.displayAlignment);
    textOption.setTextDirection(option.direction);
    textOption.setWrapMode(QTextOption::NoWrap);
    painter->setPen(Qt::black);
    painter->setFont(plainFont);

    const QRect cell = option.rect;
    const bool hovered = option.state & QStyle::State_MouseOver;
    const bool selected = option.state & QStyle::State_Selected;
    if (hovered || selected) {
        // A selected cell gets twice the opacity of a hovered one (alpha 100 against 50), and the
        // gradient runs from the bottom edge up.
        const int alpha = selected ? 100 : 50;
        QLinearGradient gradient(cell.bottomLeft(), cell.topLeft());
        gradient.setColorAt(0, QColor(111, 166, 222, alpha));
        gradient.setColorAt(1, QColor(30, 108, 187, alpha));
        painter->fillRect(cell, gradient);
        if (hovered && index.column() == 0)
            painter->setFont(underlinedFont);
    } else {
        // Odd rows get the light blue-grey stripe and even rows white, so row 0 is white.
        painter->fillRect(cell, index.row() % 2 ? QColor(242, 245, 249) : QColor(Qt::white));
    }

    const QString text = index.data(Qt::DisplayRole).toString();
    // The word is compared after translation in the "Task" context, so the red text also works in
    // other languages.
    if (index.column() == 3 && text == QCoreApplication::translate("Task", "Failed"))
        painter->setPen(Qt::red);

    // The text starts 7 pixels in from the left edge of the cell, and its rectangle reaches 2
    // pixels past the right edge.
    painter->drawText(QRectF(cell.adjusted(7, 0, 2, 0)), text, textOption);
    painter->restore();
}
