#include "jpegpatchwriter.h"

#include "jpeglibsupport.h"
#include "jpegmarkers.h"
#include "orientation.h"

#include <QBuffer>
#include <QImageIOHandler>
#include <QImageReader>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace JpegPatchWriter {

namespace {

// Collects compressed bytes in memory owned here, so that an error midway frees
// them like a finished write does (libjpeg's own memory destination leaks then).
struct BufferDestination
{
    jpeg_destination_mgr manager;
    unsigned char *data = nullptr;
    std::size_t capacity = 0;
    std::size_t size = 0;
};

BufferDestination *destinationOf(j_compress_ptr info)
{
    return reinterpret_cast<BufferDestination *>(info->dest);
}

void startBuffer(j_compress_ptr info)
{
    BufferDestination *buffer = destinationOf(info);
    buffer->capacity = 64 * 1024;
    buffer->data = static_cast<unsigned char *>(std::malloc(buffer->capacity));
    if (!buffer->data)
        ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
    buffer->manager.next_output_byte = buffer->data;
    buffer->manager.free_in_buffer = buffer->capacity;
}

// Called when the buffer is full: doubles it.
boolean growBuffer(j_compress_ptr info)
{
    BufferDestination *buffer = destinationOf(info);
    auto *grown = static_cast<unsigned char *>(std::realloc(buffer->data, buffer->capacity * 2));
    if (!grown)
        ERREXIT1(info, JERR_OUT_OF_MEMORY, 1);
    buffer->data = grown;
    buffer->manager.next_output_byte = grown + buffer->capacity;
    buffer->manager.free_in_buffer = buffer->capacity;
    buffer->capacity *= 2;
    return TRUE;
}

void finishBuffer(j_compress_ptr info)
{
    BufferDestination *buffer = destinationOf(info);
    buffer->size = buffer->capacity - buffer->manager.free_in_buffer;
}

struct Compressor
{
    explicit Compressor(ErrorManager &error)
    {
        info.err = &error.library;
        buffer.manager.init_destination = startBuffer;
        buffer.manager.empty_output_buffer = growBuffer;
        buffer.manager.term_destination = finishBuffer;
    }
    ~Compressor()
    {
        jpeg_destroy_compress(&info);
        std::free(buffer.data);
    }
    Compressor(const Compressor &) = delete;
    Compressor &operator=(const Compressor &) = delete;

    jpeg_compress_struct info{};
    BufferDestination buffer;
};

// The guarded steps: each returns false when libjpeg reported an error, whose
// message the error manager then holds.

bool readCoefficients(Decompressor &reader, ErrorManager &error)
{
    if (setjmp(error.jump))
        return false;
    reader.coefficients = jpeg_read_coefficients(&reader.info);
    return true;
}

// Encodes pixels (RGB888 or Grayscale8, in the stored orientation) as the original
// would be: its colour space, sampling factors and quantisation tables.
bool encodePixels(Decompressor &original, QImage &pixels, Compressor &encoder, ErrorManager &error)
{
    if (setjmp(error.jump))
        return false;
    jpeg_create_compress(&encoder.info);
    encoder.info.dest = &encoder.buffer.manager;
    jpeg_copy_critical_parameters(&original.info, &encoder.info);
    encoder.info.image_width = JDIMENSION(pixels.width());
    encoder.info.image_height = JDIMENSION(pixels.height());
    encoder.info.in_color_space = original.info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_compress(&encoder.info, TRUE);
    while (encoder.info.next_scanline < encoder.info.image_height) {
        JSAMPROW row = pixels.scanLine(int(encoder.info.next_scanline));
        jpeg_write_scanlines(&encoder.info, &row, 1);
    }
    jpeg_finish_compress(&encoder.info);
    return true;
}

struct SavedMarker
{
    int code;
    QByteArray data;
};

// The original's markers as a copy keeps them; made before the guarded step that
// writes them, which must create no object with a destructor.
std::vector<SavedMarker> markersToKeep(const jpeg_decompress_struct &original)
{
    std::vector<SavedMarker> markers;
    for (jpeg_saved_marker_ptr marker = original.marker_list; marker; marker = marker->next) {
        const QByteArray data =
            QByteArray::fromRawData(reinterpret_cast<const char *>(marker->data), qsizetype(marker->data_length));
        if (std::optional<QByteArray> kept = JpegMarkers::kept(marker->marker, data))
            markers.push_back({marker->marker, std::move(*kept)});
    }
    return markers;
}

// Writes the original's coefficient arrays, patched or not, with the markers
// it keeps and its mode.
bool writeFile(Decompressor &original, const std::vector<SavedMarker> &markers, Compressor &writer,
               ErrorManager &error)
{
    if (setjmp(error.jump))
        return false;
    jpeg_create_compress(&writer.info);
    writer.info.dest = &writer.buffer.manager;
    jpeg_copy_critical_parameters(&original.info, &writer.info);
    writer.info.arith_code = original.info.arith_code;
    // Huffman tables fitted to the data: never larger than the defaults. Arithmetic
    // coding adapts by itself, and libjpeg refuses the two together.
    writer.info.optimize_coding = !original.info.arith_code;
    writer.info.restart_interval = original.info.restart_interval;
    if (original.info.progressive_mode)
        jpeg_simple_progression(&writer.info);
    // The original's own JFIF and Adobe markers are among those copied below.
    writer.info.write_JFIF_header = FALSE;
    writer.info.write_Adobe_marker = FALSE;
    jpeg_write_coefficients(&writer.info, original.coefficients);
    for (const SavedMarker &marker : markers)
        jpeg_write_marker(&writer.info, marker.code, reinterpret_cast<const JOCTET *>(marker.data.constData()),
                          unsigned(marker.data.size()));
    jpeg_finish_compress(&writer.info);
    return true;
}

// The MCU layout in the stored orientation. A single-component file is coded one
// block at a time, so its MCU is one block whatever its sampling factors say.
struct McuGrid
{
    explicit McuGrid(const jpeg_decompress_struct &info)
        : single(info.num_components == 1),
          width(single ? DCTSIZE : DCTSIZE * info.max_h_samp_factor),
          height(single ? DCTSIZE : DCTSIZE * info.max_v_samp_factor),
          columns(int((info.image_width + width - 1) / width)),
          rows(int((info.image_height + height - 1) / height))
    {
    }
    int blocksAcross(const jpeg_component_info &component) const { return single ? 1 : component.h_samp_factor; }
    int blocksDown(const jpeg_component_info &component) const { return single ? 1 : component.v_samp_factor; }

    bool single;
    int width;   // pixels of one MCU
    int height;
    int columns; // MCUs across the image, the last one possibly cut by the edge
    int rows;
};

// Copies the coefficients of the marked MCUs of one MCU row from band, the
// encoding of that row's MCUs first to last, into the original's arrays.
bool splice(Decompressor &original, Decompressor &band, ErrorManager &error, const McuGrid &grid, int row,
            int first, int last, const std::uint8_t *marked)
{
    if (setjmp(error.jump))
        return false;
    for (int c = 0; c < original.info.num_components; ++c) {
        const jpeg_component_info &component = original.info.comp_info[c];
        const int across = grid.blocksAcross(component);
        const int down = grid.blocksDown(component);
        JBLOCKARRAY target = original.info.mem->access_virt_barray(
            reinterpret_cast<j_common_ptr>(&original.info), original.coefficients[c], JDIMENSION(row * down),
            JDIMENSION(down), TRUE);
        JBLOCKARRAY source = band.info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&band.info),
                                                               band.coefficients[c], 0, JDIMENSION(down), FALSE);
        for (int column = first; column <= last; ++column) {
            if (!marked[column])
                continue;
            for (int y = 0; y < down; ++y)
                std::memcpy(target[y] + column * across, source[y] + (column - first) * across,
                            sizeof(JBLOCK) * std::size_t(across));
        }
    }
    return true;
}

// Runs use on a reader of bytes that turns the image upright as its orientation
// metadata says, which gives the pixels ImageFile::read gives.
template <typename Use>
auto withReader(const QByteArray &bytes, Use use)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return use(reader);
}

// Flags, row by row in the grid, the MCUs that hold a pixel that changed marks.
std::vector<std::uint8_t> markTouched(const QImage &changed, const Orientation &orientation, const McuGrid &grid)
{
    std::vector<std::uint8_t> marked(std::size_t(grid.columns) * std::size_t(grid.rows), 0);
    const auto mark = [&](int x, int y) {
        const QPoint stored = orientation.toStored(QPoint(x, y));
        const int column = stored.x() / grid.width;
        marked[std::size_t(stored.y() / grid.height) * std::size_t(grid.columns) + std::size_t(column)] = 1;
    };
    const int width = changed.width();
    const int height = changed.height();
    if (changed.format() == QImage::Format_Grayscale8 || changed.format() == QImage::Format_Alpha8) {
        for (int y = 0; y < height; ++y) {
            const uchar *line = changed.constScanLine(y);
            for (int x = 0; x < width; ++x)
                if (line[x])
                    mark(x, y);
        }
        return marked;
    }
    const bool wide = changed.format() == QImage::Format_ARGB32 || changed.format() == QImage::Format_RGB32
        || changed.format() == QImage::Format_ARGB32_Premultiplied;
    const QImage argb = wide ? changed : changed.convertToFormat(QImage::Format_ARGB32);
    if (argb.isNull())
        throw std::bad_alloc();
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < width; ++x)
            if (line[x])
                mark(x, y);
    }
    return marked;
}

// The pixels of stored, a rectangle in the stored orientation, taken from the
// upright image and turned back.
QImage storedPixels(const QImage &image, const Orientation &orientation, const QRect &stored, QImage::Format format)
{
    const QRect upright = orientation.toUpright(stored);
    const QImage piece = image.copy(upright).convertToFormat(format);
    QImage pixels(stored.size(), format);
    if (piece.isNull() || pixels.isNull())
        throw std::bad_alloc();
    const int bytes = format == QImage::Format_Grayscale8 ? 1 : 3;
    uchar *bits = pixels.bits();
    const qsizetype stride = pixels.bytesPerLine();
    for (int y = 0; y < piece.height(); ++y) {
        const uchar *line = piece.constScanLine(y);
        for (int x = 0; x < piece.width(); ++x) {
            const QPoint at = orientation.toStored(QPoint(upright.x() + x, upright.y() + y)) - stored.topLeft();
            std::memcpy(bits + at.y() * stride + at.x() * bytes, line + x * bytes, std::size_t(bytes));
        }
    }
    return pixels;
}

JpegPatch refused(JpegPatchRefusal refusal, const QString &reason)
{
    JpegPatch patch;
    patch.refusal = refusal;
    patch.reason = reason;
    return patch;
}

// After the original was read: libjpeg cannot produce the file again.
JpegPatch refusedToEncode(const ErrorManager &error)
{
    if (error.code == JERR_OUT_OF_MEMORY)
        return refused(JpegPatchRefusal::OutOfMemory, QStringLiteral("not enough memory"));
    return refused(JpegPatchRefusal::Unsupported,
                   QStringLiteral("libjpeg cannot re-encode it: %1").arg(QString::fromLocal8Bit(error.message)));
}

bool colourSpaceKept(const jpeg_decompress_struct &info)
{
    return (info.jpeg_color_space == JCS_GRAYSCALE && info.num_components == 1)
        || ((info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB) && info.num_components == 3);
}

// libjpeg encodes from pixels only where each component's sampling divides the largest.
bool samplingEncodable(const jpeg_decompress_struct &info)
{
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info &component = info.comp_info[c];
        if (info.max_h_samp_factor % component.h_samp_factor || info.max_v_samp_factor % component.v_samp_factor)
            return false;
    }
    return true;
}

// Quantisation steps run from 1 up; libjpeg reads a zero step but would divide by
// it when encoding.
bool stepsValid(const jpeg_decompress_struct &info)
{
    for (int c = 0; c < info.num_components; ++c) {
        const JQUANT_TBL *table = info.quant_tbl_ptrs[info.comp_info[c].quant_tbl_no];
        if (!table || std::find(table->quantval, table->quantval + DCTSIZE2, 0) != table->quantval + DCTSIZE2)
            return false;
    }
    return true;
}

JpegPatch patch(const QByteArray &original, const QImage &image, const QImage &changed)
{
    if (original.size() < 2 || uchar(original[0]) != 0xff || uchar(original[1]) != 0xd8)
        return refused(JpegPatchRefusal::NotJpeg, QStringLiteral("the original is not a JPEG file"));

    ErrorManager error;
    initErrors(error);
    const auto *data = reinterpret_cast<const unsigned char *>(original.constData());
    Decompressor source(error);
    if (!readHeader(source, error, data, std::size_t(original.size()), true)) {
        if (error.code == JERR_BAD_PRECISION)
            return refused(JpegPatchRefusal::Precision, QStringLiteral("the original has 12-bit samples"));
        return refused(JpegPatchRefusal::Damaged, QString::fromLocal8Bit(error.message));
    }
    if (!colourSpaceKept(source.info))
        return refused(JpegPatchRefusal::ColourSpace,
                       QStringLiteral("the original's colour space is neither grey, YCbCr nor RGB"));
    if (!samplingEncodable(source.info))
        return refused(JpegPatchRefusal::Unsupported, QStringLiteral("the original has fractional sampling factors"));

    const Orientation orientation(withReader(original, [](QImageReader &reader) { return reader.transformation(); }),
                                  QSize(int(source.info.image_width), int(source.info.image_height)));
    if (image.size() != orientation.uprightSize())
        return refused(JpegPatchRefusal::SizeMismatch, QStringLiteral("the image is not the original's size"));
    if (changed.size() != image.size())
        return refused(JpegPatchRefusal::SizeMismatch, QStringLiteral("the map of changes is not the image's size"));
    if (!readCoefficients(source, error))
        return refused(JpegPatchRefusal::Damaged, QString::fromLocal8Bit(error.message));
    if (!stepsValid(source.info))
        return refused(JpegPatchRefusal::Damaged, QStringLiteral("the original has a quantisation step of zero"));

    const McuGrid grid(source.info);
    const std::vector<std::uint8_t> marked = markTouched(changed, orientation, grid);
    JpegPatch result;
    result.mcus = qint64(marked.size());
    result.touchedMcus = std::count(marked.begin(), marked.end(), std::uint8_t(1));
    if (result.touchedMcus == 0) {
        result.bytes = original;
        return result;
    }

    // One MCU row at a time, the span from its first to its last touched MCU is
    // encoded from pixels: memory and time follow the changes, not the photo.
    const QImage::Format format = grid.single ? QImage::Format_Grayscale8 : QImage::Format_RGB888;
    for (int row = 0; row < grid.rows; ++row) {
        const std::uint8_t *line = marked.data() + std::size_t(row) * std::size_t(grid.columns);
        int first = 0;
        while (first < grid.columns && !line[first])
            ++first;
        if (first == grid.columns)
            continue;
        int last = grid.columns - 1;
        while (!line[last])
            --last;
        const int left = first * grid.width;
        const int top = row * grid.height;
        const QRect stored(left, top, std::min((last + 1) * grid.width, orientation.storedSize().width()) - left,
                           std::min(top + grid.height, orientation.storedSize().height()) - top);
        QImage pixels = storedPixels(image, orientation, stored, format);

        Compressor encoder(error);
        if (!encodePixels(source, pixels, encoder, error))
            return refusedToEncode(error);
        Decompressor band(error);
        if (!readHeader(band, error, encoder.buffer.data, encoder.buffer.size, false)
            || !readCoefficients(band, error) || !splice(source, band, error, grid, row, first, last, line))
            return refusedToEncode(error);
    }

    const std::vector<SavedMarker> markers = markersToKeep(source.info);
    Compressor writer(error);
    if (!writeFile(source, markers, writer, error))
        return refusedToEncode(error);
    result.bytes = QByteArray(reinterpret_cast<const char *>(writer.buffer.data), qsizetype(writer.buffer.size));
    return result;
}

} // namespace

QImage openedImage(const QByteArray &original)
{
    return withReader(original, [](QImageReader &reader) { return reader.read(); });
}

JpegPatch write(const QByteArray &original, const QImage &image, const QImage &changed)
{
    try {
        return patch(original, image, changed);
    } catch (const std::bad_alloc &) {
        return refused(JpegPatchRefusal::OutOfMemory, QStringLiteral("not enough memory"));
    }
}

} // namespace JpegPatchWriter
