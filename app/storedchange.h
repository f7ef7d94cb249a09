#ifndef STOREDCHANGE_H
#define STOREDCHANGE_H

#include "fillpatch.h"

#include <QByteArray>
#include <QImage>
#include <QRect>

#include <cstddef>

// One change of the image history, kept small: what a fill did to the image, in
// a form that undoes and redoes it in place. The targets are kept as runs along
// rows. Beside them, whichever of two forms takes fewer bytes, compressed:
// - sparse: each target's source as its offset from the target, kept as the
//   change from the offset before (a fill copies whole stretches, so most are
//   zero), and the values the fill overwrote, byte planes apart;
// - dense: the targets' bounding rectangle before and after the fill, for fills
//   that cover most of their rectangle.
// A fill of a fifth of a photo so costs a few bytes a changed pixel, not the 20
// that positions and values take uncompressed.
class StoredChange
{
public:
    StoredChange() = default;

    // Applies patch to image and keeps what undoes and redoes it. Throws
    // std::bad_alloc when memory runs out; the image is then unchanged.
    static StoredChange apply(QImage &image, const FillPatch &patch);

    // image must be the state the change left (undo) or started from (redo).
    // Both throw std::bad_alloc when memory runs out; the image is then unchanged.
    void undo(QImage &image) const;
    void redo(QImage &image) const;
    // Sets every target to 255 in map, an 8-bit map of the image's size.
    void markTargets(QImage &map) const;

    std::size_t bytes() const;
    bool isDense() const { return !before.isEmpty(); }

private:
    FillPatch expanded() const;

    QByteArray runs;        // (y, first x, length) triples of qint32
    QByteArray offsets;     // sparse: changes of (dx, dy), qint32, byte planes apart, compressed
    QByteArray overwritten; // sparse: the targets' old values, compressed
    QRect rectangle;        // dense: the targets' bounds
    QByteArray before;      // dense: the rectangle's rows before the fill, compressed
    QByteArray after;       // dense: and after it
};

#endif
