#include "photometadata.h"

#include <QFile>
#include <QMutex>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <new>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

// Exiv2 0.27's headers still use std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

struct PhotoMetadata::Data
{
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    Exiv2::IptcData iptc;
};

namespace {

// Exiv2's XMP toolkit keeps global state; the batch tool reads and writes files
// on several threads at once.
QMutex xmpLock;

void lockXmp(void *, bool lock)
{
    if (lock)
        xmpLock.lock();
    else
        xmpLock.unlock();
}

void initialiseOnce()
{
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

bool startsWith(const std::string &text, const char *prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// A smaller copy of the picture, or where one is stored: the EXIF thumbnail,
// further images of a TIFF, and the previews that camera maker notes carry. A
// saved photo must not keep one, since it would still show what the fill removed.
bool isPreview(const Exiv2::Exifdatum &datum)
{
    const std::string group = datum.groupName();
    const std::string tag = datum.tagName();
    if (group == "Thumbnail" || startsWith(group, "SubImage") || startsWith(group, "SubThumb")
        || (startsWith(group, "Image") && group.size() > 5 && std::isdigit(static_cast<unsigned char>(group[5]))))
        return true;
    for (const std::string &name : {group, tag}) {
        if (name.find("Preview") != std::string::npos || name.find("Thumbnail") != std::string::npos)
            return true;
    }
    return false;
}

// XMP's thumbnails: xmp:Thumbnails holds JPEGs of the picture in base64.
void erasePreviews(Exiv2::XmpData &xmp)
{
    for (auto it = xmp.begin(); it != xmp.end();) {
        if (startsWith(it->key(), "Xmp.xmp.Thumbnails"))
            it = xmp.erase(it);
        else
            ++it;
    }
}

// What the file carries, in linear time however many entries it has: a tag that
// appears twice keeps its first value, which is the one image readers follow.
std::shared_ptr<const PhotoMetadata::Data> readFrom(Exiv2::Image::AutoPtr image)
{
    image->readMetadata();
    auto data = std::make_shared<PhotoMetadata::Data>();
    std::unordered_set<std::string> seen;
    for (const Exiv2::Exifdatum &datum : image->exifData()) {
        if (!isPixelStorageTag(datum) && !isPreview(datum) && seen.insert(datum.key()).second)
            data->exif.add(datum);
    }
    data->xmp = image->xmpData();
    erasePreviews(data->xmp);
    data->iptc = image->iptcData();
    if (data->exif.empty() && data->xmp.empty() && data->iptc.empty())
        return nullptr;
    return data;
}

// The XMP's keywords with those of the IPTC added that it lacks, for formats that
// carry IPTC as XMP: Exiv2's conversion would replace the keywords instead.
void addIptcAsXmp(const Exiv2::IptcData &iptc, Exiv2::XmpData &xmp)
{
    std::vector<std::string> keywords;
    for (const Exiv2::Xmpdatum &datum : xmp) {
        if (datum.key() == "Xmp.dc.subject") {
            for (long i = 0; i < datum.count(); ++i)
                keywords.push_back(datum.toString(i));
        }
    }
    Exiv2::copyIptcToXmp(iptc, xmp);
    if (keywords.empty())
        return;
    auto subject = xmp.findKey(Exiv2::XmpKey("Xmp.dc.subject"));
    if (subject != xmp.end()) {
        for (long i = 0; i < subject->count(); ++i) {
            const std::string keyword = subject->toString(i);
            if (std::find(keywords.begin(), keywords.end(), keyword) == keywords.end())
                keywords.push_back(keyword);
        }
        xmp.erase(subject);
    }
    Exiv2::Value::AutoPtr merged = Exiv2::Value::create(Exiv2::xmpBag);
    for (const std::string &keyword : keywords)
        merged->read(keyword);
    xmp.add(Exiv2::XmpKey("Xmp.dc.subject"), merged.get());
}

// Which parts of the metadata go into a file.
struct Parts
{
    bool exif;
    bool xmp;
    bool iptc;
};

// The photo's EXIF over what the encoder wrote itself (a TIFF's structure above
// all), in linear time: the encoder's entries that the photo has too are
// replaced, the rest kept.
Exiv2::ExifData mergedExif(const Exiv2::ExifData &encoder, const Exiv2::ExifData &photo)
{
    std::unordered_set<std::string> photoKeys;
    for (const Exiv2::Exifdatum &datum : photo)
        photoKeys.insert(datum.key());
    Exiv2::ExifData exif;
    for (const Exiv2::Exifdatum &datum : encoder) {
        if (!photoKeys.count(datum.key()))
            exif.add(datum);
    }
    for (const Exiv2::Exifdatum &datum : photo)
        exif.add(datum);
    return exif;
}

// The metadata as a saved file gets it: over base, what the encoder wrote itself;
// without previews; the orientation tag and pixel dimensions as orientation says.
struct Prepared
{
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
};

Prepared prepared(const PhotoMetadata::Data &data, const Exiv2::ExifData &base, const QSize &pixelSize,
                  PhotoMetadata::OrientationTag orientation, Parts parts)
{
    Prepared out{mergedExif(base, parts.exif ? data.exif : Exiv2::ExifData()),
                 parts.xmp ? data.xmp : Exiv2::XmpData()};
    Exiv2::ExifThumb(out.exif).erase();
    for (auto it = out.exif.begin(); it != out.exif.end();)
        it = isPreview(*it) ? out.exif.erase(it) : std::next(it);
    erasePreviews(out.xmp);
    if (orientation == PhotoMetadata::OrientationTag::Normal) {
        if (out.exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation")) != out.exif.end())
            out.exif["Exif.Image.Orientation"] = std::uint16_t(1);
        if (out.xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation")) != out.xmp.end())
            out.xmp["Xmp.tiff.Orientation"] = "1";
        const std::pair<const char *, int> dimensions[] = {{"Exif.Photo.PixelXDimension", pixelSize.width()},
                                                           {"Exif.Photo.PixelYDimension", pixelSize.height()}};
        for (const auto &[key, extent] : dimensions) {
            if (out.exif.findKey(Exiv2::ExifKey(key)) != out.exif.end())
                out.exif[key] = std::uint32_t(extent);
        }
    }
    return out;
}

QByteArray embedded(const PhotoMetadata::Data &data, const QByteArray &encoded, const QSize &pixelSize,
                    PhotoMetadata::OrientationTag orientation, Parts parts)
{
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(
        reinterpret_cast<const Exiv2::byte *>(encoded.constData()), long(encoded.size()));
    image->readMetadata();
    auto [exif, xmp] = prepared(data, image->exifData(), pixelSize, orientation, parts);
    const bool takesIptc = image->supportsMetadata(Exiv2::mdIptc);
    // WebP has no place for IPTC; its standard XMP form carries the same.
    if (parts.iptc && parts.xmp && !takesIptc)
        addIptcAsXmp(data.iptc, xmp);
    image->setExifData(exif);
    image->setXmpData(xmp);
    if (takesIptc)
        image->setIptcData(parts.iptc ? data.iptc : Exiv2::IptcData());
    image->writeMetadata();
    Exiv2::BasicIo &io = image->io();
    io.open();
    const long size = long(io.size());
    QByteArray rewritten(qsizetype(size), Qt::Uninitialized);
    io.seek(0, Exiv2::BasicIo::beg);
    const long read = io.read(reinterpret_cast<Exiv2::byte *>(rewritten.data()), size);
    io.close();
    if (read != size)
        throw std::runtime_error("the file could not be read back after the metadata was added");
    return rewritten;
}

QString describe(const std::exception &error)
{
    if (dynamic_cast<const std::bad_alloc *>(&error))
        return QStringLiteral("not enough memory");
    return QString::fromStdString(error.what());
}

} // namespace

PhotoMetadata PhotoMetadata::fromFile(const QString &path)
{
    initialiseOnce();
    PhotoMetadata metadata;
    try {
        metadata.data = readFrom(Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString()));
    } catch (const std::exception &) {
        // Metadata that cannot be read is left out; the pixels still open.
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
    } catch (const std::exception &) {
    }
    return metadata;
}

bool PhotoMetadata::canCarry(const QByteArray &format)
{
    static const QByteArray formats[] = {"jpg", "jpeg", "png", "tif", "tiff", "webp", "heic", "heif", "avif"};
    return std::find(std::begin(formats), std::end(formats), format.toLower()) != std::end(formats);
}

QString PhotoMetadata::embedInto(QByteArray *encoded, const QSize &pixelSize, OrientationTag orientation) const
{
    if (!data)
        return QString();
    initialiseOnce();
    // A file format may refuse one part (JPEG takes at most 64 KB of XMP in one
    // segment); the others still go in, and what was left out is named.
    static const Parts attempts[] = {{true, true, true}, {true, false, true}, {true, false, false}, {false, false, false}};
    QString firstFailure;
    for (const Parts &parts : attempts) {
        QStringList leftOut;
        if (!parts.exif && !data->exif.empty())
            leftOut << QStringLiteral("EXIF");
        if (!parts.xmp && !data->xmp.empty())
            leftOut << QStringLiteral("XMP");
        if (!parts.iptc && !data->iptc.empty())
            leftOut << QStringLiteral("IPTC");
        if (!firstFailure.isEmpty() && leftOut.isEmpty())
            continue; // the same as an attempt that failed
        try {
            *encoded = embedded(*data, *encoded, pixelSize, orientation, parts);
            if (leftOut.isEmpty())
                return QString();
            return QStringLiteral("the %1 could not be added to the file (%2)")
                .arg(leftOut.join(QStringLiteral(" and ")), firstFailure);
        } catch (const std::exception &error) {
            if (firstFailure.isEmpty())
                firstFailure = describe(error);
        }
    }
    return QStringLiteral("the metadata could not be added to the file (%1)").arg(firstFailure);
}

PhotoMetadata PhotoMetadata::fromBlocks(const QByteArray &exif, const QByteArray &xmp)
{
    // An EXIF block is a TIFF structure without pixels: read as a file, it loses
    // the tags that would describe a TIFF's own pixels, as every other read does.
    PhotoMetadata metadata = exif.isEmpty() ? PhotoMetadata() : fromBytes(exif);
    if (xmp.isEmpty())
        return metadata;
    initialiseOnce();
    try {
        auto data = metadata.data ? std::make_shared<Data>(*metadata.data) : std::make_shared<Data>();
        Exiv2::XmpData packet;
        if (Exiv2::XmpParser::decode(packet, std::string(xmp.constData(), std::size_t(xmp.size()))) == 0) {
            data->xmp = packet;
            erasePreviews(data->xmp);
        }
        if (!data->exif.empty() || !data->xmp.empty() || !data->iptc.empty())
            metadata.data = std::move(data);
    } catch (const std::exception &) {
    }
    return metadata;
}

QString PhotoMetadata::toBlocks(const QSize &pixelSize, QByteArray *exifBlock, QByteArray *xmpBlock) const
{
    exifBlock->clear();
    xmpBlock->clear();
    if (!data)
        return QString();
    initialiseOnce();
    try {
        auto [exif, xmp] = prepared(*data, Exiv2::ExifData(), pixelSize, OrientationTag::Normal, {true, true, true});
        addIptcAsXmp(data->iptc, xmp);
        if (!exif.empty()) {
            Exiv2::Blob blob;
            Exiv2::ExifParser::encode(blob, Exiv2::bigEndian, exif);
            *exifBlock = QByteArray(reinterpret_cast<const char *>(blob.data()), qsizetype(blob.size()));
        }
        if (!xmp.empty()) {
            std::string packet;
            if (Exiv2::XmpParser::encode(packet, xmp) != 0)
                return QStringLiteral("the XMP could not be encoded");
            *xmpBlock = QByteArray::fromStdString(packet);
        }
        return QString();
    } catch (const std::exception &error) {
        exifBlock->clear();
        xmpBlock->clear();
        return QStringLiteral("the metadata could not be encoded (%1)").arg(describe(error));
    }
}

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
    } catch (const std::exception &) {
    }
    return QString();
}

#pragma GCC diagnostic pop
