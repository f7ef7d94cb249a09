#ifndef JPEGMARKERS_H
#define JPEGMARKERS_H

#include <QByteArray>

#include <optional>

// Which of an original JPEG's APPn and COM markers a saved copy of the photo
// takes over, and in what form. A copy must not carry a preview of the original
// picture, which would still show what the fill removed, nor an index of images
// it does not hold. Kept: JFIF without its thumbnail, the ICC profile, Adobe's
// colour transform, comments, and Photoshop's resources without their
// thumbnails. EXIF and XMP are dropped here because the photo's metadata, read
// from them, is written again without previews. Everything else is dropped:
// JFXX thumbnails, MPF indexes, FlashPix previews, maker-specific segments.
namespace JpegMarkers {

// data is the marker's payload after its length. Returns what the copy keeps,
// or nothing when it drops the marker.
std::optional<QByteArray> kept(int marker, const QByteArray &data);

} // namespace JpegMarkers

#endif
