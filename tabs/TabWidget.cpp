/*
 * Turns a middle-button press on the tab bar into tabMiddleClick, with the index that tabAt gives
 * for the press position. The constructor installs the widget as the bar's event filter and turns
 * on mouse tracking for the bar.
 */
#include "tabs/TabWidget.h"

#include <QMouseEvent>
#include <QTabBar>

TabWidget::TabWidget(QWidget *parent)
    : QTabWidget(parent)
{
    tabBar()->installEventFilter(this);
    tabBar()->setMouseTracking(true);
}

bool TabWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tabBar() && event->type() == QEvent::MouseButtonPress) {
        auto *mouseEvent = static_cast<QMouseEvent *>(event);
        if (mouseEvent->button() == Qt::MiddleButton)
            emit tabMiddleClick(tabBar()->tabAt(mouseEvent->pos()));
    }
    // Never consumed: the tab bar still handles the press itself.
    return QTabWidget::eventFilter(watched, event);
}
