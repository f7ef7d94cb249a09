// The source rectangle: its derivation from the mask, its copy in widget
// coordinates with the eight handles, hit tests and drawing.

#include "scribblearea.h"

#include "maskgeometry.h"

#include <QPainter>

// The order matters: the source rectangle is built around the new bounds, and the widget copy from
// the new source rectangle.
void ScribbleArea::deriveSourceRect()
{
    m_maskBounds = MaskGeometry::maskBounds(*m_mask, m_paintedArea);
    m_sourceRect = MaskGeometry::sourceRectAround(m_maskBounds, m_image->size());
    mapSourceRectToWidget();
}

// The widget copy and its handles hold only for the zoom and offsets of this moment, so a change
// of either calls for another run.
void ScribbleArea::mapSourceRectToWidget()
{
    m_widgetSourceRect = ViewGeometry::imageRectToWidget(m_sourceRect, viewOffsets(), m_zoomFactor);
    updateHandles(m_widgetSourceRect.left(), m_widgetSourceRect.top(), m_widgetSourceRect.right(),
                  m_widgetSourceRect.bottom());
}

// Leaves the widget copy alone, so the two may differ by rounding: at zoom 2 without offsets,
// widget columns 5 to 14 become image columns 2 to 6, which map back to 4 to 13.
void ScribbleArea::mapSourceRectFromWidget()
{
    m_sourceRect = ViewGeometry::widgetRectToImage(m_widgetSourceRect, viewOffsets(), m_zoomFactor);
}

void ScribbleArea::updateHandles(int left, int top, int right, int bottom)
{
    m_handles = ViewGeometry::handleRects(left, top, right, bottom, m_handleSize);
}

bool ScribbleArea::hitFrameEdge(const QPoint &point) const
{
    return ViewGeometry::onFrameEdge(m_widgetSourceRect, point);
}

bool ScribbleArea::overFrame(const QPoint &point) const
{
    return ViewGeometry::handleAt(m_handles, point) >= 0 || hitFrameEdge(point);
}

void ScribbleArea::updateFrameArea()
{
    // A frame dragged inside out would count as empty and repaint nothing, so it is put right
    // first.
    update(ViewGeometry::normalizedFrame(m_widgetSourceRect).adjusted(-1, -1, 1, 1));
}

void ScribbleArea::drawSourceFrame(QPainter &painter) const
{
    const int left = m_widgetSourceRect.left();
    const int top = m_widgetSourceRect.top();
    // One less than the rectangle's width, because drawRect() with a one-pixel pen reaches one
    // pixel further: columns 10 to 19 give 9, and the line falls on 19.
    const int width = m_widgetSourceRect.right() - left;
    const int height = m_widgetSourceRect.bottom() - top;
    painter.setPen(QPen(QBrush(Qt::white), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRect(left, top, width, height);
    // Black dashes over the solid white line keep the frame visible on both dark and light images.
    painter.setPen(QPen(QBrush(Qt::black), 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRect(left, top, width, height);
    if (!m_movingRect) {
        for (const QRect &handle : m_handles)
            painter.fillRect(handle, QColor(Qt::black));
    }
}
