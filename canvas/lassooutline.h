#ifndef LASSOOUTLINE_H
#define LASSOOUTLINE_H

#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QRect>

// A free outline drawn with the mouse, in image coordinates, and what it encloses.
// The canvas adds the enclosed area to its selection, or takes it away.
class LassoOutline
{
public:
    bool isActive() const { return m_active; }
    bool removes() const { return m_removes; }
    const QPolygon &points() const { return m_points; }

    void begin(const QPoint &imagePoint, bool removes);
    // Adds a corner where the pointer moved to; false when it did not move.
    bool extendTo(const QPoint &imagePoint);
    // Ends the outline; it is no longer drawn.
    void end();

    // The outline in image coordinates, a pixel grown, for repainting.
    QRect bounds() const;
    // Draws the open outline with painter, which maps image to widget
    // coordinates: dashes in black over white, seen on any photo.
    void draw(QPainter &painter) const;

    // Paints every pixel of mask that outline (closed) encloses with paint, or
    // clears it with removes. Returns the pixels touched, within the mask.
    static QRect fill(QImage &mask, const QPolygon &outline, QRgb paint, bool removes);

private:
    QPolygon m_points;
    bool m_active = false;
    bool m_removes = false;
};

#endif
