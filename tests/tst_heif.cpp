// HEIC and AVIF photos as phones write them open upright with their depth,
// alpha, colour profile and metadata, survive a fill and a save as HEIC, AVIF,
// PNG or JPEG, and damaged or oversized files are refused with a reason. The
// fixtures are written and the saved files inspected with libheif and Exiv2
// directly, not through the code under test.

#include "enginetestsupport.h"
#include "heifboxes.h"
#include "heifgridcells.h"
#include "hevcpicturesize.h"
#include "imagefile.h"
#include "phototestsupport.h"

#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <libheif/heif.h>

#include <cmath>
#include <memory>

namespace {

// Any name but "avif" gives HEVC, an empty or misspelt one too, so a new codec needs its own
// branch here.
heif_compression_format compressionOf(const QByteArray &codec)
{
    return codec == "avif" ? heif_compression_AV1 : heif_compression_HEVC;
}

// The 16-bit value a sample of the given depth stands for, as a reader scales it.
quint16 scaledUp(quint32 sample, int bits)
{
    // Adding half the maximum rounds to the nearest value. At 10 bits the maximum is 1023, and 512
    // becomes (512 * 65535 + 511) / 1023 = 32800. The product fits 32 bits for depths up to 16. At
    // 8 bits the result is the sample times 257.
    const quint32 maximum = (1u << bits) - 1;
    return quint16((sample * 65535u + maximum / 2) / maximum);
}

// The inverse of scaledUp, also rounding to nearest: at 10 bits 32800 becomes (32800 * 1023 +
// 32767) / 65535 = 512 again. A value that came from scaledUp at the same depth therefore returns
// unchanged, which the lossless comparisons rely on.
quint32 scaledDown(quint16 value, int bits)
{
    const quint32 maximum = (1u << bits) - 1;
    return (quint32(value) * maximum + 32767u) / 65535u;
}

// A picture whose 16-bit values are exactly those a file of the depth holds.
QImage deepPicture(const QSize &size, bool alpha, int bits)
{
    // Both formats hold four 16-bit values a pixel, so one loop serves both. RGBX64 reports no
    // alpha channel, and that is what makes encodeFixture write three channels.
    QImage picture = gradientPicture(size, alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64, alpha);
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<quint16 *>(picture.scanLine(y));
        // Going down to the depth and back up moves each value to the nearest one the file can
        // hold: at 10 bits 1000 becomes sample 16, then 1025. Without this a lossless round trip
        // would still differ by the rounding. The fourth value of an opaque pixel stays 65535.
        for (int i = 0; i < picture.width() * 4; ++i)
            line[i] = scaledUp(scaledDown(line[i], bits), bits);
    }
    return picture;
}

// The phone tags a HEIF file can hold (IPTC has no block there), with the EXIF
// orientation, a thumbnail and XMP.
void phoneBlocks(int orientation, QByteArray *exifBlock, QByteArray *xmpBlock)
{
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    const QMap<QString, QString> tags = phoneTags();
    for (auto it = tags.begin(); it != tags.end(); ++it) {
        if (it.key().startsWith(QLatin1String("Exif.")))
            exif[it.key().toStdString()] = it.value().toStdString();
        else if (it.key().startsWith(QLatin1String("Xmp.")))
            xmp[it.key().toStdString()] = it.value().toStdString();
    }
    // Set after the loop, so that they replace any orientation among the phone tags. The 16-bit
    // type makes Exiv2 store the EXIF tag as an unsigned short.
    exif["Exif.Image.Orientation"] = std::uint16_t(orientation);
    xmp["Xmp.tiff.Orientation"] = std::to_string(orientation);
    // The saved files are later checked to hold no thumbnail, which proves something only if the
    // source had one.
    setThumbnail(exif);
    Exiv2::Blob blob;
    // The encoded block begins with the TIFF header itself. In the file four bytes of offset come
    // before it, which HeifContents has to skip when it reads the block back.
    Exiv2::ExifParser::encode(blob, Exiv2::bigEndian, exif);
    *exifBlock = QByteArray(reinterpret_cast<const char *>(blob.data()), qsizetype(blob.size()));
    std::string packet;
    Exiv2::XmpParser::encode(packet, xmp);
    *xmpBlock = QByteArray::fromStdString(packet);
}

// What encodeFixture writes around the pixels. Alpha is not listed because the picture's own
// format decides it. The defaults give a lossless, unturned 8-bit file with an sRGB nclx profile
// and the phone's metadata.
struct Fixture
{
    QByteArray codec;    // "heic" or "avif"
    int bits = 8;        // 8, 10 or 12
    int orientation = 1; // as EXIF numbers it; libheif writes the matching irot and imir
    // When empty, no ICC profile is attached and the image carries the nclx one alone.
    QByteArray icc;
    bool displayP3 = false; // as an nclx profile
    // Says how the fixture is coded, not how the code under test saves it. Lossless fixtures let a
    // test ask for exactly the pixels it started from.
    bool lossless = true;
    bool metadata = true;
};

// Encodes stored as a phone would write it: pixels as the camera held it, turned
// upright by irot and imir, the EXIF orientation saying the same.
QByteArray encodeFixture(const QImage &stored, const Fixture &fixture, QString *why)
{
    // Every libheif error leaves through here: its message goes to *why, which must not be null,
    // and the empty array tells the caller that encoding failed.
    auto fail = [why](const heif_error &error) {
        *why = QString::fromUtf8(error.message);
        return QByteArray();
    };
    // Each libheif object gets an owner that calls its release function, so the early returns free
    // whatever exists by then. Locals go in reverse order, so the context, declared first,
    // outlives the encoder, the image and the handle.
    std::unique_ptr<heif_context, void (*)(heif_context *)> context(heif_context_alloc(), heif_context_free);
    // The C interface hands objects back through a raw pointer. It is wrapped only after the error
    // check, when it is known to point to something.
    heif_encoder *rawEncoder = nullptr;
    heif_error error = heif_context_get_encoder_for_format(context.get(), compressionOf(fixture.codec), &rawEncoder);
    if (error.code)
        return fail(error);
    std::unique_ptr<heif_encoder, void (*)(heif_encoder *)> encoder(rawEncoder, heif_encoder_release);
    std::unique_ptr<heif_color_profile_nclx, void (*)(heif_color_profile_nclx *)> nclx(heif_nclx_color_profile_alloc(),
                                                                                      heif_nclx_color_profile_free);
    // The SMPTE EG 432-1 primaries are those of Display P3. The transfer curve below is the sRGB
    // one, which Display P3 shares, so the primaries alone tell the two kinds of fixture apart.
    nclx->color_primaries = fixture.displayP3 ? heif_color_primaries_SMPTE_EG_432_1 : heif_color_primaries_ITU_R_BT_709_5;
    nclx->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
    nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
    nclx->full_range_flag = 1;
    // Lossless coding alone would not keep the pixels: the change from RGB to luma and chroma
    // rounds, and subsampled chroma averages neighbours. The GBR matrix stores the channels as
    // they are and 4:4:4 keeps chroma for each pixel. The matrix must be set after the BT.601
    // default above, which it replaces.
    if (fixture.lossless) {
        heif_encoder_set_lossless(encoder.get(), 1);
        heif_encoder_set_parameter_string(encoder.get(), "chroma", "444");
        nclx->matrix_coefficients = heif_matrix_coefficients_RGB_GBR;
    } else {
        heif_encoder_set_lossy_quality(encoder.get(), 90);
    }

    const bool alpha = stored.hasAlphaChannel();
    // Above 8 bits each sample takes a 16-bit little-endian word, of which a 10-bit file uses the
    // values 0 to 1023. At 8 bits a sample is a single byte.
    const bool deep = fixture.bits > 8;
    const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                    : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image *rawImage = nullptr;
    error = heif_image_create(stored.width(), stored.height(), heif_colorspace_RGB, chroma, &rawImage);
    if (error.code)
        return fail(error);
    std::unique_ptr<heif_image, void (*)(const heif_image *)> image(rawImage, heif_image_release);
    error = heif_image_add_plane(image.get(), heif_channel_interleaved, stored.width(), stored.height(), fixture.bits);
    if (error.code)
        return fail(error);
    // The stride is in bytes and may be larger than the pixels of a row need. The row address is
    // therefore worked out on the byte pointer, and only then cast to 16-bit samples.
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    const int channels = alpha ? 4 : 3;
    for (int y = 0; y < stored.height(); ++y) {
        for (int x = 0; x < stored.width(); ++x) {
            // pixelColor gives 16-bit channels whatever the picture's format, so one path serves
            // both depths. An 8-bit 200 arrives as 51400, and scaledDown to 8 bits makes it 200
            // again.
            const QRgba64 c = stored.pixelColor(x, y).rgba64();
            const quint16 values[] = {c.red(), c.green(), c.blue(), c.alpha()};
            for (int i = 0; i < channels; ++i) {
                if (deep)
                    reinterpret_cast<quint16 *>(plane + y * stride)[x * channels + i] = quint16(scaledDown(values[i], fixture.bits));
                else
                    plane[y * stride + x * channels + i] = uint8_t(scaledDown(values[i], 8));
            }
        }
    }
    // The profiles belong to the image, so both have to be attached before it is encoded.
    heif_image_set_nclx_color_profile(image.get(), nclx.get());
    if (!fixture.icc.isEmpty())
        heif_image_set_raw_color_profile(image.get(), "prof", fixture.icc.constData(), std::size_t(fixture.icc.size()));

    std::unique_ptr<heif_encoding_options, void (*)(heif_encoding_options *)> options(heif_encoding_options_alloc(),
                                                                                     heif_encoding_options_free);
    // libheif numbers its orientations 1 to 8 as EXIF does, which is why the plain cast works.
    // This records the turn without moving pixels, so the caller must pass a picture already
    // turned by storedFor.
    options->image_orientation = heif_orientation(fixture.orientation);
    // Asks for both profiles to be kept when the image has an ICC profile besides the nclx one.
    options->save_two_colr_boxes_when_ICC_and_nclx_available = 1;
    heif_image_handle *rawHandle = nullptr;
    error = heif_context_encode_image(context.get(), image.get(), encoder.get(), options.get(), &rawHandle);
    if (error.code)
        return fail(error);
    std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle *)> handle(rawHandle, heif_image_handle_release);
    // The EXIF block gets the same orientation as the irot and imir written above. A reader that
    // obeys both would turn the picture twice, so these fixtures catch that mistake. The blocks
    // attach to the encoded image's handle and must be added before the context is written.
    if (fixture.metadata) {
        QByteArray exif;
        QByteArray xmp;
        phoneBlocks(fixture.orientation, &exif, &xmp);
        heif_context_add_exif_metadata(context.get(), handle.get(), exif.constData(), int(exif.size()));
        heif_context_add_XMP_metadata(context.get(), handle.get(), xmp.constData(), int(xmp.size()));
    }
    QByteArray bytes;
    // The leading 1 is the version of the writer interface. The callback must be a plain C
    // function pointer, so the lambda captures nothing and gets the output array through the last
    // argument, which is the &bytes given to heif_context_write. It appends, so data arriving in
    // several pieces also ends up whole.
    heif_writer writer{1, [](heif_context *, const void *data, size_t size, void *target) {
                           static_cast<QByteArray *>(target)->append(static_cast<const char *>(data), qsizetype(size));
                           return heif_error{heif_error_Ok, heif_suberror_Unspecified, "Success"};
                       }};
    error = heif_context_write(context.get(), &writer, &bytes);
    if (error.code)
        return fail(error);
    return bytes;
}

// A plain HEIC of a gradient of size, without metadata: the tile or picture the
// hostile and coded-size files are made from.
QByteArray plainHeic(const QSize &size, bool lossless, QString *why)
{
    Fixture fixture;
    fixture.codec = "heic";
    fixture.lossless = lossless;
    fixture.metadata = false;
    // RGB32 has no alpha, so no auxiliary alpha image is stored beside the picture, and the
    // default orientation 1 leaves nothing to turn.
    return encodeFixture(gradientPicture(size, QImage::Format_RGB32), fixture, why);
}

// Replaces a file of the same name, which the tests rely on when their rows reuse one name. A
// short write counts as failure, just as a failed open does.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// What a saved HEIF or AVIF file holds, as libheif and Exiv2 read it.
struct HeifContents
{
    // Stays false when the file cannot be parsed or has no primary image. The other fields then
    // keep their defaults, so a test must check this before it compares them.
    bool read = false;
    // The size as shown, after irot and imir.
    QSize size;
    int bits = 0;
    bool alpha = false;
    QByteArray icc;
    // EXIF and XMP tags share this map. Their keys begin with "Exif." and "Xmp.", so they cannot
    // replace one another.
    QMap<QString, QString> tags;
    bool hasThumbnail = false;

    // Reads the file's structure and metadata without decoding its pixels. The tests compare
    // pixels by reading the file back through ImageFile instead.
    explicit HeifContents(const QString &path)
    {
        std::unique_ptr<heif_context, void (*)(heif_context *)> context(heif_context_alloc(), heif_context_free);
        if (heif_context_read_from_file(context.get(), path.toLocal8Bit().constData(), nullptr).code)
            return;
        heif_image_handle *rawHandle = nullptr;
        if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code)
            return;
        std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle *)> handle(rawHandle,
                                                                                       heif_image_handle_release);
        read = true;
        size = QSize(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
        bits = heif_image_handle_get_luma_bits_per_pixel(handle.get());
        alpha = heif_image_handle_has_alpha_channel(handle.get());
        // The size is 0 when the file holds no ICC profile, and icc then stays empty. An nclx
        // profile does not appear here.
        icc.resize(qsizetype(heif_image_handle_get_raw_color_profile_size(handle.get())));
        if (!icc.isEmpty())
            heif_image_handle_get_raw_color_profile(handle.get(), icc.data());
        // The null filter asks for blocks of every type. At most eight ids are written, and the
        // count returned never passes that room.
        heif_item_id ids[8];
        const int count = heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), nullptr, ids, 8);
        for (int i = 0; i < count; ++i) {
            QByteArray block(qsizetype(heif_image_handle_get_metadata_size(handle.get(), ids[i])), '\0');
            heif_image_handle_get_metadata(handle.get(), ids[i], block.data());
            if (qstrcmp(heif_image_handle_get_metadata_type(handle.get(), ids[i]), "Exif") == 0 && block.size() > 4) {
                // An Exif block starts with a big-endian 32-bit count of the bytes between itself
                // and the TIFF header. With 00 00 00 06 the header starts at byte 4 + 6 = 10, with
                // zero at byte 4. The length check above makes sure these four bytes exist.
                const int offset = (uchar(block[0]) << 24) | (uchar(block[1]) << 16) | (uchar(block[2]) << 8) | uchar(block[3]);
                const QByteArray tiff = block.mid(4 + offset);
                Exiv2::ExifData exif;
                Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte *>(tiff.constData()),
                                          std::uint32_t(tiff.size()));
                for (const Exiv2::Exifdatum &datum : exif)
                    tags[QString::fromStdString(datum.key())] = QString::fromStdString(datum.toString());
                // Exiv2 gives an empty buffer when the EXIF data has no thumbnail.
                hasThumbnail = Exiv2::ExifThumbC(exif).copy().size_ > 0;
            } else {
                // Whatever did not pass as an Exif block is parsed as XMP.
                Exiv2::XmpData xmp;
                Exiv2::XmpParser::decode(xmp, block.toStdString());
                for (const Exiv2::Xmpdatum &datum : xmp)
                    tags[QString::fromStdString(datum.key())] = QString::fromStdString(datum.toString());
            }
        }
    }
};

// One step of an 8-bit channel is 257 of these units, so a mean of 514 is two steps.
struct Difference
{
    int largest = 0; // in 16-bit units
    double mean = 0;
};

// How far b's pixels are from a's where marked is (inside) or is not (outside)
// painted, channel by channel.
Difference difference(const QImage &a, const QImage &b, const QImage &marked, bool inside)
{
    // A common format lets pictures of different depths be compared. An opaque picture gets alpha
    // 65535 here, so two opaque ones differ by 0 in the fourth channel, which still counts in the
    // mean. Both b and marked must be at least as large as a, whose size drives the loops.
    const QImage a64 = a.convertToFormat(QImage::Format_RGBA64);
    const QImage b64 = b.convertToFormat(QImage::Format_RGBA64);
    Difference d;
    // Needs 64 bits: 32,769 samples that each differ by 65535, fewer than 8,200 pixels, already
    // pass the largest signed 32-bit number.
    qint64 sum = 0;
    qint64 count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *pa = reinterpret_cast<const quint16 *>(a64.constScanLine(y));
        const auto *pb = reinterpret_cast<const quint16 *>(b64.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // A mask pixel counts as painted as soon as its alpha is not zero, so a
            // half-transparent edge belongs to the inside.
            if (bool(qAlpha(marked.pixel(x, y))) != inside)
                continue;
            for (int c = 0; c < 4; ++c) {
                const int delta = std::abs(int(pa[x * 4 + c]) - int(pb[x * 4 + c]));
                d.largest = std::max(d.largest, delta);
                sum += delta;
                ++count;
            }
        }
    }
    // When no pixel is on the wanted side both fields are 0, the same as for equal pictures.
    d.mean = count ? double(sum) / double(count) : 0;
    return d;
}

// True when some channel holds a value an 8-bit file could not.
bool holdsMoreThanEightBits(const QImage &image)
{
    const QImage deep = image.convertToFormat(QImage::Format_RGBA64);
    for (int y = 0; y < deep.height(); ++y) {
        const auto *line = reinterpret_cast<const quint16 *>(deep.constScanLine(y));
        for (int i = 0; i < deep.width() * 4; ++i) {
            // An 8-bit value v widens to v * 257, as 0x80 does to 0x8080, so a remainder means a
            // finer value. A 10-bit sample of 1 widens to 64, which leaves one.
            if (line[i] % 257)
                return true;
        }
    }
    return false;
}

// Stored as a camera held it for a picture shown upright after the orientation.
QImage storedFor(const QImage &upright, int orientation)
{
    // Undoes the turn a viewer makes. Orientation 6 is shown by turning clockwise, so the stored
    // picture is turned the other way, and an upright 48 x 32 is stored as 32 x 48. Orientation 8
    // is the reverse, while 2 and 3 undo themselves. The default also takes in 4, 5 and 7 and
    // returns the picture unturned, so a row that uses one of them needs a case here first.
    switch (orientation) {
    case 2:
        return upright.mirrored(true, false);
    case 3:
        return upright.transformed(QTransform().rotate(180));
    case 6:
        return upright.transformed(QTransform().rotate(-90));
    case 8:
        return upright.transformed(QTransform().rotate(90));
    default:
        return upright;
    }
}

} // namespace

// The slots share one temporary directory and the Adobe RGB profile, and Qt Test runs them one
// after another, so rows may overwrite each other's files. Tests that must encode with libheif
// skip when this machine has no encoder for the format. The grid cell test builds its files from
// filler bytes and runs anywhere.
class TestHeif : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void phonePhotoSurvivesFillAndSave_data();
    void phonePhotoSurvivesFillAndSave();
    void jpegPhotoSavedAsHeic();
    void damagedFilesAreRefused_data();
    void damagedFilesAreRefused();
    void oversizedImageIsRefused();
    void hostileFilesAreRefusedBeforeDecoding_data();
    void hostileFilesAreRefusedBeforeDecoding();
    void gridCellsOfCutOrLyingFiles();
    void codedSizeIsReadFromTheStream_data();
    void codedSizeIsReadFromTheStream();
    void toolReadsAndWritesHeic();

private:
    QString path(const QString &name) const { return dir.filePath(name); }
    // Removed with everything in it when the test object goes.
    QTemporaryDir dir;
    // Filled by initTestCase before the other slots run. Saved files are compared with it byte for
    // byte.
    QByteArray adobeProfile;
};

void TestHeif::initTestCase()
{
    QVERIFY(dir.isValid());
    // Qt's allocation limit belongs to the whole process. The tests that lower it call this again
    // before their first check.
    ImageFile::allowLargeImages();
    adobeProfile = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    QVERIFY(!adobeProfile.isEmpty());
}

// Each row picks a depth, a turn and a profile. The quality applies only to the save under test:
// the fixture is lossless in every row, so an error in the picture as read cannot be blamed on its
// coding.
void TestHeif::phonePhotoSurvivesFillAndSave_data()
{
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QString>("profile"); // "", "icc" (Adobe RGB) or "p3" (nclx)
    QTest::addColumn<int>("quality");     // of the HEIF or AVIF save
    QTest::newRow("HEIC 8-bit turned by irot, EXIF orientation 6")
        << QByteArray("heic") << 8 << false << 6 << QString() << 100;
    QTest::newRow("HEIC 10-bit turned half round by irot") << QByteArray("heic") << 10 << false << 3 << QString() << 100;
    QTest::newRow("HEIC 10-bit with alpha, lossy save") << QByteArray("heic") << 10 << true << 1 << QString() << 90;
    QTest::newRow("HEIC 8-bit mirrored by imir, ICC profile, lossy save")
        << QByteArray("heic") << 8 << false << 2 << "icc" << 90;
    // libheif writes an nclx profile into a 'colr' box for AVIF only.
    QTest::newRow("AVIF 8-bit with alpha, Display P3 as nclx") << QByteArray("avif") << 8 << true << 1 << "p3" << 100;
    // libaom fails on 10 bits here, so this AVIF is 12-bit.
    QTest::newRow("AVIF 12-bit turned by irot, ICC profile, lossy save")
        << QByteArray("avif") << 12 << false << 8 << "icc" << 90;
}

// One filled photo is saved three times, in its own format, as PNG and as JPEG, and each copy is
// checked against the photo as read or as filled. A failure in one format thus does not depend on
// the save before it.
void TestHeif::phonePhotoSurvivesFillAndSave()
{
    QFETCH(QByteArray, codec);
    QFETCH(int, bits);
    QFETCH(bool, alpha);
    QFETCH(int, orientation);
    QFETCH(QString, profile);
    QFETCH(int, quality);
    if (!heif_have_encoder_for_format(compressionOf(codec)))
        QSKIP(qPrintable(QStringLiteral("libheif has no %1 encoder on this machine").arg(QString::fromLatin1(codec))));

    const QSize size(48, 32);
    // Above 8 bits the picture must hold only values the file can store, or the exact comparison
    // after reading would fail through rounding alone.
    const QImage upright = bits > 8 ? deepPicture(size, alpha, bits)
                                    : gradientPicture(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32, alpha);
    Fixture fixture;
    fixture.codec = codec;
    fixture.bits = bits;
    fixture.orientation = orientation;
    fixture.icc = profile == QLatin1String("icc") ? adobeProfile : QByteArray();
    fixture.displayP3 = profile == QLatin1String("p3");
    QString why;
    // The pixels go in turned and the orientation says how to turn them back, so a correct read
    // gives upright again. For orientation 6 the stored picture is 32 x 48.
    const QByteArray bytes = encodeFixture(storedFor(upright, orientation), fixture, &why);
    QVERIFY2(!bytes.isEmpty(), qPrintable(why));
    const QString original = path(QStringLiteral("phone.") + QString::fromLatin1(codec));
    QVERIFY(writeFile(original, bytes));

    // Upright once: irot and imir turn it, the EXIF orientation does not again.
    Photo photo;
    QString reason;
    QVERIFY2(ImageFile::read(original, &photo, &reason), qPrintable(reason));
    QCOMPARE(photo.image.size(), upright.size());
    QCOMPARE(photo.image.hasAlphaChannel(), alpha);
    // A deep file must come back with 16 bits a channel. A reader that cut it down to 8 bits would
    // return 32 bits a pixel.
    QCOMPARE(photo.image.depth(), bits > 8 ? 64 : 32);
    QCOMPARE(difference(upright, photo.image, QImage(size, QImage::Format_ARGB32), false).largest, 0);
    if (profile == QLatin1String("icc"))
        QCOMPARE(photo.image.colorSpace().iccProfile(), adobeProfile);
    else if (profile == QLatin1String("p3"))
        QCOMPARE(photo.image.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    QCOMPARE(photo.metadata.value(QStringLiteral("Exif.Image.Make")), QStringLiteral("Fjordphone"));
    // The photo keeps the orientation tag as the file had it, although its pixels are already
    // upright. The tag changes to 1 only in the saved files, checked below.
    QCOMPARE(photo.metadata.value(QStringLiteral("Exif.Image.Orientation")), QString::number(orientation));
    QCOMPARE(photo.metadata.value(QStringLiteral("Xmp.xmp.Rating")), QStringLiteral("4"));

    const QImage mask = discMask(size, QPoint(20, 14), 6);
    const Photo result = filledPhoto(photo, mask, 7);
    const QMap<QString, QString> kept = phoneTags();
    const QStringList keys = {QStringLiteral("Exif.Image.Make"), QStringLiteral("Exif.Photo.DateTimeOriginal"),
                              QStringLiteral("Exif.GPSInfo.GPSLatitude"), QStringLiteral("Exif.GPSInfo.GPSLongitudeRef")};

    // As HEIC or AVIF again: the same depth, profile and tags, stored upright.
    const QString saved = path(QStringLiteral("saved.") + QString::fromLatin1(codec));
    ImageFile::WriteOptions options;
    options.quality = quality;
    ImageFile::WriteReport report;
    QVERIFY2(ImageFile::write(result, saved, options, &reason, &report), qPrintable(reason));
    QVERIFY2(report.metadataLeftOut.isEmpty(), qPrintable(report.metadataLeftOut));
    const HeifContents contents(saved);
    QVERIFY(contents.read);
    QCOMPARE(contents.size, size);
    QCOMPARE(contents.bits, bits);
    QCOMPARE(contents.alpha, alpha);
    // Adobe RGB must come back as the same bytes. The Display P3 fixture had an nclx profile and
    // so no ICC bytes to compare with, and the saved profile is compared as a colour space
    // instead.
    if (profile == QLatin1String("icc"))
        QCOMPARE(contents.icc, adobeProfile);
    else if (profile == QLatin1String("p3"))
        QCOMPARE(QColorSpace::fromIccProfile(contents.icc), QColorSpace(QColorSpace::DisplayP3));
    for (const QString &key : keys)
        QCOMPARE(contents.tags.value(key), kept.value(key));
    // The saved pixels are upright, so both orientation tags must say 1. With a 6 left in place a
    // viewer that obeys it would turn the picture again.
    QCOMPARE(contents.tags.value(QStringLiteral("Exif.Image.Orientation")), QStringLiteral("1"));
    QCOMPARE(contents.tags.value(QStringLiteral("Xmp.tiff.Orientation")), QStringLiteral("1"));
    QCOMPARE(contents.tags.value(QStringLiteral("Xmp.dc.title")), kept.value(QStringLiteral("Xmp.dc.title")));
    // The source's thumbnail was made before the fill and would still show the old picture.
    QVERIFY(!contents.hasThumbnail);
    Photo back;
    QVERIFY2(ImageFile::read(saved, &back, &reason), qPrintable(reason));
    QCOMPARE(back.image.size(), size);
    // Outside the mask the saved file is compared with the photo as read, not with the filled
    // result, so a fill that changes unpainted pixels fails here too. Inside, the filled result is
    // what must have been kept.
    const Difference outside = difference(photo.image, back.image, mask, false);
    const Difference inside = difference(result.image, back.image, mask, true);
    if (quality == 100) { // lossless
        QCOMPARE(outside.largest, 0);
        QCOMPARE(inside.largest, 0);
    } else { // within a few 8-bit steps on average
        // 4 * 257 = 1028, four 8-bit steps in 16-bit units. The mean runs over four channels, and
        // for an opaque picture the alpha adds only zeros to it.
        QVERIFY2(outside.mean < 4 * 257, qPrintable(QString::number(outside.mean)));
        QVERIFY2(inside.mean < 4 * 257, qPrintable(QString::number(inside.mean)));
    }

    // As PNG: every pixel as read and filled, 10-bit ones above 8 bits.
    const QString png = path(QStringLiteral("saved.png"));
    QVERIFY2(ImageFile::write(result, png, ImageFile::WriteOptions(), &reason), qPrintable(reason));
    Photo pngBack;
    QVERIFY2(ImageFile::read(png, &pngBack, &reason), qPrintable(reason));
    QCOMPARE(pngBack.image.depth(), photo.image.depth());
    QCOMPARE(difference(result.image, pngBack.image, QImage(size, QImage::Format_ARGB32), false).largest, 0);
    // Works in both directions: a deep photo must keep its finer values in the PNG, and an 8-bit
    // one must not gain any.
    QCOMPARE(holdsMoreThanEightBits(pngBack.image), bits > 8);
    const SavedTags pngTags(png);
    for (const QString &key : keys)
        QCOMPARE(pngTags.values.value(key), kept.value(key));
    QCOMPARE(pngTags.values.value(QStringLiteral("Exif.Image.Orientation")), QStringLiteral("1"));
    QVERIFY(!pngTags.hasThumbnail);
    if (profile == QLatin1String("icc"))
        QCOMPARE(pngTags.iccProfile, adobeProfile);

    // As JPEG, metadata and profile as from any other photo.
    const QString jpeg = path(QStringLiteral("saved.jpg"));
    QVERIFY2(ImageFile::write(result, jpeg, ImageFile::WriteOptions(), &reason), qPrintable(reason));
    const SavedTags jpegTags(jpeg);
    QCOMPARE(jpegTags.values.value(QStringLiteral("Exif.Photo.DateTimeOriginal")),
             kept.value(QStringLiteral("Exif.Photo.DateTimeOriginal")));
    QCOMPARE(jpegTags.values.value(QStringLiteral("Exif.Image.Orientation")), QStringLiteral("1"));
    if (profile == QLatin1String("icc"))
        QCOMPARE(jpegTags.iccProfile, adobeProfile);
    // JPEG is lossy, so only the size is compared. For the rows turned by a quarter this still
    // shows that the picture was saved upright, since its stored size was 32 x 48.
    QImage jpegBack;
    QVERIFY(ImageFile::read(jpeg, &jpegBack));
    QCOMPARE(jpegBack.size(), size);
}

// A camera JPEG stored sideways, with IPTC, which HEIC has no block for.
void TestHeif::jpegPhotoSavedAsHeic()
{
    if (!heif_have_encoder_for_format(heif_compression_HEVC))
        QSKIP("libheif has no HEIC encoder on this machine");
    // Orientation 6 turns this 48 x 32 picture by a quarter, so both the photo and its saved copy
    // must be 32 x 48.
    QImage stored = gradientPicture(QSize(48, 32), QImage::Format_RGB32);
    stored.setColorSpace(QColorSpace::AdobeRgb);
    const QString jpeg = path(QStringLiteral("camera.jpg"));
    QVERIFY(writePhoneJpeg(jpeg, stored, 6));
    Photo photo;
    QString reason;
    QVERIFY2(ImageFile::read(jpeg, &photo, &reason), qPrintable(reason));

    const QString saved = path(QStringLiteral("camera.heic"));
    ImageFile::WriteReport report;
    ImageFile::WriteOptions lossless;
    lossless.quality = 100;
    QVERIFY2(ImageFile::write(photo, saved, lossless, &reason, &report), qPrintable(reason));
    QVERIFY2(report.metadataLeftOut.isEmpty(), qPrintable(report.metadataLeftOut));
    const HeifContents contents(saved);
    QVERIFY(contents.read);
    QCOMPARE(contents.size, QSize(32, 48));
    QCOMPARE(contents.icc, adobeProfile);
    QCOMPARE(contents.tags.value(QStringLiteral("Exif.Image.Model")), QStringLiteral("FP 7 Pro"));
    QCOMPARE(contents.tags.value(QStringLiteral("Exif.Image.Orientation")), QStringLiteral("1"));
    // The size tags must describe the picture as it was saved: 32 is the upright width, where the
    // stored JPEG was 48 wide.
    QCOMPARE(contents.tags.value(QStringLiteral("Exif.Photo.PixelXDimension")), QStringLiteral("32"));
    QVERIFY(!contents.hasThumbnail);
    QCOMPARE(contents.tags.value(QStringLiteral("Xmp.dc.subject")), QStringLiteral("fjord"));
    Photo back;
    QVERIFY2(ImageFile::read(saved, &back, &reason), qPrintable(reason));
    QCOMPARE(difference(photo.image, back.image, QImage(back.image.size(), QImage::Format_ARGB32), false).largest, 0);
}

void TestHeif::damagedFilesAreRefused_data()
{
    QTest::addColumn<int>("keep");      // bytes kept from the start; 0 for all
    QTest::addColumn<int>("overwrite"); // from this byte on, the rest is overwritten; 0 for none
    // A negative keep is a divisor, not a count: -2 keeps the first half of the file, whatever its
    // length.
    QTest::newRow("cut in half") << -2 << 0;
    QTest::newRow("only the file type box") << 40 << 0;
    QTest::newRow("boxes overwritten after the file type") << 0 << 40;
}

void TestHeif::damagedFilesAreRefused()
{
    QFETCH(int, keep);
    QFETCH(int, overwrite);
    if (!heif_have_encoder_for_format(heif_compression_HEVC))
        QSKIP("libheif has no HEIC encoder on this machine");
    Fixture fixture;
    fixture.codec = "heic";
    fixture.lossless = false;
    QString why;
    QByteArray bytes = encodeFixture(gradientPicture(QSize(64, 48), QImage::Format_RGB32), fixture, &why);
    QVERIFY2(!bytes.isEmpty(), qPrintable(why));
    if (keep < 0)
        bytes.truncate(bytes.size() / -keep);
    else if (keep > 0)
        bytes.truncate(keep);
    // The file keeps its length, so only its content is wrong. The pattern depends on the position
    // alone and is the same on each run: byte 40 becomes the low byte of 0x5a ^ 1240, which is
    // 0x82. An overwrite of 0 skips the loop.
    for (qsizetype i = overwrite; overwrite > 0 && i < bytes.size(); ++i)
        bytes[i] = char(0x5a ^ (i * 31));
    const QString damaged = path(QStringLiteral("damaged.heic"));
    QVERIFY(writeFile(damaged, bytes));

    Photo photo;
    QString reason;
    QVERIFY(!ImageFile::read(damaged, &photo, &reason));
    // The text in brackets gives the detail and may vary with the kind of damage, so only the part
    // before it is fixed here.
    QVERIFY2(reason.startsWith(QLatin1String("the file is damaged (")), qPrintable(reason));
    QVERIFY(photo.image.isNull());
}

void TestHeif::oversizedImageIsRefused()
{
    if (!heif_have_encoder_for_format(heif_compression_HEVC))
        QSKIP("libheif has no HEIC encoder on this machine");
    QString why;
    // 640 × 480 × 4 bytes: a little more than a megabyte.
    const QByteArray bytes = plainHeic(QSize(640, 480), false, &why);
    QVERIFY2(!bytes.isEmpty(), qPrintable(why));
    const QString large = path(QStringLiteral("large.heic"));
    QVERIFY(writeFile(large, bytes));

    // The limit is in megabytes: the picture needs 1,228,800 bytes and 1,048,576 are allowed.
    QImageReader::setAllocationLimit(1);
    QImage image;
    QString reason;
    // The result is kept rather than checked at once. A failed QVERIFY leaves the function, and
    // the tests after this one would then run with the 1 MB limit still in force.
    const bool read = ImageFile::read(large, &image, &reason);
    ImageFile::allowLargeImages();
    QVERIFY(!read);
    QVERIFY2(reason.contains(QLatin1String("too large to open")), qPrintable(reason));
    // The same file reads once the limit is raised, so the refusal came from the limit and not
    // from the file.
    QVERIFY2(ImageFile::read(large, &image, &reason), qPrintable(reason));
    QCOMPARE(image.size(), QSize(640, 480));
}

void TestHeif::hostileFilesAreRefusedBeforeDecoding_data()
{
    QTest::addColumn<QString>("shape");   // "grid" or "declared": see the body
    QTest::addColumn<int>("tileSide");     // of the coded tile or picture
    QTest::addColumn<int>("columns");      // of a grid
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("sharedTile");  // every cell shows tile 1
    QTest::addColumn<QSize>("declared");   // the primary image's 'ispe'
    QTest::addColumn<int>("limitMB");      // Qt's allocation limit for the read; 0 for none
    QTest::addColumn<QString>("reason");   // how the reason starts; empty when the file reads
    QTest::addColumn<QString>("alsoSays"); // a part the reason must hold too

    // Controls: the writer makes files that read, tile for tile.
    QTest::newRow("grid of four tiles reads") << "grid" << 64 << 2 << 2 << false << QSize(128, 128) << 4096
                                              << QString() << QString();
    // A grid with a single cell has one cell and one tile, and must not be taken for one that
    // repeats its tiles.
    QTest::newRow("one-cell grid reads") << "grid" << 64 << 1 << 1 << false << QSize(64, 64) << 4096
                                         << QString() << QString();
    // A few kilobytes that decode into gigabytes, tile by tile, however large the budget.
    QTest::newRow("1,024 cells showing one tile") << "grid" << 64 << 32 << 32 << true << QSize(2048, 2048) << 4096
                                                  << "the file is damaged (its grid repeats tiles"
                                                  << "1024 cells, 1 distinct tiles";
    // The limit of 0 shows that the check for repeated tiles does not depend on a budget.
    QTest::newRow("four cells showing one tile, without a budget") << "grid" << 64 << 2 << 2 << true << QSize(128, 128) << 0
                                                     << "the file is damaged (its grid repeats tiles" << QString();
    // 23171 squared pixels pass 4096 MB at 8 bytes a pixel, not at 4.
    QTest::newRow("declares 23171x23171 pixels") << "declared" << 64 << 1 << 1 << false << QSize(23171, 23171) << 4096
                                                 << "the image is too large to open (decoding its 23171x23171 pixels"
                                                 << "more than the 4096 MB allowed";
    // 512 * 512 * 4 is exactly 1,048,576 bytes, the whole of the 1 MB budget, and the file must
    // still be refused.
    QTest::newRow("declares 1 MB of 4-byte pixels") << "declared" << 64 << 1 << 1 << false << QSize(512, 512) << 1
                                                    << "the image is too large to open" << "the 1 MB allowed";
    // The grid's data, not its 'ispe', sizes what libheif allocates.
    QTest::newRow("grid larger than it declares") << "grid" << 128 << 4 << 4 << false << QSize(64, 64) << 1
                                                  << "the image is too large to open (decoding its 512x512 pixels"
                                                  << "the 1 MB allowed";
    // libheif decodes a picture at its stream's size, whatever its 'ispe' says.
    QTest::newRow("stream larger than it declares") << "declared" << 512 << 1 << 1 << false << QSize(16, 16) << 1
                                                    << "the image is too large to open (decoding its 512x512 pixels"
                                                    << "the 1 MB allowed";
    // Past libheif's own largest image, which no budget here reaches.
    QTest::newRow("past the decoder's own limit") << "declared" << 64 << 1 << 1 << false << QSize(40000, 40000) << 0
                                                  << "the HEIF decoder refuses the file by a safety limit of its own ("
                                                  << "Security limit exceeded";
}

// Hostile files are made here from a small tile libheif encoded: "grid" puts it
// in a grid of columns x rows cells that says it is declared large; "declared"
// is the tile's own file with its size changed to declared.
void TestHeif::hostileFilesAreRefusedBeforeDecoding()
{
    QFETCH(QString, shape);
    QFETCH(int, tileSide);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(bool, sharedTile);
    QFETCH(QSize, declared);
    QFETCH(int, limitMB);
    QFETCH(QString, reason);
    QFETCH(QString, alsoSays);
    if (!heif_have_encoder_for_format(heif_compression_HEVC))
        QSKIP("libheif has no HEIC encoder on this machine");
    const QImage picture = gradientPicture(QSize(tileSide, tileSide), QImage::Format_RGB32);
    QString why;
    const QByteArray tileFile = plainHeic(picture.size(), false, &why);
    QVERIFY2(!tileFile.isEmpty(), qPrintable(why));

    QByteArray bytes;
    // The size the picture should have when it reads. Only the control rows get as far as
    // comparing it.
    QSize decoded = QSize(tileSide, tileSide);
    if (shape == QLatin1String("grid")) {
        const HeifBoxes::CodedTile tile = HeifBoxes::codedTileOf(tileFile, picture.size());
        // Stops here if the tile's configuration or coded data was not found, since a grid built
        // without them would be refused for the wrong reason.
        QVERIFY(!tile.hvcC.isEmpty() && !tile.stream.isEmpty());
        HeifBoxes::Grid grid;
        grid.columns = columns;
        grid.rows = rows;
        grid.output = QSize(columns * tileSide, rows * tileSide);
        grid.shared = sharedTile;
        bytes = HeifBoxes::gridFile(tile, grid);
        // Rows that declare the grid's true size keep the file as written. For the others the
        // declared size is changed afterwards, so the grid's own data still holds columns *
        // tileSide by rows * tileSide.
        if (declared != grid.output)
            bytes = HeifBoxes::withDeclaredSize(bytes, declared, HeifBoxes::LastIspe);
        decoded = grid.output;
    } else {
        bytes = HeifBoxes::withDeclaredSize(tileFile, declared);
    }
    QVERIFY(!bytes.isEmpty());
    const QString file = path(QStringLiteral("hostile.heic"));
    QVERIFY(writeFile(file, bytes));

    // A limit of 0 turns Qt's check off. As in the oversized test, the result is stored and the
    // limit put back before any check can leave the function.
    QImageReader::setAllocationLimit(limitMB);
    Photo photo;
    QString refused;
    const bool read = ImageFile::read(file, &photo, &refused);
    ImageFile::allowLargeImages();
    if (reason.isEmpty()) {
        QVERIFY2(read, qPrintable(refused));
        QCOMPARE(photo.image.size(), decoded);
        // The last cell holds its tile, within the lossy coding's error.
        const QPoint last(decoded.width() - tileSide, decoded.height() - tileSide);
        // For the 2 x 2 grid of 64-pixel tiles the last cell starts at (64, 64). Comparing it with
        // the source tile shows that cells past the first were decoded and put in their places,
        // which the size alone would not.
        const Difference cell = difference(picture, photo.image.copy(QRect(last, picture.size())),
                                           QImage(picture.size(), QImage::Format_ARGB32), false);
        QVERIFY2(cell.mean < 4 * 257, qPrintable(QString::number(cell.mean)));
        return;
    }
    QVERIFY(!read);
    // A refused read must leave no picture behind, not even a part of one.
    QVERIFY(photo.image.isNull());
    QVERIFY2(refused.startsWith(reason), qPrintable(refused));
    QVERIFY2(refused.contains(alsoSays), qPrintable(refused));
}

// The cells are read from boxes a hostile file writes: a file cut anywhere, or a
// reference list that claims more cells than it holds, gives no count (libheif
// then names the damage) and reads nothing past its end.
void TestHeif::gridCellsOfCutOrLyingFiles()
{
    HeifBoxes::CodedTile tile;
    // Filler stands in for the configuration and the coded data, because these files are searched
    // for boxes and never decoded. The test therefore needs no HEIC encoder.
    tile.hvcC = HeifBoxes::box("hvcC", QByteArray(23, '\1'));
    tile.stream = QByteArray(40, '\2');
    tile.size = QSize(64, 64);
    HeifBoxes::Grid grid;
    grid.columns = 3;
    grid.rows = 2;
    // The tiles are 64 pixels a side, so three columns and two rows give 192 x 128.
    grid.output = QSize(192, 128);
    const QByteArray distinct = HeifBoxes::gridFile(tile, grid);
    grid.shared = true;
    const QByteArray shared = HeifBoxes::gridFile(tile, grid);

    const HeifGridCells own = HeifGridCells::of(distinct);
    QCOMPARE(own.cells, 6);
    QCOMPARE(own.distinctTiles, 6);
    QVERIFY(!own.repeatsTiles());
    const HeifGridCells repeated = HeifGridCells::of(shared);
    QCOMPARE(repeated.cells, 6);
    QCOMPARE(repeated.distinctTiles, 1);
    QVERIFY(repeated.repeatsTiles());
    // The coded data of a tile on its own holds no grid, and the answer is a count of 0.
    QCOMPARE(HeifGridCells::of(HeifBoxes::codedTileOf(shared, tile.size).stream).cells, 0);
    QCOMPARE(own.output, grid.output);
    // Declaring 16 x 16 leaves the output at 192 x 128, so it is read from the grid's data and not
    // from the declared size.
    QCOMPARE(HeifGridCells::of(HeifBoxes::withDeclaredSize(distinct, QSize(16, 16), HeifBoxes::LastIspe)).output,
             grid.output);

    // The references are all in 'meta'; the coded data follows in 'mdat'.
    const qsizetype metaEnd = shared.indexOf("mdat") - 4;
    // A box starts at its length field, four bytes before its name. If 'mdat' were not found, the
    // sum would be -1 - 4 = -5 and the test would stop here.
    QVERIFY(metaEnd > 0);
    // Tries every length from empty to one byte short. The count needs only the whole of 'meta'.
    // The output size needs 16 bytes more: the 8-byte header of 'mdat' and the 8 bytes of the
    // grid's data.
    for (qsizetype cut = 0; cut < shared.size(); ++cut) {
        // Detached, so that a read past the cut is a read past the buffer.
        const QByteArray prefix(shared.constData(), cut);
        const HeifGridCells found = HeifGridCells::of(prefix);
        // There is no partial answer: one byte short of the end of 'meta' the count is 0, and from
        // there on it is 6 cells showing 1 tile.
        const int cells = cut >= metaEnd ? 6 : 0;
        QVERIFY2(found.cells == cells && found.distinctTiles == (cells ? 1 : 0), qPrintable(QString::number(cut)));
        // The grid's data is the first thing in 'mdat'.
        QCOMPARE(found.output, cut >= metaEnd + 8 + 8 ? grid.output : QSize());
    }

    QByteArray lying = shared;
    const qsizetype dimg = lying.indexOf("dimg");
    QVERIFY(dimg > 0);
    // After the four letters of the name come the 2-byte id of the referring item and then, at
    // offset 6, the 2-byte count of references. The list now claims 60000 entries of two bytes
    // each, while the box still holds six.
    lying.replace(dimg + 6, 2, HeifBoxes::be16(60000));
    QCOMPARE(HeifGridCells::of(lying).cells, 0);
}

void TestHeif::codedSizeIsReadFromTheStream_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("lossless");
    QTest::addColumn<QSize>("coded"); // libheif pads a side under 64 to 64 and crops it back in the file
    QTest::newRow("square, lossy") << QSize(64, 64) << false << QSize(64, 64);
    QTest::newRow("small, lossless") << QSize(40, 56) << true << QSize(64, 64);
    QTest::newRow("small, lossy") << QSize(40, 56) << false << QSize(64, 64);
    QTest::newRow("wide, lossless") << QSize(200, 120) << true << QSize(200, 120);
    QTest::newRow("wide, lossy") << QSize(200, 120) << false << QSize(200, 120);
}

void TestHeif::codedSizeIsReadFromTheStream()
{
    QFETCH(QSize, size);
    QFETCH(bool, lossless);
    QFETCH(QSize, coded);
    if (!heif_have_encoder_for_format(heif_compression_HEVC))
        QSKIP("libheif has no HEIC encoder on this machine");
    QString why;
    const QByteArray file = plainHeic(size, lossless, &why);
    QVERIFY2(!file.isEmpty(), qPrintable(why));
    QCOMPARE(HevcPictureSize::largestIn(file), coded);
    // The size must come from the coded stream, so declaring 8 x 8 in the file changes nothing.
    QCOMPARE(HevcPictureSize::largestIn(HeifBoxes::withDeclaredSize(file, QSize(8, 8))), coded);
    // Cut inside its configuration, the stream's size is unknown, not made up.
    const qsizetype hvcC = HeifBoxes::findBox(file, "hvcC");
    QVERIFY(hvcC > 0);
    // Tries 40 cuts in a row from the start of the box. Each prefix is a copy of its own, so a
    // read past the cut is a read past the buffer.
    for (qsizetype cut = hvcC; cut < hvcC + 40; ++cut) {
        const QSize found = HevcPictureSize::largestIn(QByteArray(file.constData(), cut));
        // A cut late enough to leave the size readable may still give it. What must never come
        // back is a valid size that is not the coded one.
        QVERIFY2(!found.isValid() || found == coded, qPrintable(QString::number(cut)));
    }
}

// Runs the built command line tool as a separate process, so its arguments and exit code are
// tested along with the reading and saving.
void TestHeif::toolReadsAndWritesHeic()
{
    if (!heif_have_encoder_for_format(heif_compression_HEVC))
        QSKIP("libheif has no HEIC encoder on this machine");
    const QImage upright = gradientPicture(QSize(40, 56), QImage::Format_RGB32);
    Fixture fixture;
    fixture.codec = "heic";
    fixture.orientation = 6;
    fixture.icc = adobeProfile;
    QString why;
    const QByteArray bytes = encodeFixture(storedFor(upright, 6), fixture, &why);
    QVERIFY2(!bytes.isEmpty(), qPrintable(why));
    const QString input = path(QStringLiteral("tool-in.heic"));
    QVERIFY(writeFile(input, bytes));
    const QString mask = path(QStringLiteral("tool-mask.png"));
    // The mask has the size of the upright picture, 40 x 56, although the input is stored as 56 x
    // 40. The tool must turn the photo before it applies the mask.
    QVERIFY(discMask(upright.size(), QPoint(20, 30), 7).save(mask));
    const QString output = path(QStringLiteral("tool-out.heic"));

    QProcess tool;
    // The tool's path is a macro set by the build. Quality 100 asks for a lossless save, without
    // which the exact pixel comparison at the end could not hold.
    tool.start(QStringLiteral(VELMEND_FILL_TOOL),
               {QStringLiteral("--quiet"), QStringLiteral("--quality"), QStringLiteral("100"), input, mask, output});
    // Gives the tool up to two minutes. The result is also false when the process never started.
    QVERIFY(tool.waitForFinished(120000));
    // Checked before the exit code, which means something only if the tool ended by itself and did
    // not crash.
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());

    const HeifContents contents(output);
    QVERIFY(contents.read);
    QCOMPARE(contents.size, upright.size());
    QCOMPARE(contents.icc, adobeProfile);
    QCOMPARE(contents.tags.value(QStringLiteral("Exif.Photo.DateTimeOriginal")),
             phoneTags().value(QStringLiteral("Exif.Photo.DateTimeOriginal")));
    QCOMPARE(contents.tags.value(QStringLiteral("Exif.Image.Orientation")), QStringLiteral("1"));
    Photo back;
    QString reason;
    QVERIFY2(ImageFile::read(output, &back, &reason), qPrintable(reason));
    QCOMPARE(back.image.size(), upright.size());
    // The point (2, 2) lies far outside the disc of radius 7 around (20, 30), so the fill must
    // have left it exactly as it was.
    QCOMPARE(back.image.pixel(2, 2), upright.pixel(2, 2));
}

// Starts a core application without a GUI, so the tests need no display.
QTEST_GUILESS_MAIN(TestHeif)
#include "tst_heif.moc"
