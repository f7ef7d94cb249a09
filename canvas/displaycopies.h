#ifndef DISPLAYCOPIES_H
#define DISPLAYCOPIES_H

#include <QImage>

#include <atomic>
#include <functional>
#include <vector>

// The copies of a photo the canvas shows, made from the photo's pixels and never
// written back: the engine, the history and every save keep reading the photo.
namespace DisplayCopies {

// Whether the photo's pixels must be converted before a screen shows them true:
// its profile is another than sRGB. A photo without a profile is taken as sRGB.
bool needsConversion(const QImage &image);

// Asked between bands of rows; true stops the work. An empty one never stops it.
using Cancelled = std::function<bool()>;

// How many rows a band of a width-pixel wide image has, so that every step between
// two looks at Cancelled takes a few milliseconds on the largest photos.
int bandRows(int width);

// The photo in sRGB, in a format the painter draws directly; a null image when
// needsConversion() is false, since the photo can then be shown as it is. Converted
// band by band: a null image too once cancelled, or when memory runs out.
QImage toScreen(const QImage &image, const Cancelled &cancelled = {});

// Each pixel the average of the 2x2 block it covers (a border row or column of an
// odd size averages what there is), so a reduced view has no moiré.
QImage halved(const QImage &image);

// halved(image), made band by band; a null image once cancelled or when memory
// runs out.
QImage halvedInBands(const QImage &image, const Cancelled &cancelled = {});

// image area-averaged to size (no larger than it), in a format the painter draws
// directly; made band by band, a null image once cancelled or when memory runs out.
QImage reduced(const QImage &image, const QSize &size, const Cancelled &cancelled = {});

// Level 0 is toScreen(image) (null when the photo is shown as it is); level k + 1
// is halved(level k), down to a level whose longer side is at most minimumExtent.
// Returns what it has built once cancel is set; nothing when level 0 needed a
// conversion that did not finish.
std::vector<QImage> buildLevels(const QImage &image, int minimumExtent, const std::atomic<bool> *cancel = nullptr);

} // namespace DisplayCopies

#endif
