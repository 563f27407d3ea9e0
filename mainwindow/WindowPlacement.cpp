#include "mainwindow/WindowPlacement.h"

namespace WindowPlacement {

QRect fit(const QRect &stored, const QList<QRect> &screens, const QSize &minimum)
{
    if (!stored.isValid() || screens.isEmpty())
        return QRect();

    QRect screen = screens.first();
    qint64 best = 0;
    for (const QRect &candidate : screens) {
        const QRect common = candidate.intersected(stored);
        const qint64 area = common.isValid() ? qint64(common.width()) * common.height() : 0;
        if (area > best) {
            best = area;
            screen = candidate;
        }
    }

    QRect placed = stored;
    placed.setWidth(qMax(minimum.width(), qMin(stored.width(), screen.width())));
    placed.setHeight(qMax(minimum.height(), qMin(stored.height(), screen.height())));
    // A window larger than the screen keeps its top-left corner (and with
    // it the title bar) on the screen.
    const int x = qMax(screen.left(), qMin(stored.left(), screen.right() + 1 - placed.width()));
    const int y = qMax(screen.top(), qMin(stored.top(), screen.bottom() + 1 - placed.height()));
    placed.moveTo(x, y);
    return placed;
}

} // namespace WindowPlacement
