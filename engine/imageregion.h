#ifndef IMAGEREGION_H
#define IMAGEREGION_H

#include <QImage>
#include <QRect>
#include <QRgb>

#include <cstdint>

class CancelPoll;

// The one place where images meet the engine's flat buffers. A region is a
// rectangle in image coordinates that may reach past the image; its buffers are
// row-major with the region's width as stride. Each function throws
// std::bad_alloc when the toolkit cannot allocate the pixels it needs.
namespace ImageRegion {

// Colours of the region as QImage::pixel() gives them; positions outside the image
// read 0.
void readPixels(const QImage &image, const QRect &region, QRgb *pixels);

// 255 where the position lies inside imageRect and the mask's pixel is non-zero,
// else 0. The mask may be any format; positions outside the mask image read 0.
void readMask(const QImage &mask, const QRect &imageRect, const QRect &region, std::uint8_t *flags);

// Whether region, clipped to imageRect, holds a pixel that readMask() reads as
// masked (or, with masked false, as not masked). Reads a band of rows at a time
// and stops at the first: fast when the answer is yes, a plain scan when no.
bool holdsMaskValue(const QImage &mask, const QRect &imageRect, const QRect &region, bool masked, CancelPoll &poll);

} // namespace ImageRegion

#endif
