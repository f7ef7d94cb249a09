#ifndef JPEGPATCHWRITER_H
#define JPEGPATCHWRITER_H

#include <QByteArray>
#include <QImage>
#include <QString>

// Why a JPEG cannot be saved by re-encoding only the blocks that changed; the
// caller then writes the whole image the ordinary way.
enum class JpegPatchRefusal {
    None,         // applied: the patch holds the new file
    NotJpeg,      // the original does not start like a JPEG file
    Damaged,      // libjpeg cannot read the original through to its end without complaint
    Precision,    // 12-bit samples, which this libjpeg cannot handle
    ColourSpace,  // CMYK, YCCK or another space whose pixels cannot be re-encoded as they were
    Unsupported,  // libjpeg cannot re-encode the file's layout (sampling factors, tables...)
    SizeMismatch, // the image or the map of changes is not the size of the upright original
    OutOfMemory,
};

struct JpegPatch
{
    JpegPatchRefusal refusal = JpegPatchRefusal::None;
    QString reason;        // one line saying why, when refused
    QByteArray bytes;      // the whole new file, when applied; empty when refused
    qint64 mcus = 0;       // MCUs in the file, when it could be read
    qint64 touchedMcus = 0; // of those, the ones re-encoded

    bool applied() const { return refusal == JpegPatchRefusal::None; }
};

// Saves a JPEG that was opened from a JPEG without generation loss outside the
// changes: every MCU (the 8x8 to 32x32 pixel group of blocks a JPEG is coded in)
// that holds no changed pixel keeps the original file's coefficients exactly, and
// only the MCUs with a changed pixel are encoded again, with the original's
// quantisation tables, sampling factors, colour space and baseline/progressive
// mode. The original's markers are kept as JpegMarkers says: its ICC profile,
// JFIF, Adobe and comment markers, without any preview of the picture; the
// caller puts the photo's metadata back in. Decoded, the result equals the original outside the
// re-encoded MCUs and a band of at most two pixels around them, where a decoder's
// chroma upsampling reads the neighbouring block.
namespace JpegPatchWriter {

// The original's pixels as ImageFile::read gives them: upright, as its
// orientation metadata says (without its colour profile, which pixels do not
// need to be compared). Null when the bytes are no readable image.
QImage openedImage(const QByteArray &original);

// The new file for image, an edit of the upright picture in original. changed is
// a map of image's size in upright coordinates marking every pixel that may
// differ from the original: non-zero bytes for an 8-bit grey or alpha map, else
// non-zero 32-bit values (as a fill's mask). When no pixel is marked, the result
// is the original's bytes. Never writes anywhere: the caller saves the bytes.
// Costs: the original's coefficients are held in memory (two bytes per sample
// of each component), and only bands of one MCU row that hold a change are
// encoded from pixels.
JpegPatch write(const QByteArray &original, const QImage &image, const QImage &changed);

} // namespace JpegPatchWriter

#endif
