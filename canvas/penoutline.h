#ifndef PENOUTLINE_H
#define PENOUTLINE_H

#include <QRect>
#include <QRectF>

class QPainter;

// The thin circle around the pointer that shows where and how wide the pen
// paints: a black and a white line side by side, so that it shows on light and
// dark photos alike, both dashed while the pen erases.
class PenOutline
{
public:
    bool isVisible() const { return visible; }
    // The circle in widget coordinates; a null rectangle while hidden.
    QRectF circle() const { return visible ? shape : QRectF(); }
    // The widget pixels that drawing it touches; empty while hidden.
    QRect area() const;

    void show(const QRectF &circle, bool dashed);
    void hide();
    void draw(QPainter &painter) const;

private:
    QRectF shape;
    bool dashed = false;
    bool visible = false;
};

#endif
