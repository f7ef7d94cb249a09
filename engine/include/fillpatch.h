#ifndef FILLPATCH_H
#define FILLPATCH_H

#include "point.h"

#include <QByteArray>
#include <QImage>
#include <QRect>

#include <cstddef>
#include <vector>

// What a fill changes in an image: every masked pixel and the pixel of the
// original image whose stored value it takes. The fill chooses from 8-bit
// colours, but the value copied is the source pixel's own, in the image's own
// format, so a 16-bit photo gets 16-bit values and a palette image keeps its
// palette. A patch costs what the hole costs, not what the photo does.
struct FillPatch
{
    QRect bounds;                // the targets' bounds, image coordinates
    std::vector<Point> targets;  // image coordinates, row by row
    std::vector<Point> sources;  // image coordinates, one for each target

    bool isEmpty() const { return targets.empty(); }
};

// Copies each source pixel's stored value into its target. Sources are never
// targets (the fill copies only from unmasked pixels), so the order does not
// matter and the image may be the one the fill read.
void applyPatch(QImage &image, const FillPatch &patch);

// Bytes of one pixel's stored value, as storedValues keeps it: the pixel's own
// bytes, or one byte (its colour index) for images of fewer than 8 bits.
std::size_t bytesPerValue(const QImage &image);

// The stored values of the patch's targets in image, in target order, in the
// image's own format: what applying the patch overwrites, and what restoreValues
// puts back. A 1-bit image keeps one byte, its colour index, per pixel.
QByteArray storedValues(const QImage &image, const FillPatch &patch);
void restoreValues(QImage &image, const FillPatch &patch, const QByteArray &values);

// Sets every target of the patch to 255 in map, an 8-bit map of the image's size:
// which pixels fills changed, as a JPEG save that keeps unchanged blocks needs.
void markTargets(const FillPatch &patch, QImage &map);

#endif
