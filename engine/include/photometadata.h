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
    // How the saved pixels stand against the orientation tag.
    enum class Orientation {
        Upright,  // the pixels are stored upright: the tag becomes 1 (normal)
        AsStored, // the pixels keep the file's own orientation: the tag is kept
    };

    // Reads a file's metadata; empty when it has none or Exiv2 does not know the
    // format. A damaged metadata block is left out rather than failing the read.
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
    // for pixels of pixelSize. The embedded thumbnail is dropped, since it would
    // still show what the fill removed. Upright pixels get orientation 1 and the
    // pixel dimensions of pixelSize; pixels as stored keep both as they were.
    // False, with the reason, when Exiv2 cannot write it.
    bool embedInto(QByteArray *encoded, const QSize &pixelSize, Orientation orientation, QString *reason) const;
    // The same for a container that takes the metadata as blocks (the forms
    // fromBlocks() reads) with upright pixels of pixelSize: orientation 1, no
    // EXIF or XMP thumbnail, and the IPTC, which has no block there, in the XMP.
    // Empty blocks where there is nothing to carry.
    bool toBlocks(const QSize &pixelSize, QByteArray *exif, QByteArray *xmp, QString *reason) const;

    // One value as Exiv2 prints it ("Exif.Image.Make", "Xmp.dc.creator"...), empty
    // when absent; for tests and diagnostics.
    QString value(const QString &key) const;

    // Exiv2's containers, kept out of this header.
    struct Data;

private:
    std::shared_ptr<const Data> data;
};

#endif
