/*
 * Follows a left-button drag from press to release and moves the window by each mouse step.
 */
#include "widgets/WindowDragger.h"

#include <QMouseEvent>
#include <QWidget>

void WindowDragger::handleEvent(QWidget *window, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_lastPos = mouse->globalPos();
            m_dragging = true;
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            const QPoint pos = static_cast<QMouseEvent *>(event)->globalPos();
            // Global positions are used because the window moves under the cursor. For example,
            // with the last position at (100,50) and the new one at (103,48), the window moves by
            // (3,-2).
            window->move(window->pos() + pos - m_lastPos);
            m_lastPos = pos;
        }
        break;
    case QEvent::MouseButtonRelease:
        // Only releasing the left button ends the drag, so releasing another button leaves it
        // running.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            m_dragging = false;
        break;
    default:
        break;
    }
}
