/*
 * Holds one circle and draws it as a black ring with a white one inside, dashed while erasing.
 * area() is empty once hidden, so the region to repaint must be read before hide().
 */
#include "penoutline.h"

#include <QPainter>

namespace {

// The white line runs just inside the black one; it needs a circle this wide.
constexpr double InnerLineMinimumDiameter = 3.0;

} // namespace

QRect PenOutline::area() const
{
    if (!visible)
        return QRect();
    return shape.toAlignedRect().adjusted(-2, -2, 2, 2);
}

void PenOutline::show(const QRectF &circle, bool erasing)
{
    shape = circle;
    dashed = erasing;
    visible = true;
}

void PenOutline::hide()
{
    visible = false;
}

void PenOutline::draw(QPainter &painter) const
{
    if (!visible)
        return;
    const Qt::PenStyle style = dashed ? Qt::DashLine : Qt::SolidLine;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(Qt::black), 1, style));
    painter.drawEllipse(shape);
    // The inset takes 2 off the width: 3 leaves a white ring 1 wide, 2 would leave none.
    if (shape.width() >= InnerLineMinimumDiameter) {
        painter.setPen(QPen(QBrush(Qt::white), 1, style));
        painter.drawEllipse(shape.adjusted(1, 1, -1, -1));
    }
    painter.restore();
}
