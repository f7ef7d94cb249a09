// The source rectangle: its derivation from the mask, its copy in widget
// coordinates with the eight handles, hit tests and drawing.

#include "scribblearea.h"

#include "maskgeometry.h"

#include <QPainter>

void ScribbleArea::deriveSourceRect()
{
    m_maskBounds = MaskGeometry::maskBounds(*m_mask);
    m_sourceRect = MaskGeometry::sourceRectAround(m_maskBounds, image->size());
    mapSourceRectToWidget();
}

void ScribbleArea::mapSourceRectToWidget()
{
    widgetSourceRect = ViewGeometry::imageRectToWidget(m_sourceRect, viewOffsets(), m_zoomFactor);
    updateHandles(widgetSourceRect.left(), widgetSourceRect.top(), widgetSourceRect.right(), widgetSourceRect.bottom());
}

void ScribbleArea::mapSourceRectFromWidget()
{
    m_sourceRect = ViewGeometry::widgetRectToImage(widgetSourceRect, viewOffsets(), m_zoomFactor);
}

void ScribbleArea::updateHandles(int left, int top, int right, int bottom)
{
    handles = ViewGeometry::handleRects(left, top, right, bottom, handleSize);
}

bool ScribbleArea::hitFrameEdge(const QPoint &point) const
{
    return ViewGeometry::onFrameEdge(widgetSourceRect, point);
}

void ScribbleArea::updateHoverCursor(const QPoint &point)
{
    const int handle = ViewGeometry::handleAt(handles, point);
    if (handle >= 0)
        setCursor(ViewGeometry::handleCursor(handle));
    else if (hitFrameEdge(point))
        setCursor(Qt::SizeAllCursor);
}

void ScribbleArea::updateFrameArea()
{
    update(ViewGeometry::normalizedFrame(widgetSourceRect).adjusted(-1, -1, 1, 1));
}

void ScribbleArea::drawSourceFrame(QPainter &painter) const
{
    const int left = widgetSourceRect.left();
    const int top = widgetSourceRect.top();
    const int width = widgetSourceRect.right() - left;
    const int height = widgetSourceRect.bottom() - top;
    painter.setPen(QPen(QBrush(Qt::white), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRect(left, top, width, height);
    painter.setPen(QPen(QBrush(Qt::black), 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRect(left, top, width, height);
    if (!movingRect) {
        for (const QRect &handle : handles)
            painter.fillRect(handle, QColor(Qt::black));
    }
}
