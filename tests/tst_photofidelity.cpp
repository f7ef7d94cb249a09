// What a photo carries survives a fill and a save: metadata tag by tag, the
// colour profile, bit depth and straight alpha pixel by pixel outside the mask,
// full-depth values inside it, and lossless files stay compressed.

#include "enginetestsupport.h"
#include "imagefile.h"
#include "phototestsupport.h"

#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtTest>

#include <tiffio.h>

namespace {

// An 8-bit RGBA TIFF with straight alpha, written with libtiff as other programs
// write it, so that the test does not rely on the writer it checks.
bool writeStraightAlphaTiff(const QString &path, const QImage &argb)
{
    TIFF *tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tiff)
        return false;
    // TIFFSetField takes variable arguments and cannot convert them, so the sizes are cast to the
    // 32-bit type it reads for these tags.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(argb.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(argb.height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Four samples less the three of RGB leave one extra, declared as alpha that has not been
    // multiplied into the colour.
    const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    // RGBA8888 keeps the bytes in the order R, G, B, A on every platform, which is the contiguous
    // layout declared above.
    const QImage rgba = argb.convertToFormat(QImage::Format_RGBA8888);
    bool ok = true;
    // Stops at the first row that fails, and the file is still closed below. The cast is needed
    // because libtiff takes a non-const buffer.
    for (int y = 0; y < rgba.height() && ok; ++y)
        ok = TIFFWriteScanline(tiff, const_cast<uchar *>(rgba.constScanLine(y)), std::uint32_t(y), 0) >= 0;
    TIFFClose(tiff);
    return ok;
}

// Gives the kind of the file's single extra sample, or 0xffff when the file does not open, has no
// such tag or has more than one extra sample. No kind defined by TIFF has that value, so a
// comparison with a real kind then fails.
std::uint16_t tiffExtraSample(const QString &path)
{
    TIFF *tiff = TIFFOpen(path.toLocal8Bit().constData(), "r");
    std::uint16_t count = 0;
    std::uint16_t *values = nullptr;
    std::uint16_t kind = 0xffff;
    // The array belongs to libtiff and goes away with TIFFClose, so the value is copied out first.
    if (tiff && TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &values) && count == 1)
        kind = values[0];
    if (tiff)
        TIFFClose(tiff);
    return kind;
}

// The pixel's stored bytes, whatever the format.
QByteArray storedPixel(const QImage &image, int x, int y)
{
    // Below 8 bits several pixels share a byte, so the pixel's index stands in for its bytes.
    if (image.depth() < 8)
        return QByteArray(1, char(image.pixelIndex(x, y)));
    const int bytes = image.depth() / 8;
    // A 64-bit pixel at x = 3 is the 8 bytes from offset 24 of its row.
    return QByteArray(reinterpret_cast<const char *>(image.constScanLine(y)) + x * bytes, bytes);
}


} // namespace

// Each test writes a fixture, reads it with ImageFile and, in most cases, fills a disc, saves and
// reads the result again. Where it can, a test checks against something other than ImageFile:
// libtiff for the alpha kind, Qt's own reader for the turning, zlib for the size. The tests share
// one temporary directory, and rows reuse file names, so a test has to write its fixture before it
// reads it.
class TestPhotoFidelity : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls a slot ending in _data first and then runs the slot of the same name once for
    // each row it added.
    void pixelsKeepTheirDepthAndAlpha_data();
    void pixelsKeepTheirDepthAndAlpha();
    void phonePhotoKeepsItsMetadata_data();
    void phonePhotoKeepsItsMetadata();
    void uprightAsQtTurnsIt_data();
    void uprightAsQtTurnsIt();
    void formatsWithoutMetadataSaySo();
    void straightAlphaTiffKeepsTheLimit();
    void losslessFilesAreCompressed_data();
    void losslessFilesAreCompressed();

private:
    QString path(const QString &name) const { return dir.filePath(name); }
    QTemporaryDir dir;
    // Set once in initTestCase and compared byte for byte with the profile found in saved phone
    // photos.
    QByteArray adobeProfile;
};

void TestPhotoFidelity::initTestCase()
{
    QVERIFY(dir.isValid());
    ImageFile::allowLargeImages();
    adobeProfile = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    // An empty reference would equal the empty profile of a file that lost its own, and the later
    // comparison would pass for nothing.
    QVERIFY(!adobeProfile.isEmpty());
}

// The last two columns steer the checks: translucent rows must have colour under zero alpha, and
// sixteenBit rows must show values in the filled area that 8 bits cannot hold.
void TestPhotoFidelity::pixelsKeepTheirDepthAndAlpha_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("translucent");
    QTest::addColumn<bool>("sixteenBit");
    QTest::newRow("16-bit RGBA PNG") << int(QImage::Format_RGBA64) << "png" << true << true;
    QTest::newRow("16-bit RGB PNG") << int(QImage::Format_RGBX64) << "png" << false << true;
    QTest::newRow("16-bit grey PNG") << int(QImage::Format_Grayscale16) << "png" << false << true;
    QTest::newRow("16-bit RGB TIFF") << int(QImage::Format_RGBX64) << "tif" << false << true;
    QTest::newRow("16-bit RGBA TIFF") << int(QImage::Format_RGBA64) << "tif" << true << true;
    QTest::newRow("RGBA PNG") << int(QImage::Format_ARGB32) << "png" << true << false;
    QTest::newRow("RGBA TIFF, straight alpha") << int(QImage::Format_ARGB32) << "tif" << true << false;
    QTest::newRow("grey PNG") << int(QImage::Format_Grayscale8) << "png" << false << false;
    QTest::newRow("palette PNG") << int(QImage::Format_Indexed8) << "png" << false << false;
    QTest::newRow("RGB TIFF") << int(QImage::Format_RGB32) << "tif" << false << false;
}

void TestPhotoFidelity::pixelsKeepTheirDepthAndAlpha()
{
    QFETCH(int, format);
    QFETCH(QString, suffix);
    QFETCH(bool, translucent);
    QFETCH(bool, sixteenBit);
    const QImage picture = gradientPicture(QSize(64, 48), QImage::Format(format), translucent);
    const QString fixture = path(QStringLiteral("fixture.") + suffix);
    // Only the 8-bit translucent TIFF comes from the libtiff helper; the 16-bit one is written by
    // Qt like the other rows.
    if (suffix == QLatin1String("tif") && format == QImage::Format_ARGB32)
        QVERIFY(writeStraightAlphaTiff(fixture, picture));
    else
        QVERIFY(QImageWriter(fixture).write(picture));

    Photo photo;
    QString reason;
    QVERIFY2(ImageFile::read(fixture, &photo, &reason), qPrintable(reason));
    // Depth is compared rather than format, so the reader may pick another format as long as it
    // keeps the bits per pixel.
    QCOMPARE(photo.image.depth(), picture.depth());
    if (translucent) { // the colour under full transparency is still there
        // Premultiplying would lose this colour for good: a red of 200 at alpha 0 becomes 200 * 0
        // / 255 = 0, and nothing can bring it back.
        QCOMPARE(qAlpha(photo.image.pixel(0, 20)), 0);
        QVERIFY(qRed(photo.image.pixel(0, 20)) != 0 || qGreen(photo.image.pixel(0, 20)) != 0);
    }
    const QImage mask = discMask(photo.image.size(), QPoint(34, 24), 9);
    const Photo result = filledPhoto(photo, mask, 11);
    const QString saved = path(QStringLiteral("saved.") + suffix);
    QVERIFY2(ImageFile::write(result, saved, ImageFile::WriteOptions(), &reason), qPrintable(reason));
    Photo back;
    QVERIFY2(ImageFile::read(saved, &back, &reason), qPrintable(reason));

    QCOMPARE(back.image.size(), photo.image.size());
    QCOMPARE(back.image.depth(), photo.image.depth());
    // Set once any filled pixel has a channel that is not a widened 8-bit value. Widening
    // multiplies by 257, so 127 becomes 32639 with remainder 0, while 32700 leaves 61 and can only
    // come from 16-bit data.
    bool fullDepth = false;
    for (int y = 0; y < back.image.height(); ++y) {
        for (int x = 0; x < back.image.width(); ++x) {
            const QString where = QStringLiteral("(%1, %2)").arg(x).arg(y);
            if (!mask.pixel(x, y)) {
                // With equal formats the stored bytes must match, including the low bytes of
                // 16-bit channels. Otherwise pixel() compares the colours at 8 bits per channel,
                // since the byte layouts differ.
                if (back.image.format() == photo.image.format())
                    QVERIFY2(storedPixel(back.image, x, y) == storedPixel(photo.image, x, y), qPrintable(where));
                else
                    QVERIFY2(back.image.pixel(x, y) == photo.image.pixel(x, y), qPrintable(where));
                continue;
            }
            // Inside the mask the reference is the fill's result, not the photo, so this checks
            // the save alone.
            QCOMPARE(back.image.pixelColor(x, y), result.image.pixelColor(x, y));
            const QRgba64 c = back.image.pixelColor(x, y).rgba64();
            fullDepth |= c.red() % 257 || c.green() % 257 || c.blue() % 257;
        }
    }
    // Works both ways: a 16-bit row fails if its fill was rounded to 8 bits, and an 8-bit row
    // fails if wider values turn up.
    QCOMPARE(fullDepth, sixteenBit);
    // Equal pixels do not show how the file labels its alpha, so the tag is read back with
    // libtiff. A file without the tag gives 0xffff and fails.
    if (suffix == QLatin1String("tif") && translucent && !sixteenBit)
        QCOMPARE(tiffExtraSample(saved), std::uint16_t(EXTRASAMPLE_UNASSALPHA));
}

void TestPhotoFidelity::phonePhotoKeepsItsMetadata_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("profileInFile"); // WebP keeps it too, but as Qt writes it
    for (const char *suffix : {"jpg", "png", "tif"})
        QTest::newRow(suffix) << QString::fromLatin1(suffix) << true;
    QTest::newRow("webp") << QStringLiteral("webp") << false;
}

// A phone photo: stored sideways with orientation 6, with EXIF, XMP, IPTC, a
// thumbnail and an Adobe RGB profile.
void TestPhotoFidelity::phonePhotoKeepsItsMetadata()
{
    QFETCH(QString, suffix);
    QFETCH(bool, profileInFile);
    // The sides differ, so a turn shows in the size: 64 by 40 as stored, 40 by 64 upright.
    QImage stored = gradientPicture(QSize(64, 40), QImage::Format_RGB32);
    stored.setColorSpace(QColorSpace::AdobeRgb);
    const QString fixture = path(QStringLiteral("phone.jpg"));
    QVERIFY(writePhoneJpeg(fixture, stored, 6));

    Photo photo;
    QString reason;
    QVERIFY2(ImageFile::read(fixture, &photo, &reason), qPrintable(reason));
    QCOMPARE(photo.image.size(), QSize(40, 64)); // upright
    QCOMPARE(photo.image.colorSpace(), QColorSpace(QColorSpace::AdobeRgb));
    QCOMPARE(photo.metadata.value(QStringLiteral("Exif.Image.Model")), QStringLiteral("FP 7 Pro"));

    // The mask is laid out in upright coordinates, since reading has already turned the photo.
    const Photo result = filledPhoto(photo, discMask(photo.image.size(), QPoint(20, 30), 6), 5);
    const QString saved = path(QStringLiteral("phone-saved.") + suffix);
    ImageFile::WriteReport report;
    QVERIFY2(ImageFile::write(result, saved, ImageFile::WriteOptions(), &reason, &report), qPrintable(reason));
    // This holds for WebP as well: keywords moved to XMP do not count as left out.
    QVERIFY2(report.metadataLeftOut.isEmpty(), qPrintable(report.metadataLeftOut));

    const SavedTags tags(saved);
    QMap<QString, QString> expected = phoneTags();
    // take() removes the IPTC entry as it hands over the value, so the loop below looks for the
    // keywords under the XMP name only.
    if (suffix == QLatin1String("webp")) // no IPTC in WebP: its keywords go to XMP
        expected[QStringLiteral("Xmp.dc.subject")] = expected.take(QStringLiteral("Iptc.Application2.Keywords"));
    // A missing tag reads as an empty string and so fails against its expected value; the message
    // names the tag and what was found.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        QVERIFY2(tags.values.value(it.key()) == it.value(), qPrintable(it.key() + QLatin1String(": ")
                                                                         + tags.values.value(it.key())));
    // A JPEG keeps the original's blocks, stored sideways, and so its orientation;
    // every other file holds the pixels upright.
    const bool asStored = suffix == QLatin1String("jpg");
    QCOMPARE(tags.values.value(QStringLiteral("Exif.Image.Orientation")), asStored ? "6" : "1");
    QCOMPARE(tags.values.value(QStringLiteral("Xmp.tiff.Orientation")), asStored ? "6" : "1");
    // 999 is neither side of the picture, so it tells an untouched tag from a rewritten one. The
    // JPEG must still carry it, and the other files must state the upright 40 by 64.
    QCOMPARE(tags.values.value(QStringLiteral("Exif.Photo.PixelXDimension")), asStored ? "999" : "40");
    QCOMPARE(tags.values.value(QStringLiteral("Exif.Photo.PixelYDimension")), asStored ? "999" : "64");
    QVERIFY(!tags.hasThumbnail); // it would still show the removed object
    // The WebP row skips the byte comparison; its colour space is still checked after reading back
    // below.
    if (profileInFile)
        QCOMPARE(tags.iccProfile, adobeProfile);

    // For the JPEG this also shows that the kept orientation is applied once on reading: 64 by 40
    // in the file, 40 by 64 in memory.
    Photo back;
    QVERIFY2(ImageFile::read(saved, &back, &reason), qPrintable(reason));
    QCOMPARE(back.image.size(), QSize(40, 64)); // opens upright everywhere
    QCOMPARE(back.image.colorSpace(), QColorSpace(QColorSpace::AdobeRgb));
}

void TestPhotoFidelity::uprightAsQtTurnsIt_data()
{
    QTest::addColumn<int>("orientation");
    // EXIF defines the orientations 1 to 8; those from 5 up swap width and height.
    for (int orientation = 1; orientation <= 8; ++orientation)
        QTest::newRow(qPrintable(QString::number(orientation))) << orientation;
}

// Photos are turned upright keeping their colour profile, but pixel for pixel as
// Qt's own automatic transformation turns them: the JPEG writer maps changes
// back into the stored orientation the way Qt reads it.
void TestPhotoFidelity::uprightAsQtTurnsIt()
{
    QFETCH(int, orientation);
    QImage stored = gradientPicture(QSize(24, 16), QImage::Format_RGB32);
    stored.setColorSpace(QColorSpace::DisplayP3);
    const QString fixture = path(QStringLiteral("turned.jpg"));
    QVERIFY(writePhoneJpeg(fixture, stored, orientation));
    Photo photo;
    QVERIFY(ImageFile::read(fixture, &photo));
    QImageReader reader(fixture);
    // Off by default in QImageReader; without it the reference would stay as stored.
    reader.setAutoTransform(true);
    QImage turnedByQt = reader.read();
    QCOMPARE(photo.image.size(), turnedByQt.size());
    // Checked against fixed sizes too, so that both readers ignoring the orientation would not
    // pass as agreement.
    QCOMPARE(photo.image.size(), orientation >= 5 ? QSize(16, 24) : QSize(24, 16));
    turnedByQt.setColorSpace(photo.image.colorSpace()); // Qt's turned copy drops it
    QCOMPARE(photo.image, turnedByQt);
    QCOMPARE(photo.image.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
}

void TestPhotoFidelity::formatsWithoutMetadataSaySo()
{
    const QString tagged = path(QStringLiteral("tagged.jpg"));
    QVERIFY(writePhoneJpeg(tagged, gradientPicture(QSize(16, 12), QImage::Format_RGB32), 1));
    Photo photo;
    QVERIFY(ImageFile::read(tagged, &photo));
    // The write must succeed and yet report the loss. The report is new in each pass, so the text
    // cannot be left over from the format before.
    for (const char *suffix : {"bmp", "ppm"}) {
        ImageFile::WriteReport report;
        QString reason;
        QVERIFY2(ImageFile::write(photo, path(QStringLiteral("plain.") + QLatin1String(suffix)),
                                  ImageFile::WriteOptions(), &reason, &report),
                 qPrintable(reason));
        QCOMPARE(report.metadataLeftOut,
                 QStringLiteral(".%1 files cannot carry the photo's metadata").arg(QLatin1String(suffix)));
    }
    // Without metadata there is nothing to leave out.
    photo.metadata = PhotoMetadata();
    ImageFile::WriteReport report;
    // The format is one that was reported above, so an empty report here shows that the message
    // depends on the photo having metadata and not on the suffix alone.
    QVERIFY(ImageFile::write(photo, path(QStringLiteral("bare.bmp")), ImageFile::WriteOptions(), nullptr, &report));
    QVERIFY(report.metadataLeftOut.isEmpty());
}

// A straight-alpha TIFF is read by libtiff, not Qt's reader, yet within the same
// limit on the pixels' memory, and says so when over it.
void TestPhotoFidelity::straightAlphaTiffKeepsTheLimit()
{
    // 1.2 MB of pixels against a limit of 1 MB.
    QImage picture(600, 500, QImage::Format_ARGB32);
    // 600 * 500 pixels of 4 bytes are 1,200,000 bytes, over the limit even when a megabyte is
    // counted as 1,048,576.
    picture.fill(qRgba(200, 100, 50, 128));
    QVERIFY(writeStraightAlphaTiff(path(QStringLiteral("limit.tif")), picture));
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1);
    QImage image;
    QString why;
    const bool read = ImageFile::read(path(QStringLiteral("limit.tif")), &image, &why);
    // The limit is shared by the whole process, so it is put back before the checks: a failing
    // QVERIFY returns at once and would leave later tests with 1 MB.
    QImageReader::setAllocationLimit(limit);
    QVERIFY(!read);
    // Only the start of the message is fixed; what follows it is free to change.
    QVERIFY2(why.startsWith(QLatin1String("the image is too large to open")), qPrintable(why));
}

void TestPhotoFidelity::losslessFilesAreCompressed_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("png") << "png";
    QTest::newRow("tif") << "tif";
}

// No larger than about 1.5 times what zlib's default level makes of the pixels.
void TestPhotoFidelity::losslessFilesAreCompressed()
{
    QFETCH(QString, suffix);
    VELMEND_REQUIRE_PHOTOS();
    const QImage coffee = loadPhoto(QStringLiteral("coffee.png"));
    const QImage rgb = coffee.convertToFormat(QImage::Format_RGB888);
    QByteArray raw;
    // Rows are appended one at a time because QImage pads each to a multiple of four bytes. A row
    // of 5 pixels has 15 bytes of colour in 16, and the padding must not count as picture data.
    for (int y = 0; y < rgb.height(); ++y)
        raw.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), rgb.width() * 3);
    // Level 6 is the one zlib's default stands for. The pixels go in without any PNG or TIFF
    // prediction, so this is a plain yardstick and not the size a writer should hit.
    const qsizetype zlibDefault = qCompress(raw, 6).size();
    const QString saved = path(QStringLiteral("coffee.") + suffix);
    QVERIFY(ImageFile::write(coffee, saved, 100));
    const qint64 size = QFileInfo(saved).size();
    // The product comes before the division to keep the half: a yardstick of 400,001 bytes allows
    // 600,001. Headers and any metadata in the file count towards its size.
    QVERIFY2(size <= zlibDefault * 3 / 2, qPrintable(QStringLiteral("%1 bytes against %2").arg(size).arg(zlibDefault)));
}

// Runs with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(TestPhotoFidelity)
#include "tst_photofidelity.moc"
