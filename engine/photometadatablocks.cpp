// PhotoMetadata for containers that keep EXIF and XMP as blocks of their own
// beside the pixels (HEIF and AVIF) rather than inside a file Exiv2 can rewrite.

#include "photometadata.h"
#include "photometadataexiv2.h"

#include <string>

PhotoMetadata PhotoMetadata::fromBlocks(const QByteArray &exif, const QByteArray &xmp)
{
    // An EXIF block is a TIFF structure without pixels: read as a file, it loses
    // the tags that would describe a TIFF's own pixels, as every other read does.
    PhotoMetadata metadata = exif.isEmpty() ? PhotoMetadata() : fromBytes(exif);
    if (xmp.isEmpty())
        return metadata;
    initialiseExiv2();
    auto data = metadata.data ? std::make_shared<Data>(*metadata.data) : std::make_shared<Data>();
    try {
        Exiv2::XmpData packet;
        if (Exiv2::XmpParser::decode(packet, std::string(xmp.constData(), std::size_t(xmp.size()))) == 0)
            data->xmp = packet;
    } catch (const Exiv2::AnyError &) {
    }
    if (data->exif.empty() && data->xmp.empty() && data->iptc.empty())
        return metadata;
    metadata.data = std::move(data);
    return metadata;
}

bool PhotoMetadata::toBlocks(const QSize &pixelSize, QByteArray *exifBlock, QByteArray *xmpBlock,
                             QString *reason) const
{
    exifBlock->clear();
    xmpBlock->clear();
    if (!data)
        return true;
    initialiseExiv2();
    try {
        Exiv2::ExifData exif = data->exif;
        Exiv2::ExifThumb(exif).erase();
        if (exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation")) != exif.end())
            exif["Exif.Image.Orientation"] = std::uint16_t(1);
        const std::pair<const char *, int> dimensions[] = {{"Exif.Photo.PixelXDimension", pixelSize.width()},
                                                           {"Exif.Photo.PixelYDimension", pixelSize.height()}};
        for (const auto &[key, extent] : dimensions) {
            if (exif.findKey(Exiv2::ExifKey(key)) != exif.end())
                exif[key] = std::uint32_t(extent);
        }

        Exiv2::XmpData xmp = data->xmp;
        if (xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation")) != xmp.end())
            xmp["Xmp.tiff.Orientation"] = "1";
        // A thumbnail would still show what the fill removed.
        for (auto it = xmp.begin(); it != xmp.end();) {
            if (it->key().rfind("Xmp.xmp.Thumbnails", 0) == 0)
                it = xmp.erase(it);
            else
                ++it;
        }
        Exiv2::copyIptcToXmp(data->iptc, xmp);

        if (!exif.empty()) {
            Exiv2::Blob blob;
            Exiv2::ExifParser::encode(blob, Exiv2::bigEndian, exif);
            *exifBlock = QByteArray(reinterpret_cast<const char *>(blob.data()), qsizetype(blob.size()));
        }
        if (!xmp.empty()) {
            std::string packet;
            if (Exiv2::XmpParser::encode(packet, xmp) != 0) {
                *reason = QStringLiteral("the XMP metadata could not be encoded");
                return false;
            }
            *xmpBlock = QByteArray::fromStdString(packet);
        }
        return true;
    } catch (const Exiv2::AnyError &error) {
        *reason = QStringLiteral("the metadata could not be encoded (%1)").arg(QString::fromStdString(error.what()));
        return false;
    }
}
