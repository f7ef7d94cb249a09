/*
 * Reads Exif, XMP and IPTC from a picture, on disk or in memory, and writes them into a newly
 * encoded picture held in memory. Both reads end in readFrom(), whose result the object keeps as a
 * shared read-only block. A null block means no metadata: embedInto() then succeeds without
 * touching the picture, and value() answers with an empty string. Reading and embedding pass
 * through initialiseOnce() before they open an image.
 */
#include "photometadata.h"
#include "photometadataexiv2.h"

#include <QMutex>

#include <algorithm>

// Exiv2 0.27's headers still use std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace {

// Exiv2's XMP toolkit keeps global state; the batch tool reads and writes files
// on several threads at once.
QMutex xmpLock;

// Exiv2 calls this with true on entering the toolkit and with false on leaving it.
void lockXmp(void *, bool lock)
{
    if (lock)
        xmpLock.lock();
    else
        xmpLock.unlock();
}

void initialiseOnce()
{
    // One thread runs a function-local static's initialiser while others wait, so the toolkit is
    // set up before any caller goes on.
    static const bool initialised = [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(lockXmp, nullptr);
        return true;
    }();
    Q_UNUSED(initialised);
}

// Tags that describe how a TIFF stores its pixels rather than the photo; they
// come with a TIFF's metadata and would be wrong in any other file.
bool isPixelStorageTag(const Exiv2::Exifdatum &datum)
{
    // The same tag numbers in other groups are kept.
    if (datum.groupName() != "Image")
        return false;
    static const std::uint16_t tags[] = {
        0x00fe, 0x00ff, 0x0100, 0x0101, 0x0102, 0x0103, 0x0106, 0x0107, 0x0108, 0x0109, 0x010a, 0x0111,
        0x0115, 0x0116, 0x0117, 0x0118, 0x0119, 0x011c, 0x0122, 0x0123, 0x0124, 0x0125, 0x013d, 0x0140,
        0x0142, 0x0143, 0x0144, 0x0145, 0x014a, 0x0152, 0x0153, 0x0154, 0x0155, 0x015b, 0x0200, 0x0201,
        0x0202, 0x0203, 0x0205, 0x0206, 0x0207, 0x0208, 0x0209, 0x0211, 0x0212, 0x0213, 0x0214, 0x8773,
    };
    return std::find(std::begin(tags), std::end(tags), datum.tag()) != std::end(tags);
}

std::shared_ptr<const PhotoMetadata::Data> readFrom(Exiv2::Image::AutoPtr image)
{
    image->readMetadata();
    auto data = std::make_shared<PhotoMetadata::Data>();
    for (const Exiv2::Exifdatum &datum : image->exifData()) {
        if (!isPixelStorageTag(datum))
            data->exif.add(datum);
    }
    data->xmp = image->xmpData();
    data->iptc = image->iptcData();
    // Null rather than an empty block, so that one test of data covers this case too; a TIFF that
    // held only storage tags ends here.
    if (data->exif.empty() && data->xmp.empty() && data->iptc.empty())
        return nullptr;
    return data;
}

} // namespace

void initialiseExiv2()
{
    initialiseOnce();
}

PhotoMetadata PhotoMetadata::fromFile(const QString &path)
{
    initialiseOnce();
    PhotoMetadata metadata;
    try {
        // If opening or reading throws, data stays null: an unreadable file looks the same as one
        // without metadata.
        metadata.data = readFrom(Exiv2::ImageFactory::open(path.toStdString()));
    } catch (const Exiv2::AnyError &) {
    }
    return metadata;
}

PhotoMetadata PhotoMetadata::fromBytes(const QByteArray &bytes)
{
    initialiseOnce();
    PhotoMetadata metadata;
    try {
        metadata.data = readFrom(
            Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(bytes.constData()), long(bytes.size())));
    } catch (const Exiv2::AnyError &) {
    }
    return metadata;
}

// Takes the bare format name in any case: JPG matches, .jpg with its dot does not.
bool PhotoMetadata::canCarry(const QByteArray &format)
{
    static const QByteArray formats[] = {"jpg", "jpeg", "png", "tif", "tiff", "webp", "heic", "heif", "avif"};
    return std::find(std::begin(formats), std::end(formats), format.toLower()) != std::end(formats);
}

// On failure encoded keeps its old bytes and reason says why; the new bytes replace them only once
// read back in full.
bool PhotoMetadata::embedInto(QByteArray *encoded, const QSize &pixelSize, Orientation orientation,
                              QString *reason) const
{
    if (!data)
        return true;
    initialiseOnce();
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(
            reinterpret_cast<const Exiv2::byte *>(encoded->constData()), long(encoded->size()));
        image->readMetadata(); // keeps what the encoder itself wrote, a TIFF's structure above all
        // Exif is merged key by key: the photo's values win, and tags that only the encoder wrote
        // stay.
        Exiv2::ExifData exif = image->exifData();
        for (const Exiv2::Exifdatum &datum : data->exif)
            exif[datum.key()] = datum.value();
        Exiv2::ExifThumb(exif).erase();
        Exiv2::XmpData xmp = data->xmp;
        // The pixels are already turned, so a kept orientation would make viewers turn them again.
        // A photo stored as 4000 x 3000 with orientation 6 and written as 3000 x 4000 gets
        // orientation 1 and an X dimension of 3000. Tags that are absent are not added.
        if (orientation == Orientation::Upright) {
            if (exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation")) != exif.end())
                exif["Exif.Image.Orientation"] = std::uint16_t(1);
            if (xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation")) != xmp.end())
                xmp["Xmp.tiff.Orientation"] = "1";
            const std::pair<const char *, int> dimensions[] = {{"Exif.Photo.PixelXDimension", pixelSize.width()},
                                                               {"Exif.Photo.PixelYDimension", pixelSize.height()}};
            for (const auto &[key, extent] : dimensions) {
                if (exif.findKey(Exiv2::ExifKey(key)) != exif.end())
                    exif[key] = std::uint32_t(extent);
            }
        }
        // WebP has no place for IPTC; its standard XMP form carries the same.
        if (!image->supportsMetadata(Exiv2::mdIptc))
            Exiv2::copyIptcToXmp(data->iptc, xmp);
        // Unlike Exif, XMP and IPTC replace whatever the encoder wrote of them.
        image->setExifData(exif);
        image->setXmpData(xmp);
        if (image->supportsMetadata(Exiv2::mdIptc))
            image->setIptcData(data->iptc);
        image->writeMetadata();
        Exiv2::BasicIo &io = image->io();
        // The rewritten file now lies in the image's own memory buffer and is copied out from its
        // start.
        io.open();
        const long size = long(io.size());
        QByteArray rewritten(qsizetype(size), Qt::Uninitialized);
        io.seek(0, Exiv2::BasicIo::beg);
        const long read = io.read(reinterpret_cast<Exiv2::byte *>(rewritten.data()), size);
        io.close();
        if (read != size) {
            *reason = QStringLiteral("the metadata could not be added to the file");
            return false;
        }
        *encoded = std::move(rewritten);
        return true;
    } catch (const Exiv2::AnyError &error) {
        *reason = QStringLiteral("the metadata could not be added to the file (%1)").arg(QString::fromStdString(error.what()));
        return false;
    }
}

// The key's prefix picks the container. A malformed key makes Exiv2 throw and gives an empty
// string, as a missing one does.
QString PhotoMetadata::value(const QString &key) const
{
    if (!data)
        return QString();
    const std::string name = key.toStdString();
    try {
        if (key.startsWith(QLatin1String("Exif."))) {
            const auto it = data->exif.findKey(Exiv2::ExifKey(name));
            return it == data->exif.end() ? QString() : QString::fromStdString(it->toString());
        }
        if (key.startsWith(QLatin1String("Xmp."))) {
            const auto it = data->xmp.findKey(Exiv2::XmpKey(name));
            return it == data->xmp.end() ? QString() : QString::fromStdString(it->toString());
        }
        if (key.startsWith(QLatin1String("Iptc."))) {
            const auto it = data->iptc.findKey(Exiv2::IptcKey(name));
            return it == data->iptc.end() ? QString() : QString::fromStdString(it->toString());
        }
    } catch (const Exiv2::AnyError &) {
    }
    return QString();
}

#pragma GCC diagnostic pop
