// The selection as a whole: taken as a map, replaced by one, grown and shrunk.

#include "scribblearea.h"

#include "maskgeometry.h"
#include "maskmorphology.h"

#include <cstring>

// Any non-zero pixel counts as selected, whatever its colour, and becomes 255. Only area is read,
// so it must enclose everything painted: a pixel set outside it comes out as 0.
QImage ScribbleArea::mapOf(const QImage &layer, const QRect &area)
{
    QImage map(layer.size(), QImage::Format_Alpha8);
    if (map.isNull())
        return map;
    map.fill(0);
    const QRect part = area.intersected(layer.rect());
    for (int y = part.top(); y <= part.bottom() && !part.isEmpty(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(layer.constScanLine(y));
        uchar *out = map.scanLine(y);
        for (int x = part.left(); x <= part.right(); ++x)
            out[x] = in[x] ? 255 : 0;
    }
    return map;
}

// The area is clipped to the layer first, because memset() writes raw bytes and would otherwise
// run past the row.
void ScribbleArea::clearArea(QImage &layer, const QRect &area)
{
    const QRect part = area.intersected(layer.rect());
    const std::size_t bytes = std::size_t(part.width()) * sizeof(QRgb);
    for (int y = part.top(); y <= part.bottom() && !part.isEmpty(); ++y)
        std::memset(layer.scanLine(y) + std::size_t(part.left()) * sizeof(QRgb), 0, bytes);
}

QImage ScribbleArea::selection() const
{
    if (!m_image || !m_mask)
        return QImage();
    return mapOf(*m_mask, m_paintedArea);
}

// Paints every non-zero map value in the current pen colour. A map of another size is ignored and
// the old selection stays.
void ScribbleArea::setSelection(const QImage &selection)
{
    if (!m_image || !m_mask || selection.size() != m_mask->size())
        return;
    const QImage map = selection.format() == QImage::Format_Alpha8 ? selection
                                                                     : selection.convertToFormat(QImage::Format_Alpha8);
    // The loop below writes only selected pixels, so the old ones have to go first.
    clearMask();
    int left = MaskGeometry::EmptyLow, top = MaskGeometry::EmptyLow;
    int right = MaskGeometry::EmptyHigh, bottom = MaskGeometry::EmptyHigh;
    const QRgb paint = m_penColor.rgba();
    for (int y = 0; y < map.height(); ++y) {
        const uchar *in = map.constScanLine(y);
        auto *out = reinterpret_cast<QRgb *>(m_mask->scanLine(y));
        for (int x = 0; x < map.width(); ++x) {
            if (!in[x])
                continue;
            out[x] = paint;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = y;
        }
    }
    // With no pixel found, left is still above right and the area becomes empty. Pixels at (3,2)
    // and (7,5) alone give a 5 by 4 area from (3,2) to (7,5).
    m_paintedArea = left <= right ? QRect(QPoint(left, top), QPoint(right, bottom)) : QRect();
    maskReplaced();
}

void ScribbleArea::growSelection(int radius)
{
    if (!m_image || !m_maskPainted)
        return;
    // The new area has to be stored before maskReplaced(), which looks for the mask's bounds only
    // inside it.
    m_paintedArea = MaskMorphology::grow(*m_mask, m_paintedArea, radius, m_penColor.rgba());
    maskReplaced();
}

// When nothing is left, maskReplaced() finds no valid bounds and lowers m_maskPainted, so a
// further grow or shrink returns at once.
void ScribbleArea::shrinkSelection(int radius)
{
    if (!m_image || !m_maskPainted)
        return;
    m_paintedArea = MaskMorphology::shrink(*m_mask, m_paintedArea, radius);
    maskReplaced();
}

void ScribbleArea::endLasso(const QPoint &point)
{
    m_lasso.extendTo(ViewGeometry::widgetToImage(point, viewOffsets(), m_zoomFactor));
    const QPolygon outline = m_lasso.points();
    const bool removes = m_lasso.removes();
    m_lasso.end();
    if (m_strokeExcludes) {
        m_strokeExcludes = false;
        const QRect touched = LassoOutline::fill(*exclusionLayer(), outline, ExclusionColour, removes);
        // Removing adds no paint, so the area is left as it is and may be too large;
        // exclusionReplaced() searches it for what really remains.
        if (!removes)
            m_excludedArea |= touched;
        exclusionReplaced();
        return;
    }
    const QRect touched = LassoOutline::fill(*m_mask, outline, m_penColor.rgba(), removes);
    if (!removes)
        m_paintedArea |= touched;
    maskReplaced();
}

void ScribbleArea::setExclusionMode(bool on)
{
    m_exclusionMode = on;
}

// Makes the layer on first use and again when the image's size has changed, which drops the old
// exclusion. Needs m_image; m_exclusion keeps ownership.
QImage *ScribbleArea::exclusionLayer()
{
    if (!m_exclusion || m_exclusion->size() != m_image->size()) {
        m_exclusion = std::make_unique<QImage>(m_image->size(), QImage::Format_ARGB32);
        m_exclusion->fill(0);
        m_excludedArea = QRect();
    }
    return m_exclusion.get();
}

QImage ScribbleArea::exclusion() const
{
    if (!m_image || !m_exclusion || !m_exclusionPainted || m_exclusion->size() != m_image->size())
        return QImage();
    return mapOf(*m_exclusion, m_excludedArea);
}

void ScribbleArea::clearExclusion()
{
    // Must come before the area is reset, since the area tells which pixels to clear.
    if (m_exclusion)
        clearArea(*m_exclusion, m_excludedArea);
    m_excludedArea = QRect();
    if (m_exclusionPainted) {
        m_exclusionPainted = false;
        emit exclusionChanged(false);
    }
    update();
}

void ScribbleArea::exclusionReplaced()
{
    const bool painted = m_exclusion && MaskGeometry::maskBounds(*m_exclusion, m_excludedArea).isValid();
    if (painted != m_exclusionPainted) {
        m_exclusionPainted = painted;
        emit exclusionChanged(painted);
    }
    update();
}

// To be called after the mask's pixels or m_paintedArea change. The signal goes out only when the
// mask turns from empty to painted or back, not for a mere change of shape.
void ScribbleArea::maskReplaced()
{
    deriveSourceRect();
    const bool painted = m_maskBounds.isValid();
    if (painted != m_maskPainted) {
        m_maskPainted = painted;
        emit maskChanged(painted);
    }
    update();
}
