#ifndef HEVCPICTURESIZE_H
#define HEVCPICTURESIZE_H

#include <QByteArray>
#include <QSize>

// The picture an HEVC stream codes, from the sequence parameter set in its
// 'hvcC' box. libheif 1.15 decodes an image at the size its stream gives and
// never holds it against the 'ispe' box, which may declare a thumbnail's size
// over gigapixels of coded picture.
namespace HevcPictureSize {

// The largest picture any 'hvcC' in the HEIF file bytes configures; an invalid
// size when there is none that can be read.
QSize largestIn(const QByteArray &bytes);

} // namespace HevcPictureSize

#endif
