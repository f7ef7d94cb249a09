// What crosses the file boundary: no saved file carries a preview of the picture
// the fill changed, metadata a format refuses in part is kept in the rest, the
// orientation a viewer follows stays what it was, and files that declare more
// pixels than their data can hold are refused before anything is allocated.

#include "enginetestsupport.h"
#include "imagefile.h"
#include "phototestsupport.h"

#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// The format is named because a buffer, unlike a file, has no suffix to take it from. Quality is
// fixed at 90, so every JPEG in these tests is coded alike.
QByteArray jpegOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "jpg", 90);
    return bytes;
}

// Like jpegOf, but for a format chosen by the caller and at that format's default quality; the
// test rows pass names such as "png".
QByteArray encodedAs(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Gives the lowest bytes of value, most significant first, as JPEG and PNG store numbers:
// bigEndian(30000, 2) gives 75 30 in hex, and with 4 bytes 00 00 75 30. Higher bytes that do not
// fit are dropped, so the caller picks a width that holds the value; at most 4, the size of a
// quint32.
QByteArray bigEndian(quint32 value, int bytes)
{
    QByteArray out;
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out += char((value >> shift) & 0xff);
    return out;
}

// A JPEG marker segment: FF, the code, the length, the payload.
QByteArray segment(int code, const QByteArray &payload)
{
    // The length counts its own two bytes but not the marker, hence the 2 added: a payload of 26
    // bytes gets the length 28. Two bytes hold at most 65535, so a payload can have at most 65533
    // bytes.
    return QByteArray("\xff") + char(code) + bigEndian(quint32(payload.size() + 2), 2) + payload;
}

// The first two bytes of a JPEG are its start marker, which has to stay in front; the new segments
// come before all the others.
QByteArray afterStart(const QByteArray &jpeg, const QByteArray &segments)
{
    return jpeg.left(2) + segments + jpeg.mid(2);
}

// Edits a file's metadata with Exiv2, as other programs write it.
template <typename Edit>
QByteArray withMetadata(const QByteArray &encoded, Edit edit)
{
    Exiv2::Image::AutoPtr image =
        Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(encoded.constData()), long(encoded.size()));
    // This comes before the copies are taken: without it they would start empty, and setting them
    // below would replace the file's own EXIF and XMP instead of extending them. IPTC is not
    // handed to edit and stays as read.
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    Exiv2::XmpData xmp = image->xmpData();
    edit(exif, xmp);
    image->setExifData(exif);
    image->setXmpData(xmp);
    return writtenFile(*image);
}

// The signs of every kind of preview a photo's file may carry.
struct Previews
{
    int exiv2Previews = 0;       // the EXIF thumbnail, XMP thumbnails, maker note previews
    bool jfifThumbnail = false;  // an RGB thumbnail after a JFIF header
    bool jfxx = false;           // a JFIF extension thumbnail
    bool mpf = false;            // an index of further images
    bool photoshopThumbnail = false;
    bool xmpThumbnail = false;

    // Looks at the file in two ways: a search of the raw bytes for signatures, which finds a
    // preview wherever it sits, and Exiv2's own list of previews. initTestCase proves that each
    // sign is seen in a file that has them all.
    explicit Previews(const QString &path)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        // Counted from the J, the thumbnail's width and height are bytes 12 and 13, after the
        // signature, version, unit and densities. A JFIF header without a thumbnail has zero in
        // both and does not count. The search goes on past the first header, since a file can have
        // several, and the size check keeps a signature near the end from being read past it.
        for (qsizetype at = bytes.indexOf("JFIF\0"); at >= 0; at = bytes.indexOf(QByteArray("JFIF\0", 5), at + 1))
            jfifThumbnail = jfifThumbnail || (at + 13 < bytes.size() && (bytes[at + 12] || bytes[at + 13]));
        // The lengths are given so that the zero that ends each signature is part of what is
        // searched for.
        jfxx = bytes.contains(QByteArray("JFXX\0", 5));
        mpf = bytes.contains(QByteArray("MPF\0", 4));
        // Two resource ids mark a thumbnail: 04 0c, which the camera file of initTestCase carries,
        // and 04 09.
        photoshopThumbnail = bytes.contains(QByteArray("8BIM\x04\x0c", 6)) || bytes.contains(QByteArray("8BIM\x04\x09", 6));
        xmpThumbnail = bytes.contains("xmpGImg:image");
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.toStdString());
        image->readMetadata();
        exiv2Previews = int(Exiv2::PreviewManager(*image).getPreviewProperties().size());
    }
    // For tests that need only one answer; noPreviewLeaves checks the signs one by one, so that a
    // failure tells which kind of preview was left.
    bool any() const
    {
        return exiv2Previews || jfifThumbnail || jfxx || mpf || photoshopThumbnail || xmpThumbnail;
    }
};

// Walks through all entries instead of looking the key up, because a lookup gives only the first
// match: a file tagged 6 and then 1 must give {6, 1}. Only the main image's tag counts, not one of
// the thumbnail's directory.
std::vector<int> orientationEntries(const QString &path)
{
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.toStdString());
    image->readMetadata();
    std::vector<int> entries;
    for (const Exiv2::Exifdatum &datum : image->exifData()) {
        if (datum.key() == "Exif.Image.Orientation")
            entries.push_back(int(datum.toLong()));
    }
    return entries;
}

// The picture as a viewer that follows the file's orientation shows it.
QImage shownByQt(const QString &path)
{
    QImageReader reader(path);
    // Off by default; without it a picture tagged 6 would come back as stored, 48 x 32, instead of
    // turned, 32 x 48.
    reader.setAutoTransform(true);
    return reader.read();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // An existing file is truncated, so the rows of a test can reuse a name. The file is closed on
    // return, before anyone reads it back.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// The tests share one directory. camera.jpg, written once by initTestCase, is read by every row of
// noPreviewLeaves; the other tests write their own originals and do not depend on each other.
class TestFileBoundary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noPreviewLeaves_data();
    void noPreviewLeaves();
    void xmpTooLargeKeepsTheRest();
    void orientationShowsAsBefore_data();
    void orientationShowsAsBefore();
    void declaredSizeBeyondTheData_data();
    void declaredSizeBeyondTheData();
    void strayBytesKeepTheBlocks();
    void webpMergesKeywords();

private:
    QString path(const QString &name) const { return dir.filePath(name); }
    Photo readAndFill(const QString &name);

    // Removed with everything in it when the test object is destroyed.
    QTemporaryDir dir;
};

// Opens a photo from the test directory and fills a small spot, so that a save has changed pixels
// to write. If reading fails, the reason is logged and the photo returned has a null image, which
// callers check before they go on.
Photo TestFileBoundary::readAndFill(const QString &name)
{
    Photo photo;
    QString reason;
    if (!ImageFile::read(path(name), &photo, &reason))
        qWarning("cannot read %s: %s", qPrintable(name), qPrintable(reason));
    return photo.image.isNull() ? photo : filledPhoto(photo, discMask(photo.image.size(), QPoint(20, 20), 6), 3);
}

// A camera JPEG with every kind of preview: the EXIF thumbnail, an XMP thumbnail,
// a JFIF RGB thumbnail, a JFXX thumbnail, a Photoshop thumbnail and an MPF index.
void TestFileBoundary::initTestCase()
{
    QVERIFY(dir.isValid());
    // The same small JPEG serves as the XMP, JFXX and Photoshop thumbnail.
    const QByteArray thumbnail = jpegOf(gradientPicture(QSize(16, 12), QImage::Format_RGB32));
    QByteArray camera = withPhoneMetadata(jpegOf(gradientPicture(QSize(64, 48), QImage::Format_RGB32)), 1);
    camera = withMetadata(camera, [&](Exiv2::ExifData &, Exiv2::XmpData &xmp) {
        // The array has to exist, still empty, before the fields of its first item can be set; XMP
        // counts items from 1.
        Exiv2::XmpTextValue alternatives;
        alternatives.setXmpArrayType(Exiv2::XmpValue::xaAlt);
        xmp.add(Exiv2::XmpKey("Xmp.xmp.Thumbnails"), &alternatives);
        xmp["Xmp.xmp.Thumbnails[1]/xmpGImg:format"] = "JPEG";
        xmp["Xmp.xmp.Thumbnails[1]/xmpGImg:width"] = "16";
        xmp["Xmp.xmp.Thumbnails[1]/xmpGImg:height"] = "12";
        // XMP is text, so the JPEG goes in as base64.
        xmp["Xmp.xmp.Thumbnails[1]/xmpGImg:image"] = thumbnail.toBase64().toStdString();
    });
    // A header of 14 bytes that ends in the thumbnail's width and height, 2 and 2, then 2 x 2
    // pixels of 3 bytes each: the 12 bytes of 7f.
    const QByteArray jfif = QByteArray("JFIF\0\x01\x02\0\0\x01\0\x01\x02\x02", 14) + QByteArray(12, '\x7f');
    const QByteArray jfxx = QByteArray("JFXX\0\x10", 6) + thumbnail;
    // Only the signature and a TIFF header, with no index after it: the signature is what Previews
    // looks for.
    const QByteArray mpf = QByteArray("MPF\0II*\0\x08\0\0\0", 12);
    // The size field covers the 28 bytes of header and the JPEG, but not the padding that makes
    // the data even: a thumbnail of 631 bytes gives the size 659 and one byte of padding.
    const QByteArray resource = QByteArray("8BIM\x04\x0c\0\0", 8) + bigEndian(quint32(28 + thumbnail.size()), 4)
        + QByteArray(28, '\0') + thumbnail + QByteArray(thumbnail.size() % 2, '\0');
    // Put in after the last edit through Exiv2, so the segments stand in the file exactly as
    // assembled here.
    camera = afterStart(camera, segment(0xe0, jfif) + segment(0xe0, jfxx) + segment(0xe2, mpf)
                                    + segment(0xed, QByteArray("Photoshop 3.0\0", 14) + resource));
    QVERIFY(writeFile(path(QStringLiteral("camera.jpg")), camera));

    // Without this check, a sign that Previews cannot recognise would let noPreviewLeaves pass for
    // the wrong reason.
    const Previews original(path(QStringLiteral("camera.jpg")));
    // At least two, the EXIF and the XMP thumbnail.
    QVERIFY2(original.exiv2Previews >= 2, qPrintable(QString::number(original.exiv2Previews)));
    QVERIFY(original.jfifThumbnail && original.jfxx && original.mpf && original.photoshopThumbnail
            && original.xmpThumbnail);
}

void TestFileBoundary::noPreviewLeaves_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("reencode");
    QTest::newRow("JPEG from the original's blocks") << "jpg" << false;
    QTest::newRow("JPEG encoded whole") << "jpg" << true;
    QTest::newRow("PNG") << "png" << false;
    QTest::newRow("TIFF") << "tif" << false;
    QTest::newRow("WebP") << "webp" << false;
}

void TestFileBoundary::noPreviewLeaves()
{
    QFETCH(QString, suffix);
    QFETCH(bool, reencode);
    const Photo result = readAndFill(QStringLiteral("camera.jpg"));
    QVERIFY(!result.image.isNull());
    const QString saved = path(QStringLiteral("camera-saved.") + suffix);
    ImageFile::WriteOptions options;
    options.reencode = reencode;
    ImageFile::WriteReport report;
    QString reason;
    QVERIFY2(ImageFile::write(result, saved, options, &reason, &report), qPrintable(reason));
    // With nothing reported as left out, the missing previews cannot be explained by metadata that
    // was dropped as a whole.
    QVERIFY2(report.metadataLeftOut.isEmpty(), qPrintable(report.metadataLeftOut));
    // Makes sure the row took the path it is named for: MCUs are counted only for a JPEG saved
    // from the original's blocks, not for one encoded whole or for another format.
    QCOMPARE(report.jpegMcus > 0, suffix == QLatin1String("jpg") && !reencode);

    const Previews left(saved);
    QCOMPARE(left.exiv2Previews, 0);
    QVERIFY(!left.jfifThumbnail);
    QVERIFY(!left.jfxx);
    QVERIFY(!left.mpf);
    QVERIFY(!left.photoshopThumbnail);
    QVERIFY(!left.xmpThumbnail);
    // The rest of the metadata must survive the removal of the previews: one tag from the EXIF and
    // one from the XMP stand for it.
    const SavedTags tags(saved);
    QCOMPARE(tags.values.value(QStringLiteral("Exif.Image.Make")), QStringLiteral("Fjordphone"));
    QCOMPARE(tags.values.value(QStringLiteral("Xmp.xmp.Rating")), QStringLiteral("4"));
}

// JPEG holds at most 64 KB of XMP in one segment; a packet that Exiv2 writes
// larger than it read is left out, and the EXIF still goes in, without its
// thumbnail.
void TestFileBoundary::xmpTooLargeKeepsTheRest()
{
    // The 3500 keywords take 18 bytes each, 63000 in all, which leaves room for the wrapping
    // within one segment as long as the packet is written this tightly.
    const QByteArray packet = "<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
                              "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                              "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                              "rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:subject><rdf:Bag>"
        + QByteArray("<rdf:li>k</rdf:li>").repeated(3500)
        + "</rdf:Bag></dc:subject></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
    const QByteArray xmpSegment = segment(0xe1, QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + packet);
    // The largest segment has 65537 bytes, the marker's 2 and a length of 65535; below that, the
    // length field has not overflowed.
    QVERIFY(xmpSegment.size() < 65537);
    const QByteArray withExif = withPhoneMetadata(jpegOf(gradientPicture(QSize(64, 48), QImage::Format_RGB32)), 1);
    // After the EXIF segment, where cameras put the XMP.
    const qsizetype exifEnd = 4 + ((uchar(withExif[4]) << 8) | uchar(withExif[5]));
    // The split point is 4 plus the length in bytes 4 and 5, the end of the first segment. If the
    // EXIF is not that first segment, the second condition still lets the test go on, and the XMP
    // goes in at a segment boundary all the same.
    QVERIFY(withExif.mid(6, 4) == "Exif" || withExif.indexOf("Exif") > 0);
    QVERIFY(writeFile(path(QStringLiteral("bigxmp.jpg")), withExif.left(exifEnd) + xmpSegment + withExif.mid(exifEnd)));

    for (const bool reencode : {false, true}) {
        const Photo result = readAndFill(QStringLiteral("bigxmp.jpg"));
        // The keywords were read, so it is the save that leaves them out.
        QVERIFY(!result.metadata.value(QStringLiteral("Xmp.dc.subject")).isEmpty());
        const QString saved = path(QStringLiteral("bigxmp-saved.jpg"));
        ImageFile::WriteOptions options;
        options.reencode = reencode;
        ImageFile::WriteReport report;
        QString reason;
        QVERIFY2(ImageFile::write(result, saved, options, &reason, &report), qPrintable(reason));
        // Only the start is compared; what follows in the brackets is free to vary.
        QVERIFY2(report.metadataLeftOut.startsWith(QLatin1String("the XMP could not be added to the file (")),
                 qPrintable(report.metadataLeftOut));
        const SavedTags tags(saved);
        QCOMPARE(tags.values.value(QStringLiteral("Exif.Image.Make")), QStringLiteral("Fjordphone"));
        QCOMPARE(tags.values.value(QStringLiteral("Iptc.Application2.Keywords")), QStringLiteral("fjord"));
        QVERIFY(!tags.hasThumbnail);
        QVERIFY(!Previews(saved).any());
    }
}

void TestFileBoundary::orientationShowsAsBefore_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<std::vector<int>>("entries"); // the original's orientation tags, in file order
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("reencode");
    QTest::addColumn<std::vector<int>>("saved");
    QTest::newRow("JPEG 1 then 6, encoded whole") << "jpg" << std::vector<int>{1, 6} << "jpg" << true
                                                  << std::vector<int>{1};
    // Qt shows this original turned, 32 x 48. The saved file is tagged 1, so its pixels must be
    // stored turned for the sizes compared at the end of the test to agree.
    QTest::newRow("JPEG 6 then 1, encoded whole") << "jpg" << std::vector<int>{6, 1} << "jpg" << true
                                                  << std::vector<int>{1};
    // Blocks kept from the original are still stored unturned, so the 6 that the viewer followed
    // has to stay, and the second tag goes.
    QTest::newRow("JPEG 6 then 1, from its blocks") << "jpg" << std::vector<int>{6, 1} << "jpg" << false
                                                    << std::vector<int>{6};
    QTest::newRow("JPEG 1 then 6 as PNG") << "jpg" << std::vector<int>{1, 6} << "png" << false
                                          << std::vector<int>{1};
    QTest::newRow("PNG 6 as PNG") << "png" << std::vector<int>{6} << "png" << false << std::vector<int>{6};
    QTest::newRow("PNG 6 as JPEG") << "png" << std::vector<int>{6} << "jpg" << false << std::vector<int>{6};
}

// Rule: a viewer shows the saved photo as it showed the original. Qt follows the
// first of two orientation tags in a JPEG, and none in a PNG.
void TestFileBoundary::orientationShowsAsBefore()
{
    QFETCH(QString, format);
    QFETCH(std::vector<int>, entries);
    QFETCH(QString, suffix);
    QFETCH(bool, reencode);
    QFETCH(std::vector<int>, saved);
    // Not square, so that a quarter turn shows in the size alone.
    const QImage stored = gradientPicture(QSize(48, 32), QImage::Format_RGB32);
    const QByteArray tagged = withMetadata(encodedAs(stored, qPrintable(format)), [&](Exiv2::ExifData &exif, Exiv2::XmpData &) {
        exif["Exif.Image.Make"] = "Fjordphone";
        for (const int entry : entries) {
            Exiv2::UShortValue value;
            value.value_.push_back(std::uint16_t(entry));
            // add appends even if the key is there already, whereas assigning through exif[...]
            // would overwrite it; this is how a file gets two orientation tags.
            exif.add(Exiv2::ExifKey("Exif.Image.Orientation"), &value);
        }
    });
    const QString original = path(QStringLiteral("oriented.") + format);
    QVERIFY(writeFile(original, tagged));
    // Checks that both tags, in their order, got into the file before anything is concluded from
    // the save.
    QCOMPARE(orientationEntries(original), entries);

    const Photo result = readAndFill(QFileInfo(original).fileName());
    QVERIFY(!result.image.isNull());
    const QString out = path(QStringLiteral("oriented-saved.") + suffix);
    ImageFile::WriteOptions options;
    options.reencode = reencode;
    QString reason;
    QVERIFY2(ImageFile::write(result, out, options, &reason), qPrintable(reason));
    QCOMPARE(orientationEntries(out), saved);
    // Across formats Qt's view is no measure: it ignores the tag in the PNG but follows it in the
    // JPEG, so "PNG 6 as JPEG" would compare 48 x 32 with 32 x 48.
    if (format == suffix)
        QCOMPARE(shownByQt(out).size(), shownByQt(original).size());
}

void TestFileBoundary::declaredSizeBeyondTheData_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // A small JPEG whose frame header declares 30000 x 30000 pixels.
    QByteArray jpeg = jpegOf(gradientPicture(QSize(16, 16), QImage::Format_RGB32));
    // Marker of a baseline frame header. Its 2 bytes, the length's 2 and the sample precision's 1
    // come before the height and width, hence the offset 5 and the 4 bytes replaced.
    const qsizetype frame = jpeg.indexOf("\xff\xc0");
    QVERIFY(frame > 0);
    jpeg.replace(frame + 5, 4, bigEndian(30000, 2) + bigEndian(30000, 2));
    QTest::newRow("JPEG") << jpeg;
    // A small PNG whose header declares the same, with its checksum mended.
    QByteArray png = encodedAs(gradientPicture(QSize(16, 16), QImage::Format_RGB32), "png");
    // The signature takes 8 bytes, the header chunk's length and type 4 each, so width and height
    // start at 16.
    png.replace(16, 8, bigEndian(30000, 4) + bigEndian(30000, 4));
    // A chunk's checksum covers its type and data, here 4 + 13 = 17 bytes from offset 12, and
    // follows them at 29. Left stale, it could get the file refused for the checksum instead of
    // the size.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(png.constData() + 12), 17);
    png.replace(29, 4, bigEndian(quint32(crc), 4));
    QTest::newRow("PNG") << png;
}

// A few hundred bytes cannot hold 900 million pixels: refused as damaged before
// gigabytes are allocated and decoded into grey.
void TestFileBoundary::declaredSizeBeyondTheData()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(bytes.size() < 2000);
    const QString bomb = path(QStringLiteral("bomb"));
    QVERIFY(writeFile(bomb, bytes));
    // The header is intact and declares the size meant, so the refusal below is about that size.
    QCOMPARE(QImageReader(bomb).size(), QSize(30000, 30000));
    QImage image;
    QString reason;
    QVERIFY(!ImageFile::read(bomb, &image, &reason));
    // Both the kind of refusal and the declared size must be named; a read that failed for another
    // reason does not pass.
    QVERIFY2(reason.startsWith(QLatin1String("the file is damaged (")) && reason.contains(QLatin1String("30000x30000")),
             qPrintable(reason));
}

// Stray bytes between segments leave every coefficient as coded: the photo opens,
// and a save keeps its blocks as for any other JPEG.
void TestFileBoundary::strayBytesKeepTheBlocks()
{
    const QByteArray jpeg = jpegOf(gradientPicture(QSize(64, 48), QImage::Format_RGB32));
    // The first quantization table's marker, a boundary between segments. The stray bytes are not
    // FF, so they cannot be taken for the start of a marker.
    const qsizetype tables = jpeg.indexOf("\xff\xdb");
    QVERIFY(tables > 0);
    QVERIFY(writeFile(path(QStringLiteral("stray.jpg")), jpeg.left(tables) + QByteArray(3, '\x11') + jpeg.mid(tables)));
    const Photo result = readAndFill(QStringLiteral("stray.jpg"));
    QVERIFY(!result.image.isNull());
    ImageFile::WriteReport report;
    QString reason;
    QVERIFY2(ImageFile::write(result, path(QStringLiteral("stray-saved.jpg")), ImageFile::WriteOptions(), &reason,
                              &report),
             qPrintable(reason));
    QVERIFY2(report.jpegReencodedBecause.isEmpty(), qPrintable(report.jpegReencodedBecause));
    // Some blocks were coded anew, those the fill touched, but not all of them.
    QVERIFY(report.jpegMcusReencoded > 0 && report.jpegMcusReencoded < report.jpegMcus);
}

// WebP carries IPTC as XMP: its keywords join the XMP's own instead of replacing them.
void TestFileBoundary::webpMergesKeywords()
{
    const QByteArray phone = withPhoneMetadata(jpegOf(gradientPicture(QSize(64, 48), QImage::Format_RGB32)), 1);
    QVERIFY(writeFile(path(QStringLiteral("keywords.jpg")), withMetadata(phone, [](Exiv2::ExifData &, Exiv2::XmpData &xmp) {
        Exiv2::Value::AutoPtr bag = Exiv2::Value::create(Exiv2::xmpBag);
        // Each read adds one item to the bag instead of replacing the one before.
        bag->read("aurora");
        bag->read("fjord");
        xmp.add(Exiv2::XmpKey("Xmp.dc.subject"), bag.get());
    })));
    const Photo result = readAndFill(QStringLiteral("keywords.jpg"));
    const QString saved = path(QStringLiteral("keywords.webp"));
    QString reason;
    QVERIFY2(ImageFile::write(result, saved, ImageFile::WriteOptions(), &reason), qPrintable(reason));
    // The phone's IPTC has the keyword "fjord" too: it must appear once, after "aurora", which
    // would be missing if the IPTC had replaced the XMP's list.
    QCOMPARE(SavedTags(saved).values.value(QStringLiteral("Xmp.dc.subject")), QStringLiteral("aurora, fjord"));
}

#pragma GCC diagnostic pop

QTEST_GUILESS_MAIN(TestFileBoundary)
#include "tst_fileboundary.moc"
