#include "heiffile.h"

#include "heifgridcells.h"
#include "hevcpicturesize.h"

#include <QColorSpace>
#include <QIODevice>
#include <QImageReader>

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace HeifFile {

namespace {

struct ContextFree
{
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HandleRelease
{
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease
{
    void operator()(heif_image *image) const { heif_image_release(image); }
};
struct EncoderRelease
{
    void operator()(heif_encoder *encoder) const { heif_encoder_release(encoder); }
};
struct DecodingOptionsFree
{
    void operator()(heif_decoding_options *options) const { heif_decoding_options_free(options); }
};
struct EncodingOptionsFree
{
    void operator()(heif_encoding_options *options) const { heif_encoding_options_free(options); }
};
struct NclxFree
{
    void operator()(heif_color_profile_nclx *nclx) const { heif_nclx_color_profile_free(nclx); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;
using Image = std::unique_ptr<heif_image, ImageRelease>;
using Encoder = std::unique_ptr<heif_encoder, EncoderRelease>;
using Nclx = std::unique_ptr<heif_color_profile_nclx, NclxFree>;

QString messageOf(const heif_error &error)
{
    return QString::fromUtf8(error.message ? error.message : "libheif failed").trimmed();
}

bool isSecurityLimit(const heif_error &error)
{
    return error.subcode == heif_suberror_Security_limit_exceeded;
}

// A libheif read or decode error in the words the other formats use. libheif's
// own safety limits (tile counts, box sizes, its largest image) are named as the
// decoder's: they are not the memory budget set here, and a larger budget would
// not open the file.
QString readFailure(const heif_error &error)
{
    if (isSecurityLimit(error))
        return QStringLiteral("the HEIF decoder refuses the file by a safety limit of its own (%1)").arg(messageOf(error));
    switch (error.code) {
    case heif_error_Memory_allocation_error:
        return QStringLiteral("not enough memory to open the image");
    case heif_error_Unsupported_filetype:
    case heif_error_Unsupported_feature:
        return QStringLiteral("an image format that cannot be read (%1)").arg(messageOf(error));
    default:
        return QStringLiteral("the file is damaged (%1)").arg(messageOf(error));
    }
}

// What decoding holds at its peak for each pixel, in bytes. libde265 keeps its
// own frame, libheif copies it into its planes (for a grid, the whole picture
// at once), converts them to interleaved RGB through one more full-size step
// (or turns it for irot and clap), and the QImage is made while that result is
// still held. Each copy is counted at 4:4:4, the largest chroma layout, plus
// the decoder's per-block bookkeeping. Peaks measured with /usr/bin/time:
// 7 to 11 bytes a pixel for 8-bit files (up to 17.7 for a large grid) and 18
// for a 10-bit one; this counts 18 and 34.
constexpr qint64 FrameCopies = 4;
constexpr qint64 DecoderBookkeeping = 2;

qint64 peakBytesPerPixel(bool deep, bool alpha)
{
    const qint64 sampleBytes = deep ? 2 : 1;
    const qint64 channels = alpha ? 4 : 3;
    const qint64 qimageBytes = deep ? 8 : 4;
    return FrameCopies * channels * sampleBytes + qimageBytes + DecoderBookkeeping;
}

QString tooLargeToDecode(const QSize &size, qint64 needBytes, int limitMB)
{
    return QStringLiteral("the image is too large to open (decoding its %1x%2 pixels would take about %3 MB, more "
                          "than the %4 MB allowed)")
        .arg(size.width())
        .arg(size.height())
        .arg((needBytes + 1024 * 1024 - 1) / (1024 * 1024))
        .arg(limitMB);
}

heif_compression_format compressionOf(const QByteArray &format)
{
    return format == "avif" ? heif_compression_AV1 : heif_compression_HEVC;
}

bool isSixteenBit(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_Grayscale16:
        return true;
    default:
        return false;
    }
}

// The colour space an nclx profile names, where QColorSpace has it; sRGB,
// which is what an image without a profile is taken for, for the others.
QColorSpace colorSpaceOf(const heif_color_profile_nclx &nclx)
{
    QColorSpace::TransferFunction transfer = QColorSpace::TransferFunction::SRgb;
    float gamma = 0.0f;
    switch (nclx.transfer_characteristics) {
    case heif_transfer_characteristic_IEC_61966_2_1:
        break;
    case heif_transfer_characteristic_linear:
        transfer = QColorSpace::TransferFunction::Linear;
        break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
        transfer = QColorSpace::TransferFunction::Gamma;
        gamma = 2.2f;
        break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
        transfer = QColorSpace::TransferFunction::Gamma;
        gamma = 2.8f;
        break;
    default:
        return QColorSpace(QColorSpace::SRgb);
    }
    switch (nclx.color_primaries) {
    case heif_color_primaries_ITU_R_BT_709_5:
        return QColorSpace(QColorSpace::Primaries::SRgb, transfer, gamma);
    case heif_color_primaries_SMPTE_EG_432_1:
        return QColorSpace(QColorSpace::Primaries::DciP3D65, transfer, gamma);
    case heif_color_primaries_ITU_R_BT_2020_2_and_2100_0:
        return QColorSpace(QPointF(0.3127, 0.3290), QPointF(0.708, 0.292), QPointF(0.170, 0.797),
                           QPointF(0.131, 0.046), transfer, gamma);
    default:
        return QColorSpace(QColorSpace::SRgb);
    }
}

// The file's ICC profile, else its nclx profile: in a 'colr' box, or where
// the encoder left it only in the bitstream, on the decoded image.
QColorSpace colorSpaceOf(const heif_image_handle *handle, const heif_image *decoded)
{
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        QByteArray icc(qsizetype(heif_image_handle_get_raw_color_profile_size(handle)), Qt::Uninitialized);
        if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok) {
            const QColorSpace space = QColorSpace::fromIccProfile(icc);
            if (space.isValid())
                return space;
        }
    }
    heif_color_profile_nclx *nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok || !nclx)
        heif_image_get_nclx_color_profile(decoded, &nclx);
    const Nclx owned(nclx);
    return owned ? colorSpaceOf(*owned) : QColorSpace();
}

// The first metadata block of the type ("Exif", or "mime" of content type
// contentType), as stored.
QByteArray metadataBlock(const heif_image_handle *handle, const char *type, const char *contentType)
{
    const int count = heif_image_handle_get_number_of_metadata_blocks(handle, type);
    if (count <= 0)
        return QByteArray();
    std::vector<heif_item_id> ids(std::size_t(count), 0);
    heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids.data(), count);
    for (const heif_item_id id : ids) {
        const char *blockContentType = heif_image_handle_get_metadata_content_type(handle, id);
        if (contentType && (!blockContentType || std::strcmp(blockContentType, contentType) != 0))
            continue;
        QByteArray block(qsizetype(heif_image_handle_get_metadata_size(handle, id)), Qt::Uninitialized);
        if (heif_image_handle_get_metadata(handle, id, block.data()).code == heif_error_Ok)
            return block;
    }
    return QByteArray();
}

// A HEIF EXIF block starts with the offset of its TIFF header (past an "Exif\0\0"
// some writers keep) as four big-endian bytes.
QByteArray tiffOfExif(const QByteArray &block)
{
    if (block.size() < 4)
        return QByteArray();
    const quint32 offset = (quint32(uchar(block[0])) << 24) | (quint32(uchar(block[1])) << 16)
        | (quint32(uchar(block[2])) << 8) | quint32(uchar(block[3]));
    if (offset >= quint32(block.size() - 4))
        return QByteArray();
    return block.mid(4 + qsizetype(offset));
}

// The decoded interleaved samples in a QImage of the matching layout.
QImage imageOf(const heif_image *decoded, bool sixteenBit, bool alpha, bool premultiplied)
{
    const int width = heif_image_get_primary_width(decoded);
    const int height = heif_image_get_primary_height(decoded);
    int stride = 0;
    const uint8_t *plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    if (!plane)
        return QImage();
    if (!sixteenBit) {
        const QImage::Format format = !alpha  ? QImage::Format_RGB888
            : premultiplied ? QImage::Format_RGBA8888_Premultiplied
                            : QImage::Format_RGBA8888;
        // A view of libheif's buffer, copied by the conversion into Qt's usual layouts.
        const QImage view(plane, width, height, stride, format);
        return view.convertToFormat(!alpha          ? QImage::Format_RGB32
                                    : premultiplied ? QImage::Format_ARGB32_Premultiplied
                                                    : QImage::Format_ARGB32);
    }
    const int bits = heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved);
    const quint32 maximum = (quint32(1) << std::clamp(bits, 1, 16)) - 1;
    const int channels = alpha ? 4 : 3;
    QImage image(width, height,
                 !alpha ? QImage::Format_RGBX64 : premultiplied ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBA64);
    if (image.isNull())
        return image;
    for (int y = 0; y < height; ++y) {
        const auto *in = reinterpret_cast<const quint16 *>(plane + qsizetype(y) * stride);
        auto *out = reinterpret_cast<quint16 *>(image.scanLine(y));
        for (int x = 0; x < width; ++x, in += channels, out += 4) {
            for (int c = 0; c < channels; ++c)
                out[c] = quint16((std::min<quint32>(in[c], maximum) * 65535u + maximum / 2) / maximum);
            if (!alpha)
                out[3] = 65535;
        }
    }
    return image;
}

bool decode(const QByteArray &bytes, Photo *photo, bool *tooLarge, QString *reason)
{
    const Context context(heif_context_alloc());
    if (!context) {
        *reason = QStringLiteral("not enough memory to open the image");
        return false;
    }
    heif_error error = heif_context_read_from_memory_without_copy(context.get(), bytes.constData(),
                                                                  std::size_t(bytes.size()), nullptr);
    if (error.code != heif_error_Ok) {
        *reason = readFailure(error);
        return false;
    }
    heif_image_handle *primary = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &primary);
    if (error.code != heif_error_Ok) {
        *reason = readFailure(error);
        return false;
    }
    const Handle handle(primary);

    // Each cell of a grid is decoded on its own, so one tile shown in every cell
    // costs the time and memory of the whole picture while the file stays tiny.
    const HeifGridCells grid = HeifGridCells::of(bytes);
    if (grid.repeatsTiles()) {
        *reason = QStringLiteral("the file is damaged (its grid repeats tiles: %1 cells, %2 distinct tiles)")
                      .arg(grid.cells)
                      .arg(grid.distinctTiles);
        return false;
    }

    const bool alpha = heif_image_handle_has_alpha_channel(handle.get());
    const bool premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(handle.get());
    const bool sixteenBit = heif_image_handle_get_luma_bits_per_pixel(handle.get()) > 8;
    // libheif sizes a grid by its data and an image by its stream, not by the
    // size its handle reports; the largest of them is budgeted.
    const QSize declared(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
    const auto area = [](const QSize &size) { return size.isValid() ? qint64(size.width()) * size.height() : 0; };
    QSize decodedSize = area(grid.output) > area(declared) ? grid.output : declared;
    if (const QSize coded = HevcPictureSize::largestIn(bytes); area(coded) > area(decodedSize))
        decodedSize = coded;
    const int limitMB = QImageReader::allocationLimit();
    const qint64 need = area(decodedSize) * peakBytesPerPixel(sixteenBit, alpha);
    if (limitMB > 0 && need > qint64(limitMB) * 1024 * 1024) {
        *tooLarge = true;
        *reason = tooLargeToDecode(decodedSize, need, limitMB);
        return false;
    }

    const std::unique_ptr<heif_decoding_options, DecodingOptionsFree> options(heif_decoding_options_alloc());
    options->strict_decoding = 1;
    const heif_chroma chroma = sixteenBit ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                          : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image *decodedImage = nullptr;
    error = heif_decode_image(handle.get(), &decodedImage, heif_colorspace_RGB, chroma, options.get());
    if (error.code != heif_error_Ok) {
        *reason = readFailure(error);
        return false;
    }
    const Image decoded(decodedImage);
    photo->image = imageOf(decoded.get(), sixteenBit, alpha, premultiplied);
    if (photo->image.isNull()) {
        *reason = QStringLiteral("not enough memory to open the image");
        return false;
    }
    photo->image.setColorSpace(colorSpaceOf(handle.get(), decoded.get()));
    // libheif applied the file's rotation, mirror and crop: the picture is upright,
    // and an EXIF orientation tag inside must not turn it again elsewhere.
    photo->turnedUpright = true;
    photo->metadata = PhotoMetadata::fromBlocks(tiffOfExif(metadataBlock(handle.get(), "Exif", nullptr)),
                                                metadataBlock(handle.get(), "mime", "application/rdf+xml"));
    return true;
}

// The image's samples in a new libheif image of the given depth, with its
// colour profile and, where given, the nclx profile to encode with.
Image heifImageOf(const QImage &source, int bits, const heif_color_profile_nclx *nclx, QString *reason)
{
    const bool alpha = source.hasAlphaChannel();
    const bool sixteenBit = bits > 8;
    const heif_chroma chroma = sixteenBit ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                          : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    const QImage samples = source.convertToFormat(sixteenBit ? (alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64)
                                                             : (alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888));
    heif_image *created = nullptr;
    heif_error error = heif_image_create(source.width(), source.height(), heif_colorspace_RGB, chroma, &created);
    Image image(created);
    if (error.code == heif_error_Ok)
        error = heif_image_add_plane(image.get(), heif_channel_interleaved, source.width(), source.height(), bits);
    if (samples.isNull() || error.code != heif_error_Ok) {
        *reason = samples.isNull() ? QStringLiteral("not enough memory") : messageOf(error);
        return Image();
    }
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    const int channels = alpha ? 4 : 3;
    const quint32 maximum = (quint32(1) << bits) - 1;
    for (int y = 0; y < source.height(); ++y) {
        uint8_t *line = plane + qsizetype(y) * stride;
        if (!sixteenBit) {
            std::memcpy(line, samples.constScanLine(y), std::size_t(source.width()) * channels);
            continue;
        }
        const auto *in = reinterpret_cast<const quint16 *>(samples.constScanLine(y));
        auto *out = reinterpret_cast<quint16 *>(line);
        for (int x = 0; x < source.width(); ++x, in += 4, out += channels) {
            for (int c = 0; c < channels; ++c)
                out[c] = quint16((quint32(in[c]) * maximum + 32767u) / 65535u);
        }
    }
    const QByteArray icc = source.colorSpace().isValid() ? source.colorSpace().iccProfile() : QByteArray();
    if (!icc.isEmpty())
        heif_image_set_raw_color_profile(image.get(), "prof", icc.constData(), std::size_t(icc.size()));
    if (nclx)
        heif_image_set_nclx_color_profile(image.get(), nclx);
    return image;
}

heif_error appendTo(heif_context *, const void *data, size_t size, void *target)
{
    static_cast<QByteArray *>(target)->append(static_cast<const char *>(data), qsizetype(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

// A lossy quality that keeps a photo's detail at a quarter of the lossless size.
constexpr int DefaultQuality = 92;

bool encode(const Photo &photo, const QByteArray &format, int quality, QByteArray *encoded, QString *metadataLeftOut,
            QString *reason)
{
    const Context context(heif_context_alloc());
    const heif_encoder_descriptor *descriptor = nullptr;
    heif_encoder *rawEncoder = nullptr;
    if (!context || heif_context_get_encoder_descriptors(context.get(), compressionOf(format), nullptr, &descriptor, 1) < 1
        || heif_context_get_encoder(context.get(), descriptor, &rawEncoder).code != heif_error_Ok) {
        *reason = QStringLiteral("there is no .%1 encoder on this system").arg(QString::fromLatin1(format));
        return false;
    }
    const Encoder encoder(rawEncoder);
    const std::unique_ptr<heif_encoding_options, EncodingOptionsFree> options(heif_encoding_options_alloc());
    const Nclx nclx(heif_nclx_color_profile_alloc());
    bool lossless = false;
    if (quality >= 100 && nclx && heif_encoder_descriptor_supports_lossless_compression(descriptor)) {
        // Lossless only when the samples stay RGB, without chroma subsampling.
        lossless = heif_encoder_set_lossless(encoder.get(), 1).code == heif_error_Ok
            && heif_encoder_set_parameter_string(encoder.get(), "chroma", "444").code == heif_error_Ok;
        if (lossless) {
            nclx->matrix_coefficients = heif_matrix_coefficients_RGB_GBR;
            nclx->full_range_flag = 1;
            // The matrix must be in the file beside any ICC profile.
            options->save_two_colr_boxes_when_ICC_and_nclx_available = 1;
        } else {
            heif_encoder_set_lossless(encoder.get(), 0);
        }
    }
    if (!lossless)
        heif_encoder_set_lossy_quality(encoder.get(), std::clamp(quality, 0, 100));

    // Deep images at the first depth the encoder takes. libheif 1.15 with libaom
    // 3.6 fails on 10-bit AV1, where libaom's assertions abort the process, so
    // AVIF takes 12 bits from libaom.
    std::vector<int> depths = {8};
    if (isSixteenBit(photo.image.format())) {
        const bool aom = std::strcmp(heif_encoder_descriptor_get_id_name(descriptor), "aom") == 0;
        depths = aom ? std::vector<int>{12, 8} : std::vector<int>{10, 12, 8};
    }
    heif_image_handle *rawHandle = nullptr;
    heif_error error{heif_error_Usage_error, heif_suberror_Unspecified, "no depth"};
    for (const int bits : depths) {
        const Image image = heifImageOf(photo.image, bits, lossless ? nclx.get() : nullptr, reason);
        if (!image)
            return false;
        error = heif_context_encode_image(context.get(), image.get(), encoder.get(), options.get(), &rawHandle);
        if (error.code == heif_error_Ok)
            break;
    }
    if (error.code != heif_error_Ok) {
        *reason = QStringLiteral("the image cannot be stored as .%1 (%2)")
                      .arg(QString::fromLatin1(format), messageOf(error));
        return false;
    }
    const Handle handle(rawHandle);

    QByteArray exif;
    QByteArray xmp;
    if (const QString why = photo.metadata.toBlocks(photo.image.size(), &exif, &xmp); !why.isEmpty()) {
        *metadataLeftOut = QStringLiteral("the photo's metadata was left out: %1").arg(why);
    } else {
        heif_error added{heif_error_Ok, heif_suberror_Unspecified, ""};
        if (!exif.isEmpty())
            added = heif_context_add_exif_metadata(context.get(), handle.get(), exif.constData(), int(exif.size()));
        if (added.code == heif_error_Ok && !xmp.isEmpty())
            added = heif_context_add_XMP_metadata(context.get(), handle.get(), xmp.constData(), int(xmp.size()));
        if (added.code != heif_error_Ok)
            *metadataLeftOut = QStringLiteral("the photo's metadata was left out: %1").arg(messageOf(added));
    }

    heif_writer writer{1, &appendTo};
    error = heif_context_write(context.get(), &writer, encoded);
    if (error.code != heif_error_Ok) {
        *reason = QStringLiteral("the image cannot be stored as .%1 (%2)")
                      .arg(QString::fromLatin1(format), messageOf(error));
        return false;
    }
    return true;
}

} // namespace

bool recognises(const QByteArray &start)
{
    if (start.size() < 12)
        return false;
    const heif_filetype_result result =
        heif_check_filetype(reinterpret_cast<const uint8_t *>(start.constData()), int(start.size()));
    return result == heif_filetype_yes_supported || result == heif_filetype_maybe;
}

bool writes(const QByteArray &format)
{
    return format == "heic" || format == "heif" || format == "avif";
}

bool canEncode(const QByteArray &format)
{
    return writes(format) && heif_have_encoder_for_format(compressionOf(format));
}

bool read(QIODevice *device, Photo *photo, bool *tooLarge, QString *reason)
{
    *photo = Photo();
    *tooLarge = false;
    try {
        const QByteArray bytes = device->readAll();
        return decode(bytes, photo, tooLarge, reason);
    } catch (const std::bad_alloc &) {
        *photo = Photo();
        *reason = QStringLiteral("not enough memory to open the image");
        return false;
    }
}

bool write(const Photo &photo, const QByteArray &format, int quality, QByteArray *encoded,
           QString *metadataLeftOut, QString *reason)
{
    encoded->clear();
    metadataLeftOut->clear();
    try {
        return encode(photo, format, quality < 0 ? DefaultQuality : quality, encoded, metadataLeftOut, reason);
    } catch (const std::bad_alloc &) {
        encoded->clear();
        *reason = QStringLiteral("not enough memory to store the image as .%1").arg(QString::fromLatin1(format));
        return false;
    }
}

} // namespace HeifFile
