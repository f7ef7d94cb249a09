#ifndef PHOTOTESTSUPPORT_H
#define PHOTOTESTSUPPORT_H

// Photos that carry what a phone or camera writes (EXIF with orientation, GPS and
// a thumbnail, XMP, IPTC, a colour profile), made in code with Exiv2, and the
// tags a test reads back from a saved file with Exiv2, independently of the code
// under test.

#include "enginetestsupport.h"
#include "photo.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QString>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

// The tags a phone photo fixture carries and every saved copy must keep.
inline QMap<QString, QString> phoneTags()
{
    return {{QStringLiteral("Exif.Image.Make"), QStringLiteral("Fjordphone")},
            {QStringLiteral("Exif.Image.Model"), QStringLiteral("FP 7 Pro")},
            {QStringLiteral("Exif.Photo.DateTimeOriginal"), QStringLiteral("2026:06:21 04:12:09")},
            {QStringLiteral("Exif.Image.Copyright"), QStringLiteral("Ingrid Haugen")},
            {QStringLiteral("Exif.GPSInfo.GPSLatitudeRef"), QStringLiteral("N")},
            {QStringLiteral("Exif.GPSInfo.GPSLatitude"), QStringLiteral("69/1 38/1 1234/100")},
            {QStringLiteral("Exif.GPSInfo.GPSLongitudeRef"), QStringLiteral("E")},
            {QStringLiteral("Exif.GPSInfo.GPSLongitude"), QStringLiteral("18/1 57/1 4321/100")},
            {QStringLiteral("Xmp.dc.title"), QStringLiteral("lang=\"x-default\" Midnight sun")},
            {QStringLiteral("Xmp.xmp.Rating"), QStringLiteral("4")},
            {QStringLiteral("Iptc.Application2.Keywords"), QStringLiteral("fjord")}};
}

// A small JPEG thumbnail, as cameras embed one.
inline QByteArray thumbnailJpeg()
{
    QImage thumbnail(16, 12, QImage::Format_RGB32);
    thumbnail.fill(Qt::magenta);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    thumbnail.save(&buffer, "jpg");
    return bytes;
}

inline void setThumbnail(Exiv2::ExifData &exif)
{
    const QByteArray thumbnail = thumbnailJpeg();
    Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte *>(thumbnail.constData()),
                                            long(thumbnail.size()));
}

// The whole file after Exiv2 has written its metadata.
inline QByteArray writtenFile(Exiv2::Image &image)
{
    image.writeMetadata();
    Exiv2::BasicIo &io = image.io();
    io.open();
    QByteArray result(qsizetype(io.size()), Qt::Uninitialized);
    io.read(reinterpret_cast<Exiv2::byte *>(result.data()), long(result.size()));
    io.close();
    return result;
}

// Adds the phone tags, an EXIF orientation, a thumbnail and XMP to an encoded file.
inline QByteArray withPhoneMetadata(const QByteArray &encoded, int orientation)
{
    Exiv2::Image::AutoPtr image =
        Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(encoded.constData()), long(encoded.size()));
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    Exiv2::XmpData xmp;
    Exiv2::IptcData iptc;
    const QMap<QString, QString> tags = phoneTags();
    for (auto it = tags.begin(); it != tags.end(); ++it) {
        const std::string key = it.key().toStdString();
        const std::string value = it.value().toStdString();
        if (it.key().startsWith(QLatin1String("Exif.")))
            exif[key] = value;
        else if (it.key().startsWith(QLatin1String("Xmp.")))
            xmp[key] = value;
        else
            iptc[key] = value;
    }
    exif["Exif.Image.Orientation"] = std::uint16_t(orientation);
    xmp["Xmp.tiff.Orientation"] = std::to_string(orientation);
    exif["Exif.Photo.PixelXDimension"] = std::uint32_t(999);
    exif["Exif.Photo.PixelYDimension"] = std::uint32_t(999);
    setThumbnail(exif);
    image->setExifData(exif);
    image->setXmpData(xmp);
    image->setIptcData(iptc);
    return writtenFile(*image);
}

// Writes stored as a phone would: a JPEG (carrying stored's colour profile) with
// the phone tags, a thumbnail and the given EXIF orientation.
inline bool writePhoneJpeg(const QString &path, const QImage &stored, int orientation)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!stored.save(&buffer, "jpg", 95))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(withPhoneMetadata(jpeg, orientation)) > 0;
}

// What a saved file says, tag by tag, as Exiv2 reads it.
struct SavedTags
{
    QMap<QString, QString> values;
    bool hasThumbnail = false;
    QByteArray iccProfile;

    explicit SavedTags(const QString &path)
    {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.toStdString());
        image->readMetadata();
        for (const Exiv2::Exifdatum &datum : image->exifData())
            values[QString::fromStdString(datum.key())] = QString::fromStdString(datum.toString());
        for (const Exiv2::Xmpdatum &datum : image->xmpData())
            values[QString::fromStdString(datum.key())] = QString::fromStdString(datum.toString());
        for (const Exiv2::Iptcdatum &datum : image->iptcData())
            values[QString::fromStdString(datum.key())] = QString::fromStdString(datum.toString());
        Exiv2::ExifThumbC thumbnail(image->exifData());
        hasThumbnail = thumbnail.copy().size_ > 0;
        if (image->iccProfileDefined())
            iccProfile = QByteArray(reinterpret_cast<const char *>(image->iccProfile()->pData_), image->iccProfile()->size_);
    }
};

#pragma GCC diagnostic pop

// A picture with fine gradients in every channel (so 16-bit values are not
// multiples of 257) and some noise, in the given format.
inline QImage gradientPicture(const QSize &size, QImage::Format format, bool translucent = false)
{
    QImage image(size, QImage::Format_RGBA64);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const int noise = (x * 7919 + y * 104729) % 97;
            const quint16 alpha = translucent ? quint16((x * 65535) / std::max(1, size.width() - 1)) : 65535;
            image.setPixelColor(x, y, QColor::fromRgba64(quint16(x * 1021 + noise), quint16(y * 1511 + 3 * noise),
                                                         quint16((x + y) * 577 + 5 * noise), alpha));
        }
    }
    return image.convertToFormat(format);
}

// The photo with the fill of mask applied, as the editor and the tool apply it.
inline Photo filledPhoto(const Photo &photo, const QImage &mask, std::uint32_t seed)
{
    Photo result = photo;
    RecordingObserver observer;
    const FillResult fill = fillRegion(editorRequest(photo.image, mask, seed), observer);
    applyPatch(result.image, fill.patch);
    return result;
}

#endif
