#include "pangesture.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

void PanGesture::begin(QAbstractScrollArea *newView, const QPoint &globalPos)
{
    view = newView;
    grabbedAt = globalPos;
    if (view)
        scrollAtGrab = QPoint(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
    active = true;
}

void PanGesture::moveTo(const QPoint &globalPos)
{
    if (!active || !view)
        return;
    // Measured from the grab, not from the last move, so that a hand that pushes
    // past the end of the scroll range and comes back finds the picture where it left it.
    const QPoint scroll = scrollAtGrab - (globalPos - grabbedAt);
    view->horizontalScrollBar()->setValue(scroll.x());
    view->verticalScrollBar()->setValue(scroll.y());
}

void PanGesture::end()
{
    active = false;
    view = nullptr;
}
