#ifndef REGIONSPAN_H
#define REGIONSPAN_H

#include <QRect>
#include <QSize>

#include <climits>

// A region larger than this many pixels cannot be worked on sanely (its buffers
// would take several gigabytes); a fill that needs one ends as if memory had run out.
constexpr qint64 MaxRegionPixels = qint64(1) << 28;

// A rectangle from 64-bit sides; sides that do not fit an int give no area.
struct Span
{
    qint64 left = 0, top = 0, width = 0, height = 0;
    QRect rect() const { return QRect(int(left), int(top), int(width), int(height)); }
    // Saturates: a rectangle of two 32-bit sides can overflow 64 bits.
    qint64 area() const { return height > 0 && width > LLONG_MAX / height ? LLONG_MAX : width * height; }
};

// The source rectangle as a fill works on it: the part that lies in the image,
// which alone is copied, and the rectangle's own size, which bounds how far
// neighbours are looked for. Positions outside the image are never allowed, so
// leaving them out changes no choice, while a rectangle of any size, anywhere,
// needs buffers no larger than the image.
struct SourceSpan
{
    Span inImage; // empty when the rectangle misses the image
    qint64 nominalWidth = 0;
    qint64 nominalHeight = 0;
};

// As QImage::copy takes it, the null rectangle means the whole image. Worked
// out in 64 bits: the rectangle may be any.
SourceSpan sourceSpan(const QRect &sourceRect, const QSize &imageSize);

#endif
