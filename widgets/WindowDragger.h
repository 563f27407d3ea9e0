#pragma once

#include <QPoint>

class QEvent;
class QWidget;

// Moves a frameless window while the user drags its title row with the left
// button. The owner's event filter passes the title row's events here.
class WindowDragger
{
public:
    // Returns nothing: the event always goes on to the default handling.
    void handleEvent(QWidget *window, QEvent *event);

    bool isDragging() const { return m_dragging; }
    void stop() { m_dragging = false; }

private:
    bool m_dragging = false;
    QPoint m_lastPos;
};
