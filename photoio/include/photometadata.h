#ifndef PHOTOMETADATA_H
#define PHOTOMETADATA_H

#include <QByteArray>
#include <QSize>
#include <QString>

#include <memory>

// The EXIF, XMP and IPTC a photo's file carries (camera, lens, date taken, GPS,
// rights, keywords...), read and written with Exiv2. Fills do not change it, so
// one copy belongs to the document and goes into every file saved from it. The
// colour profile travels with the pixels instead (QImage::colorSpace()).
class PhotoMetadata
{
public:
    // What a save does with the orientation tag.
    enum class OrientationTag {
        Normal, // the pixels were turned upright by the tag: it becomes 1 (normal)
        Kept,   // the pixels keep the orientation the tag describes: it is kept
    };

    // Reads a file's metadata; empty when it has none or Exiv2 does not know the
    // format. A damaged metadata block is left out rather than failing the read.
    // Previews of the picture are left out, and a tag given twice keeps its
    // first value, the one image readers follow.
    static PhotoMetadata fromFile(const QString &path);
    static PhotoMetadata fromBytes(const QByteArray &bytes);
    // Reads the blocks a container such as HEIF keeps apart from its pixels: EXIF
    // as a TIFF structure (from its byte-order mark on) and an XMP packet, either
    // of them empty when absent. A damaged block is left out.
    static PhotoMetadata fromBlocks(const QByteArray &exif, const QByteArray &xmp);

    bool isEmpty() const { return !data; }

    // Whether files of this format ("jpeg", "png", "tiff", "webp"...) can carry it.
    static bool canCarry(const QByteArray &format);

    // Puts the metadata into encoded, a whole file of a format that can carry it,
    // for pixels of pixelSize. Previews of the picture (the EXIF thumbnail, maker
    // note and XMP previews) are never written, since they would still show what
    // the fill removed. Upright pixels get orientation 1 and the pixel dimensions
    // of pixelSize; pixels as stored keep both as they were. When the format
    // refuses a part (XMP too large for a JPEG segment, say), the other parts still
    // go in. Returns what was left out and why, or nothing when all went in.
    QString embedInto(QByteArray *encoded, const QSize &pixelSize, OrientationTag orientation) const;
    // The same for a container that takes the metadata as blocks (the forms
    // fromBlocks() reads) with upright pixels of pixelSize: orientation 1, no
    // previews, and the IPTC, which has no block there, in the XMP. Empty blocks
    // where there is nothing to carry. Returns why it could not, or nothing.
    QString toBlocks(const QSize &pixelSize, QByteArray *exif, QByteArray *xmp) const;

    // One value as Exiv2 prints it ("Exif.Image.Make", "Xmp.dc.creator"...), empty
    // when absent; for tests and diagnostics.
    QString value(const QString &key) const;

    // Exiv2's containers, kept out of this header.
    struct Data;

private:
    std::shared_ptr<const Data> data;
};

#endif
