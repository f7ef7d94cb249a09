#ifndef MASKMORPHOLOGY_H
#define MASKMORPHOLOGY_H

#include <QImage>
#include <QRect>

// Growing and shrinking a painted mask (any non-zero 32-bit pixel is painted) with
// a round pen, as the selection commands do. Each works only around area, which
// must hold every painted pixel, so a small selection on a 100-megapixel photo
// costs what the selection costs.
namespace MaskMorphology {

// Paints every pixel within radius (a disc) of a painted one with paint. Returns
// the area that now holds every painted pixel.
QRect grow(QImage &mask, const QRect &area, int radius, QRgb paint);

// Clears every painted pixel that has an unpainted one within radius. Pixels past
// the image's edge count as painted, so a selection reaching the edge (an object
// the frame cuts) keeps reaching it. Returns the area that holds every painted pixel.
QRect shrink(QImage &mask, const QRect &area, int radius);

} // namespace MaskMorphology

#endif
