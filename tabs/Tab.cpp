/*
 * Paints the tree's rows through its own TabPainter and repaints the viewport whenever the
 * painter's playing item changes.
 */
#include "tabs/Tab.h"

#include "log/Log.h"
#include "tabs/TabPainter.h"

Tab::Tab(QWidget *parent)
    : QTreeWidget(parent)
    , m_painter(new TabPainter(this))
{
    VT_SCOPE("Tab::Tab");
    setItemDelegate(m_painter);
    connect(m_painter, &TabPainter::itemChanged, this, &Tab::onTabPainterItemChanged);
}

Tab::~Tab() = default;

void Tab::onTabPainterItemChanged()
{
    viewport()->update();
}
