/*
 * Splits the requested source rectangle into its nominal size and the part inside the image,
 * computed in 64 bits.
 */
#include "regionspan.h"

#include <algorithm>

SourceSpan sourceSpan(const QRect &sourceRect, const QSize &imageSize)
{
    SourceSpan s;
    qint64 left = sourceRect.left(), top = sourceRect.top();
    qint64 right = sourceRect.right(), bottom = sourceRect.bottom();
    // Tested in 64 bits: QRect::isNull() overflows for a left or top of INT_MIN.
    if (right == left - 1 && bottom == top - 1) {
        left = top = 0;
        right = imageSize.width() - 1;
        bottom = imageSize.height() - 1;
    }
    s.nominalWidth = std::max<qint64>(0, right - left + 1);
    s.nominalHeight = std::max<qint64>(0, bottom - top + 1);
    if (s.nominalWidth == 0 || s.nominalHeight == 0) {
        s.nominalWidth = s.nominalHeight = 0;
        return s;
    }
    Span &clip = s.inImage;
    // A rectangle from -10 to 19 in an image 100 wide keeps a nominal width of 30 but is clipped
    // to left 0, width 20.
    clip.left = std::max<qint64>(left, 0);
    clip.top = std::max<qint64>(top, 0);
    clip.width = std::max<qint64>(0, std::min<qint64>(right, imageSize.width() - 1) - clip.left + 1);
    clip.height = std::max<qint64>(0, std::min<qint64>(bottom, imageSize.height() - 1) - clip.top + 1);
    // Missing the image on one axis is enough to leave nothing to copy.
    if (clip.width == 0 || clip.height == 0)
        clip = Span();
    return s;
}
