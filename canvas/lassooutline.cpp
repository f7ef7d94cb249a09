/*
 * Collects the corners of a freehand loop, previews it as an open line and rasterises a closed one
 * into a mask. end() empties the points, so points() and bounds() have to be read before it.
 * fill() is static and works only on the outline passed to it.
 */
#include "lassooutline.h"

#include <QPainterPath>

void LassoOutline::begin(const QPoint &imagePoint, bool removes)
{
    m_points = QPolygon{imagePoint};
    m_active = true;
    m_removes = removes;
}

bool LassoOutline::extendTo(const QPoint &imagePoint)
{
    // The active test comes first: last() needs a point, and begin() supplies one.
    if (!m_active || m_points.last() == imagePoint)
        return false;
    m_points << imagePoint;
    return true;
}

void LassoOutline::end()
{
    m_active = false;
    m_points.clear();
}

QRect LassoOutline::bounds() const
{
    return m_points.boundingRect().adjusted(-1, -1, 1, 1);
}

void LassoOutline::draw(QPainter &painter) const
{
    if (!m_active || m_points.size() < 2)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen under(Qt::white, 0); // cosmetic: one screen pixel at any zoom
    painter.setPen(under);
    painter.drawPolyline(m_points);
    QPen dashes(Qt::black, 0, Qt::DashLine);
    painter.setPen(dashes);
    painter.drawPolyline(m_points);
    painter.restore();
}

QRect LassoOutline::fill(QImage &mask, const QPolygon &outline, QRgb paint, bool removes)
{
    const QRect touched = outline.boundingRect().adjusted(-1, -1, 1, 1).intersected(mask.rect());
    if (outline.size() < 3 || touched.isEmpty())
        return QRect();
    // Pixel centres inside the outline, the outline's own pixels included, so a
    // thin loop still selects what it runs over.
    QPainterPath path;
    path.addPolygon(QPolygonF(outline).translated(0.5, 0.5));
    path.closeSubpath();
    // Where a loop overlaps itself in the same direction, winding keeps the overlap filled;
    // odd-even would leave a hole.
    path.setFillRule(Qt::WindingFill);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Source replaces pixels instead of blending, so a translucent paint is stored undiluted;
    // Clear zeroes them whatever the colour.
    painter.setCompositionMode(removes ? QPainter::CompositionMode_Clear : QPainter::CompositionMode_Source);
    painter.setPen(QPen(QColor::fromRgba(paint), 1));
    painter.setBrush(QColor::fromRgba(paint));
    painter.drawPath(path);
    return touched;
}
