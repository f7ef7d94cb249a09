#ifndef MASKGEOMETRY_H
#define MASKGEOMETRY_H

#include <QImage>
#include <QRect>
#include <QSize>

// How the editor and the command-line tool turn a painted mask into the rectangles
// a fill reads. Kept here, beside the engine, so that both derive the very same
// rectangles from the same mask.
namespace MaskGeometry {

// Bounds of an empty mask: right < left, so the rectangle is invalid and a fill
// started with it ends at once.
constexpr int EmptyLow = 1000000;
constexpr int EmptyHigh = -1000000;

// Smallest rectangle holding every painted pixel (any non-zero 32-bit value), or
// the empty-mask bounds above. Reads scan lines, so a 24-megapixel mask takes a
// few milliseconds.
QRect maskBounds(const QImage &mask);
// The same, looking only within area (which must hold every painted pixel).
QRect maskBounds(const QImage &mask, const QRect &area);

// The default source rectangle around the mask bounds: widened on each side by half
// the mask's width (at least 50 pixels), heightened by 5 pixels on each side, and
// clamped to 0 and to the image's width and height (not width - 1: a mask touching
// the right edge yields a right side of W).
QRect sourceRectAround(const QRect &maskBounds, const QSize &imageSize);

} // namespace MaskGeometry

#endif
