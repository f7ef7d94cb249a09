// Saving an edited JPEG by re-encoding only the MCUs that hold a change: outside
// them pixels and coefficients stay the original's, for every layout a photo comes
// in, over many saves, and on real photographs; everything else is refused.

#include "enginetestsupport.h"
#include "changemap.h"
#include "jpegpatchwriter.h"
#include "photometadata.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace {

// How a fixture is coded. Chroma is always sampled 1x1 against the luma's factors.
struct Layout
{
    // The fields are filled by position in the test rows, so their order is part of the interface:
    // Layout{JCS_YCbCr, 2, 2, false, false, 6} sets the orientation to 6 and leaves restartRows at
    // 0. A field put in the middle would silently shift the meaning of those rows.
    J_COLOR_SPACE space = JCS_YCbCr;
    int lumaH = 2;
    int lumaV = 2;
    bool progressive = false;
    bool arithmetic = false;
    int orientation = 1; // the EXIF tag; 1 is upright
    // MCU rows between restart markers, 0 for none. libjpeg turns it into an interval in MCUs: one
    // row of a picture 253 pixels wide with 16-pixel MCUs gives an interval of 16, which
    // verifyKept later compares.
    int restartRows = 0;
};

// APP1 with a big-endian TIFF block holding one tag: the orientation.
QByteArray exifOrientation(int orientation)
{
    const char bytes[] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 0x2a, 0, 0, 0, 8, 0, 1, 0x01, 0x12,
                          0, 3, 0, 0, 0, 1, 0, char(orientation), 0, 0, 0, 0, 0, 0};
    // The length must be passed, because the block holds zero bytes and a constructor taking just
    // the pointer would stop at the first of them.
    return QByteArray(bytes, sizeof bytes);
}

// Codes stored (RGB888 or Grayscale8, in the file's stored orientation) with
// libjpeg as a camera would, with an XMP and a comment marker besides.
QByteArray encode(const QImage &stored, const Layout &layout, int quality = 90)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The standard handler ends the whole process on a fatal libjpeg error, so encode has no
    // failure path and its callers need not check for an empty result.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    // jpeg_mem_dest allocates this buffer and replaces it as the output grows. Pointer and size
    // are final only after jpeg_finish_compress, and the caller has to release the memory with
    // free.
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    const bool grey = layout.space == JCS_GRAYSCALE;
    const bool inks = layout.space == JCS_CMYK || layout.space == JCS_YCCK;
    const QImage pixels = stored.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    info.image_width = JDIMENSION(pixels.width());
    info.image_height = JDIMENSION(pixels.height());
    info.input_components = grey ? 1 : inks ? 4 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : inks ? JCS_CMYK : JCS_RGB;
    // The order of these calls matters. The defaults depend on in_color_space, and
    // jpeg_set_colorspace fills in the component table again, sampling factors included, so the
    // layout's own factors have to be written after both or they would be lost.
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, layout.space);
    jpeg_set_quality(&info, quality, TRUE);
    info.comp_info[0].h_samp_factor = layout.lumaH;
    info.comp_info[0].v_samp_factor = layout.lumaV;
    info.optimize_coding = !layout.arithmetic; // arithmetic coding adapts by itself
    info.arith_code = layout.arithmetic;
    info.restart_in_rows = layout.restartRows;
    // The scan script is built from the number of components and the colour space, so this has to
    // follow jpeg_set_colorspace.
    if (layout.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    // libjpeg accepts extra markers only between jpeg_start_compress and the first scanline. An
    // upright fixture gets no EXIF at all, so files without an orientation tag are covered as
    // well.
    if (layout.orientation != 1) {
        const QByteArray exif = exifOrientation(layout.orientation);
        jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET *>(exif.constData()), exif.size());
    }
    const char xmp[] = "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
    // The text holds a NUL after its identifier, so its length comes from sizeof and not from
    // strlen; the 1 taken off is the terminator the compiler adds.
    jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET *>(xmp), sizeof xmp - 1);
    jpeg_write_marker(&info, JPEG_COM, reinterpret_cast<const JOCTET *>("fixture"), 7);
    std::vector<JSAMPLE> row(std::size_t(pixels.width()) * 4);
    while (info.next_scanline < info.image_height) {
        const uchar *line = pixels.constScanLine(int(info.next_scanline));
        JSAMPROW rows[] = {row.data()};
        if (inks) {
            for (int x = 0; x < pixels.width(); ++x) {
                // Plain complement with no black: a red of 40 becomes a cyan of 215. The source is
                // RGB888 here, hence three bytes a pixel read and four written.
                for (int c = 0; c < 3; ++c)
                    row[std::size_t(x) * 4 + c] = JSAMPLE(255 - line[x * 3 + c]);
                row[std::size_t(x) * 4 + 3] = 0;
            }
        } else {
            // Copies just the pixel bytes, since QImage pads its lines to four bytes: 253 RGB888
            // pixels take 759 bytes in a line of 760. The copy also gives libjpeg the writable row
            // pointer its interface asks for.
            std::memcpy(row.data(), line, std::size_t(pixels.width()) * (grey ? 1 : 3));
        }
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Copies the bytes out before the buffer is freed; a QByteArray merely wrapping the buffer
    // would dangle.
    const QByteArray bytes(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}

// A photo-like picture: gradients with fine texture, every channel within 40..215,
// so that neither pure magenta nor white occurs in it even after JPEG coding.
QImage picture(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    // The fixed seed makes two calls with the same size return the same picture, so a test can
    // call this again instead of keeping the image.
    QRandomGenerator random(7);
    // The noise runs from -4 to 4. The clamp does real work at the dark end: red at the left edge
    // can fall to 60 - 20 - 4 = 36 and is lifted to 40.
    const auto channel = [&](double value) { return std::clamp(int(value) + int(random.bounded(9)) - 4, 40, 215); };
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // The three channels draw from the generator in separate statements, which fixes their
            // order. As arguments of one call they could be evaluated in any order, and the
            // picture would depend on the compiler.
            const int red = channel(60 + 100.0 * x / size.width() + 20 * std::sin(y / 5.0));
            const int green = channel(60 + 100.0 * y / size.height() + 20 * std::sin(x / 7.0));
            const int blue = channel(128 + 30 * std::sin((x + y) / 9.0));
            image.setPixel(x, y, qRgb(red, green, blue));
        }
    }
    return image;
}

// Qt's decoding of bytes left in their stored orientation; turn receives what Qt
// does to turn them upright.
QImage readStored(const QByteArray &bytes, QImageIOHandler::Transformations *turn = nullptr)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    // Asked before the read and with automatic turning off, so turn describes a step that has not
    // been applied to the returned pixels.
    if (turn)
        *turn = reader.transformation();
    return reader.read();
}

// Qt turns stored pixels upright by mirroring and flipping, then a quarter turn
// clockwise; these undo and redo that with Qt's own exact image operations.
QImage toStored(const QImage &upright, QImageIOHandler::Transformations turn)
{
    // The steps run in the reverse order of toUpright: first the quarter turn back, then mirror
    // and flip, which are their own inverses. With orientation 6 an upright 189x253 image becomes
    // the stored 253x189. Swapping the steps would give wrong pixels for the orientations that
    // combine a turn with a single mirroring.
    QImage image = upright;
    if (turn & QImageIOHandler::TransformationRotate90)
        image = image.transformed(QTransform().rotate(-90));
    return image.mirrored(turn & QImageIOHandler::TransformationMirror, turn & QImageIOHandler::TransformationFlip);
}

QImage toUpright(const QImage &stored, QImageIOHandler::Transformations turn)
{
    // Mirror and flip come before the quarter turn, as in Qt. A three-quarter turn needs no case
    // of its own: Qt expresses it as mirror, flip and a quarter turn together.
    QImage image =
        stored.mirrored(turn & QImageIOHandler::TransformationMirror, turn & QImageIOHandler::TransformationFlip);
    if (turn & QImageIOHandler::TransformationRotate90)
        image = image.transformed(QTransform().rotate(90));
    return image;
}

bool marks(const QImage &map, int x, int y)
{
    // Greyscale maps are read as raw bytes because pixel() returns an opaque colour: an unmarked 0
    // would come back as 0xff000000 and count as marked. In the other formats used here an
    // unmarked pixel is wholly zero, alpha included. The coordinates must lie inside the map.
    return map.format() == QImage::Format_Grayscale8 ? map.constScanLine(y)[x] != 0 : map.pixel(x, y) != 0;
}

int markedPixels(const QImage &map)
{
    int count = 0;
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x)
            count += marks(map, x, y);
    return count;
}

// Paints every pixel the mask marks in a colour the picture never holds.
QImage painted(const QImage &image, const QImage &mask)
{
    QImage result = image;
    // Magenta would not do for a grey image: its grey by qGray is 127, within the picture's
    // 40..215, so a painted pixel could equal the old one and drop out of the computed changes.
    const QColor colour = image.format() == QImage::Format_Grayscale8 ? QColor(Qt::white) : QColor(Qt::magenta);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (marks(mask, x, y))
                result.setPixelColor(x, y, colour);
    return result;
}

QImage discs(const QSize &size, const QList<QPair<QPoint, int>> &centresAndRadii)
{
    QImage mask(size, QImage::Format_ARGB32);
    // A new QImage has undefined contents, and marks takes a non-zero pixel as set, so the mask
    // has to start as transparent black.
    mask.fill(0);
    for (const auto &[centre, radius] : centresAndRadii) {
        const QImage disc = discMask(size, centre, radius);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                if (disc.pixel(x, y))
                    mask.setPixel(x, y, disc.pixel(x, y));
    }
    return mask;
}

// One colour component of a decoded file, with its coefficients as one flat array: blocks row by
// row from the top left, DCTSIZE2 values each, still quantised as they are in the file.
struct Component
{
    int h = 0;
    int v = 0;
    // The width can fall short of what the MCUs have room for: 100 pixels at 2x1 sampling give 13
    // luma blocks, while the 7 MCUs across hold 14.
    int blocksWide = 0; // blocks that hold image pixels, without the padding of the last MCU
    int blocksHigh = 0;
    std::vector<UINT16> quantisation;
    std::vector<JCOEF> coefficients;

    const JCOEF *block(int x, int y) const
    {
        // With 32 blocks across, block (2, 1) starts at value (1 * 32 + 2) * 64 = 2176. The
        // pointer stays valid only while the vector is not resized.
        return coefficients.data() + (std::size_t(y) * std::size_t(blocksWide) + std::size_t(x)) * DCTSIZE2;
    }
};

// What a file holds as libjpeg reads it.
struct Contents
{
    QSize size;
    J_COLOR_SPACE space = JCS_UNKNOWN;
    bool progressive = false;
    bool arithmetic = false;
    unsigned restartInterval = 0;
    long warnings = 0;
    std::vector<Component> components;
    QList<QPair<int, QByteArray>> markers;

    // The pixels one MCU covers. A file with a single component codes one block per MCU whatever
    // its sampling factors say, so it is handled first. Otherwise the largest factors decide: luma
    // 2x1 with chroma 1x1 gives 16x8.
    QSize mcu() const
    {
        if (components.size() == 1)
            return QSize(DCTSIZE, DCTSIZE);
        int h = 0;
        int v = 0;
        for (const Component &component : components) {
            h = std::max(h, component.h);
            v = std::max(v, component.v);
        }
        return QSize(DCTSIZE * h, DCTSIZE * v);
    }
};

Contents readContents(const QByteArray &bytes)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    // A file libjpeg cannot read at all ends the test process here. Damage it can work around just
    // raises num_warnings, which is kept in Contents so that verifyKept can demand zero.
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size());
    // Markers are dropped unless asked for before jpeg_read_header. The limit of 0xffff is above
    // the largest marker payload, so none is cut short.
    jpeg_save_markers(&info, JPEG_COM, 0xffff);
    for (int n = 0; n < 16; ++n)
        jpeg_save_markers(&info, JPEG_APP0 + n, 0xffff);
    jpeg_read_header(&info, TRUE);
    // Reads the file to its end, all scans of a progressive one included, so the coefficients are
    // final and the quantisation tables are set. The arrays belong to info and go with
    // jpeg_destroy_decompress, which is why the loop below copies them.
    jvirt_barray_ptr *arrays = jpeg_read_coefficients(&info);
    Contents contents;
    contents.size = QSize(int(info.image_width), int(info.image_height));
    contents.space = info.jpeg_color_space;
    contents.progressive = info.progressive_mode;
    contents.arithmetic = info.arith_code;
    contents.restartInterval = info.restart_interval;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info &in = info.comp_info[c];
        Component component;
        component.h = in.h_samp_factor;
        component.v = in.v_samp_factor;
        component.blocksWide = int(in.width_in_blocks);
        component.blocksHigh = int(in.height_in_blocks);
        component.quantisation.assign(in.quant_table->quantval, in.quant_table->quantval + DCTSIZE2);
        for (JDIMENSION y = 0; y < in.height_in_blocks; ++y) {
            // Asks for one block row at a time, and the pointer is good only until the next
            // access. The blocks of a row lie next to each other, so a single insert takes them
            // all, and stopping at width_in_blocks leaves out the padding blocks.
            JBLOCKARRAY row =
                info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info), arrays[c], y, 1, FALSE);
            const JCOEF *first = row[0][0];
            component.coefficients.insert(component.coefficients.end(), first,
                                          first + std::size_t(in.width_in_blocks) * DCTSIZE2);
        }
        contents.components.push_back(std::move(component));
    }
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next)
        contents.markers.append({marker->marker, QByteArray(reinterpret_cast<const char *>(marker->data),
                                                            qsizetype(marker->data_length))});
    jpeg_finish_decompress(&info);
    contents.warnings = error.num_warnings;
    jpeg_destroy_decompress(&info);
    return contents;
}

// The MCUs of a file (in its stored orientation) that hold a marked pixel of a
// stored-orientation map of changes.
struct TouchedMcus
{
    // The map must be in the file's stored orientation and no larger than the file, or the index
    // would leave the array. A null map has no pixels to visit and marks nothing, which
    // tenSavesKeepEverythingOutsideTheChanges uses to start an empty union. Both sides round up:
    // 253 pixels in MCUs of 16 make 268 / 16 = 16 columns.
    TouchedMcus(const Contents &file, const QImage &storedChanges)
        : unit(file.mcu()),
          columns((file.size.width() + unit.width() - 1) / unit.width()),
          rows((file.size.height() + unit.height() - 1) / unit.height()),
          touched(std::size_t(columns) * std::size_t(rows), false)
    {
        for (int y = 0; y < storedChanges.height(); ++y)
            for (int x = 0; x < storedChanges.width(); ++x)
                if (marks(storedChanges, x, y))
                    touched[index(x / unit.width(), y / unit.height())] = true;
    }

    // Both must come from the same grid: the flags are joined by index, with no check of the
    // number of columns or rows.
    void add(const TouchedMcus &other)
    {
        for (std::size_t i = 0; i < touched.size(); ++i)
            touched[i] = touched[i] || other.touched[i];
    }

    qint64 count() const { return std::count(touched.begin(), touched.end(), true); }
    std::size_t index(int column, int row) const
    {
        return std::size_t(row) * std::size_t(columns) + std::size_t(column);
    }
    bool holds(int column, int row) const { return touched[index(column, row)]; }
    bool holdsPixel(int x, int y) const { return holds(x / unit.width(), y / unit.height()); }

    // Within band pixels of a touched MCU; MCUs are wider than the band, so the
    // corners of the square around the pixel meet every MCU it reaches.
    bool nearPixel(int x, int y, int band) const
    {
        // The band exists because smooth chroma upsampling mixes in the neighbouring chroma
        // sample, so a pixel just outside a re-encoded MCU can change although its own
        // coefficients did not. The clamp keeps the corners on the grid: with 16 columns of 16
        // pixels, x stops at 255 even if the image ends at 252.
        for (const int dx : {-band, band})
            for (const int dy : {-band, band})
                if (holdsPixel(std::clamp(x + dx, 0, columns * unit.width() - 1),
                               std::clamp(y + dy, 0, rows * unit.height() - 1)))
                    return true;
        return false;
    }

    // Whether the block (x, y) of component belongs to a touched MCU.
    bool holdsBlock(const Component &component, bool single, int x, int y) const
    {
        // With several components a block's place divided by its sampling factors is its MCU: luma
        // block (5, 3) at 2x2 lies in MCU (2, 1), and a chroma block at 1x1 has its MCU's own
        // numbers. A single component has MCUs of one block, so the factors must not be used
        // there.
        return single ? holdsPixel(x * DCTSIZE, y * DCTSIZE) : holds(x / component.h, y / component.v);
    }

    // These four are initialised in the order they are declared: columns and rows are computed
    // from unit, and the size of touched from both. Reordering the declarations would make the
    // constructor read values not yet set.
    QSize unit;
    int columns;
    int rows;
    std::vector<bool> touched;
};

// Blocks of after that differ from before; in touched MCUs when inside, else in the others.
int differingBlocks(const Contents &before, const Contents &after, const TouchedMcus &mcus, bool inside)
{
    int count = 0;
    // Takes the component count and block counts from before alone, so after must have the same
    // layout; verifyKept compares size and sampling factors first for that reason.
    for (std::size_t c = 0; c < before.components.size(); ++c) {
        const Component &was = before.components[c];
        const Component &is = after.components[c];
        for (int y = 0; y < was.blocksHigh; ++y)
            for (int x = 0; x < was.blocksWide; ++x)
                if (mcus.holdsBlock(was, before.components.size() == 1, x, y) == inside
                    && std::memcmp(was.block(x, y), is.block(x, y), sizeof(JCOEF) * DCTSIZE2))
                    ++count;
    }
    return count;
}

// Pixels of the stored decodes that differ outside the touched MCUs and their two-pixel band.
int differingPixelsOutside(const QImage &before, const QImage &after, const TouchedMcus &mcus)
{
    int count = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (!mcus.nearPixel(x, y, 2) && before.pixel(x, y) != after.pixel(x, y))
                ++count;
    return count;
}

// Mean absolute channel difference over the pixels of the touched MCUs.
double errorInside(const QImage &decoded, const QImage &wanted, const TouchedMcus &mcus)
{
    double sum = 0;
    qint64 samples = 0;
    for (int y = 0; y < decoded.height(); ++y) {
        for (int x = 0; x < decoded.width(); ++x) {
            if (!mcus.holdsPixel(x, y))
                continue;
            const QRgb a = decoded.pixel(x, y);
            const QRgb b = wanted.pixel(x, y);
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            samples += 3;
        }
    }
    // With no touched MCU there is nothing to average, and 0 avoids dividing by zero. One pixel
    // off by 3, 0 and 6 counts three samples and gives a mean of 3.
    return samples ? sum / double(samples) : 0;
}

// The original's markers but its EXIF and XMP (APP1), which the photo's saver
// writes again from the metadata it read.
// Exiv2 ends a comment it writes again with a NUL, which readers ignore.
QList<QPair<int, QByteArray>> withoutApp1(QList<QPair<int, QByteArray>> markers)
{
    // Works on its own copy of the list. verifyKept puts both sides through this, so a comment
    // saved with a NUL equals the same comment without one.
    markers.removeIf([](const QPair<int, QByteArray> &marker) { return marker.first == JPEG_APP0 + 1; });
    for (QPair<int, QByteArray> &marker : markers) {
        if (marker.first == JPEG_COM && marker.second.endsWith('\0'))
            marker.second.chop(1);
    }
    return markers;
}

// Everything a patched file must keep of its original: the layout, its markers,
// the coefficients of every block outside the touched MCUs, and the decoded pixels
// outside those MCUs and their two-pixel band.
void verifyKept(const QByteArray &original, const QByteArray &saved, const TouchedMcus &mcus)
{
    const Contents before = readContents(original);
    const Contents after = readContents(saved);
    // A failing QCOMPARE returns from this function alone; the calling test carries on unless it
    // looks at QTest::currentTestFailed.
    QCOMPARE(after.warnings, 0L);
    QCOMPARE(after.size, before.size);
    QCOMPARE(after.space, before.space);
    QCOMPARE(after.progressive, before.progressive);
    QCOMPARE(after.arithmetic, before.arithmetic);
    QCOMPARE(after.restartInterval, before.restartInterval);
    QCOMPARE(withoutApp1(after.markers), withoutApp1(before.markers));
    // Has to come before the loop, which indexes both lists with the original's count.
    QCOMPARE(after.components.size(), before.components.size());
    for (std::size_t c = 0; c < before.components.size(); ++c) {
        QCOMPARE(after.components[c].h, before.components[c].h);
        QCOMPARE(after.components[c].v, before.components[c].v);
        QCOMPARE(after.components[c].quantisation, before.components[c].quantisation);
    }
    QCOMPARE(differingBlocks(before, after, mcus, false), 0);
    // Equal coefficients do not cover this by themselves: the pixels also depend on their
    // neighbours and on how Qt reads the saved file, so the decoded result is compared too.
    QCOMPARE(differingPixelsOutside(readStored(original), readStored(saved), mcus), 0);
}

} // namespace

// Lets the type be a column of test data, stored by addColumn and taken out again by QFETCH.
Q_DECLARE_METATYPE(Layout)
Q_DECLARE_METATYPE(JpegPatchRefusal)

class TestJpegPatchWriter : public QObject
{
    Q_OBJECT

private slots:
    void keepsUntouchedBlocks_data();
    void keepsUntouchedBlocks();
    void tenSavesKeepEverythingOutsideTheChanges();
    void unchangedImageKeepsTheFile();
    void changedPixels_data();
    void changedPixels();
    void refuses_data();
    void refuses();
    void refusesEveryTruncation();
    void cameraPhotos_data();
    void cameraPhotos();
};

void TestJpegPatchWriter::keepsUntouchedBlocks_data()
{
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<QSize>("size");
    const QSize aligned(256, 192);
    // 253 is 15 * 16 + 13 and 189 is 11 * 16 + 13, so with 16-pixel MCUs the last column and the
    // last row are each filled for 13 pixels; with 8-pixel ones 5 remain.
    const QSize odd(253, 189); // a multiple of no MCU size
    for (const bool progressive : {false, true}) {
        const char *mode = progressive ? "progressive" : "baseline";
        QTest::addRow("%s 4:4:4", mode) << Layout{JCS_YCbCr, 1, 1, progressive} << aligned;
        QTest::addRow("%s 4:2:2", mode) << Layout{JCS_YCbCr, 2, 1, progressive} << aligned;
        QTest::addRow("%s 4:2:0", mode) << Layout{JCS_YCbCr, 2, 2, progressive} << aligned;
        QTest::addRow("%s grey", mode) << Layout{JCS_GRAYSCALE, 1, 1, progressive} << odd;
        QTest::addRow("%s 4:2:0, odd size", mode) << Layout{JCS_YCbCr, 2, 2, progressive} << odd;
        QTest::addRow("%s 4:2:2, odd size", mode) << Layout{JCS_YCbCr, 2, 1, progressive} << odd;
    }
    QTest::newRow("RGB colour space") << Layout{JCS_RGB, 1, 1} << odd;
    QTest::newRow("arithmetic coding") << Layout{JCS_YCbCr, 2, 2, false, true} << odd;
    QTest::newRow("restart markers") << Layout{JCS_YCbCr, 2, 2, false, false, 1, 1} << odd;
    for (int orientation = 2; orientation <= 8; ++orientation)
        QTest::addRow("orientation %d", orientation) << Layout{JCS_YCbCr, 2, 2, false, false, orientation} << odd;
    QTest::newRow("orientation 6, progressive 4:2:2") << Layout{JCS_YCbCr, 2, 1, true, false, 6} << odd;
}

void TestJpegPatchWriter::keepsUntouchedBlocks()
{
    QFETCH(Layout, layout);
    QFETCH(QSize, size);
    const QByteArray original = encode(picture(size), layout);
    QImageIOHandler::Transformations turn;
    const QImage stored = readStored(original, &turn);
    const QImage opened = JpegPatchWriter::openedImage(original);
    // The test's own turning agrees with Qt's.
    QCOMPARE(toUpright(stored, turn), opened);

    // A disc inside and one on the bottom right corner, whose MCU the edge may cut.
    const QSize upright = opened.size();
    // Placed by the upright size, since orientations 5 to 8 swap the sides. At 256x192 the centres
    // are (85, 96) and (254, 190), the second disc reaching the right and bottom edges.
    const QImage mask = discs(upright, {{QPoint(upright.width() / 3, upright.height() / 2), 5},
                                        {QPoint(upright.width() - 2, upright.height() - 2), 3}});
    const QImage edited = painted(opened, mask);
    const QImage changed = ChangeMap::between(opened, edited);
    // Holds because the paint colour does not occur in the picture: each painted pixel really
    // differs, and no other pixel was touched.
    QCOMPARE(markedPixels(changed), paintedPixels(mask));

    const JpegPatch patch = JpegPatchWriter::write(original, edited, changed);
    QVERIFY2(patch.applied(), qPrintable(patch.reason));
    const Contents before = readContents(original);
    // MCUs are laid over the stored pixels, while the changes were found in the upright image, so
    // the map is turned back before it is compared with the writer's counts.
    const TouchedMcus mcus(before, toStored(changed, turn));
    QCOMPARE(patch.touchedMcus, mcus.count());
    QCOMPARE(patch.mcus, qint64(mcus.columns) * mcus.rows);
    verifyKept(original, patch.bytes, mcus);
    // verifyKept can only leave itself on failure, so without this test the checks below would go
    // on with a file already known to be wrong.
    if (QTest::currentTestFailed())
        return;

    // Inside, the blocks are those of an ordinary encoding of the edited picture
    // with the original's layout, and decode as close to it as that does.
    const QImage storedEdited = toStored(edited, turn);
    // Uses the same layout and the same default quality as the original, so the quantisation
    // tables agree and the blocks in touched MCUs can be asked to match exactly, not just closely.
    const QByteArray reference = encode(storedEdited, layout);
    QCOMPARE(differingBlocks(readContents(reference), readContents(patch.bytes), mcus, true), 0);
    const double error = errorInside(readStored(patch.bytes), storedEdited, mcus);
    const double referenceError = errorInside(readStored(reference), storedEdited, mcus);
    // The 0.1 leaves room where the reference error is near zero. For a reference error of 2.0 the
    // limit is 2.3.
    QVERIFY2(error <= referenceError * 1.1 + 0.1,
             qPrintable(QStringLiteral("%1 against %2").arg(error).arg(referenceError)));

    const double growth = double(patch.bytes.size()) / double(original.size());
    QVERIFY2(growth > 0.9 && growth < 1.1, qPrintable(QString::number(growth)));
}

void TestJpegPatchWriter::tenSavesKeepEverythingOutsideTheChanges()
{
    const Layout layout{JCS_YCbCr, 2, 2, true, false, 6};
    const QByteArray original = encode(picture(QSize(253, 189)), layout);
    QImageIOHandler::Transformations turn;
    readStored(original, &turn);
    const Contents first = readContents(original);
    // The null map leaves the union empty, but its grid is that of the file, as add requires.
    TouchedMcus all(first, QImage());
    QByteArray current = original;
    for (int round = 0; round < 10; ++round) {
        const QImage opened = JpegPatchWriter::openedImage(current);
        // Both remainders are taken before the offset is added. Round 5 gives x = 15 + 185 % 160 =
        // 40 and y = 20 + 265 % 220 = 65. Over the ten rounds x stays within 15..163 and y within
        // 20..232, clear of the edges of the 189x253 upright image.
        const QImage mask = discMask(opened.size(), QPoint(15 + 37 * round % 160, 20 + 53 * round % 220), 4);
        RecordingObserver observer;
        const FillResult fill = fillRegion(editorRequest(opened, mask, std::uint32_t(round)), observer);
        QCOMPARE(fill.outcome, FillOutcome::Filled);
        // The fill's mask passed as it is, in place of a computed map.
        const JpegPatch patch = JpegPatchWriter::write(current, fill.image, mask);
        QVERIFY2(patch.applied(), qPrintable(patch.reason));
        // The first file's grid serves all rounds, because the saves must not change the size or
        // the sampling.
        const TouchedMcus mcus(first, toStored(mask, turn));
        QCOMPARE(patch.touchedMcus, mcus.count());
        const QByteArray reference = encode(toStored(fill.image, turn), layout);
        QCOMPARE(differingBlocks(readContents(reference), readContents(patch.bytes), mcus, true), 0);
        all.add(mcus);
        // As a save does: the photo's metadata, its orientation among it, goes back in.
        current = patch.bytes;
        // The metadata comes from the first file in each round, not from the last save. embedInto
        // alters current in place, and the next round opens the result; an empty string stands for
        // success.
        QCOMPARE(PhotoMetadata::fromBytes(original).embedInto(&current, opened.size(),
                                                             PhotoMetadata::OrientationTag::Kept),
                 QString());
    }
    // Makes sure the last check has something to prove: if most MCUs were touched, little would be
    // left outside to compare. The grid has 16 * 12 = 192 MCUs, so fewer than 64 may be touched.
    QVERIFY(all.count() < qint64(all.touched.size()) / 3);
    // Compares the tenth save with the very first file, so a small loss repeated from save to save
    // would show here.
    verifyKept(original, current, all);
    const double growth = double(current.size()) / double(original.size());
    QVERIFY2(growth < 1.1, qPrintable(QString::number(growth)));
}

void TestJpegPatchWriter::unchangedImageKeepsTheFile()
{
    // As after undoing every fill: the original's bytes, coefficients and all.
    const QByteArray original = encode(picture(QSize(100, 70)), Layout{JCS_YCbCr, 2, 1, true, false, 6});
    const QImage opened = JpegPatchWriter::openedImage(original);
    // The file is opened a second time, so the empty map also rests on two decodings of the same
    // bytes giving the same pixels.
    const JpegPatch patch = JpegPatchWriter::write(original, opened, ChangeMap::between(JpegPatchWriter::openedImage(original), opened));
    QVERIFY2(patch.applied(), qPrintable(patch.reason));
    QCOMPARE(patch.touchedMcus, qint64(0));
    QCOMPARE(patch.bytes, original);
}

void TestJpegPatchWriter::changedPixels_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::newRow("same format") << QImage::Format_RGB32;
    QTest::newRow("with alpha") << QImage::Format_ARGB32;
    QTest::newRow("premultiplied") << QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("24 bits") << QImage::Format_RGB888;
    QTest::newRow("palette") << QImage::Format_Indexed8;
}

void TestJpegPatchWriter::changedPixels()
{
    QFETCH(QImage::Format, format);
    const QImage opened = JpegPatchWriter::openedImage(encode(picture(QSize(70, 50)), Layout{}));
    QCOMPARE(opened.format(), QImage::Format_RGB32);
    QImage image = opened.convertToFormat(format);
    const QList<QPoint> changes{{0, 0}, {69, 49}, {33, 20}};
    // In a palette image setPixel takes an index and not a colour, so the three points are set to
    // entry 0.
    for (const QPoint &at : changes)
        image.setPixel(at, image.format() == QImage::Format_Indexed8 ? 0 : qRgb(255, 0, 255));
    // Entry 0 becomes magenta after the points were set, which also recolours any other pixel that
    // used it. This is why the exact count further down leaves the palette format out.
    if (format == QImage::Format_Indexed8)
        image.setColor(0, qRgb(255, 0, 255));
    const QImage map = ChangeMap::between(opened, image);
    QCOMPARE(map.format(), QImage::Format_Grayscale8);
    // A palette of up to 256 colours also changes pixels besides those set.
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x)
            QCOMPARE(marks(map, x, y), opened.pixel(x, y) != image.pixel(x, y));
    for (const QPoint &at : changes)
        QVERIFY(marks(map, at.x(), at.y()));
    if (format != QImage::Format_Indexed8)
        QCOMPARE(markedPixels(map), int(changes.size()));
    // The copy is one column narrower than the original; images of different sizes give a null map
    // instead of a partial one.
    QVERIFY(ChangeMap::between(opened, image.copy(0, 0, 69, 50)).isNull());
}

void TestJpegPatchWriter::refuses_data()
{
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<QSize>("mapSize");
    QTest::addColumn<JpegPatchRefusal>("refusal");
    const QSize size(64, 48);
    const QByteArray jpeg = encode(picture(size), Layout{});

    QBuffer png;
    png.open(QIODevice::WriteOnly);
    picture(size).save(&png, "PNG");
    QTest::newRow("PNG") << png.data() << size << size << JpegPatchRefusal::NotJpeg;
    QTest::newRow("empty") << QByteArray() << size << size << JpegPatchRefusal::NotJpeg;
    QTest::newRow("only the start marker") << QByteArray("\xff\xd8") << size << size << JpegPatchRefusal::Damaged;
    QTest::newRow("garbage after the start marker")
        << QByteArray("\xff\xd8\x12\x34\xff\x00\xff\xff\x01garbage") << size << size << JpegPatchRefusal::Damaged;
    QTest::newRow("cut in the scan") << jpeg.left(jpeg.size() * 2 / 3) << size << size << JpegPatchRefusal::Damaged;
    QByteArray twelveBits = jpeg;
    // The start of the baseline frame header. Two marker bytes and two length bytes come before
    // the sample precision, which puts it at offset 4.
    const qsizetype frame = twelveBits.indexOf("\xff\xc0");
    twelveBits[frame + 1] = char(0xc1); // extended sequential, where 12 bits are allowed
    twelveBits[frame + 4] = 12;
    QTest::newRow("12-bit") << twelveBits << size << size << JpegPatchRefusal::Precision;
    QByteArray zeroStep = jpeg;
    // Two marker bytes, two length bytes and one byte naming the table come before the first step,
    // hence offset 5. jpeg itself stays intact for the rows below.
    zeroStep[zeroStep.indexOf("\xff\xdb") + 5] = 0; // the first step of the first table
    QTest::newRow("quantisation step of zero") << zeroStep << size << size << JpegPatchRefusal::Damaged;
    QTest::newRow("CMYK") << encode(picture(size), Layout{JCS_CMYK, 1, 1}) << size << size
                          << JpegPatchRefusal::ColourSpace;
    QTest::newRow("YCCK") << encode(picture(size), Layout{JCS_YCCK, 2, 2}) << size << size
                          << JpegPatchRefusal::ColourSpace;
    // Image and map agree with each other here, so the refusal has to come from comparing them
    // with the file.
    QTest::newRow("image of another size") << jpeg << QSize(64, 40) << QSize(64, 40) << JpegPatchRefusal::SizeMismatch;
    QTest::newRow("map of another size") << jpeg << size << QSize(48, 64) << JpegPatchRefusal::SizeMismatch;
    QTest::newRow("no image") << jpeg << QSize() << QSize() << JpegPatchRefusal::SizeMismatch;
    // Orientation 6 makes the upright size 48x64, so a 64x48 image is refused although it has the
    // size written in the file's frame header.
    QTest::newRow("turned photo in stored size")
        << encode(picture(size), Layout{JCS_YCbCr, 2, 2, false, false, 6}) << size << size
        << JpegPatchRefusal::SizeMismatch;
}

void TestJpegPatchWriter::refuses()
{
    QFETCH(QByteArray, original);
    QFETCH(QSize, imageSize);
    QFETCH(QSize, mapSize);
    QFETCH(JpegPatchRefusal, refusal);
    // A default QSize is invalid and stands for a null image or map.
    QImage image = imageSize.isValid() ? picture(imageSize) : QImage();
    QImage map = mapSize.isValid() ? QImage(mapSize, QImage::Format_Grayscale8) : QImage();
    if (!map.isNull()) {
        // The map's memory is undefined until filled. One marked pixel then asks for a real
        // change, so the writer cannot pass by finding nothing to do. (5, 5) lies inside each map
        // size in the rows.
        map.fill(0);
        map.scanLine(5)[5] = 255;
    }
    const JpegPatch patch = JpegPatchWriter::write(original, image, map);
    QCOMPARE(patch.refusal, refusal);
    QVERIFY(!patch.reason.isEmpty());
    QVERIFY(patch.bytes.isEmpty());
}

void TestJpegPatchWriter::refusesEveryTruncation()
{
    // Progressive, so the cuts fall in the middle of scans as well as between them, where what
    // remains could pass for a complete coarser picture.
    const QByteArray original = encode(picture(QSize(40, 24)), Layout{JCS_YCbCr, 2, 2, true});
    const QImage opened = JpegPatchWriter::openedImage(original);
    const QImage all = discMask(opened.size(), QPoint(9, 9), 9);
    for (qsizetype length = 0; length < original.size(); ++length) {
        // Image and map come from the whole file and fit it, which leaves the missing bytes as the
        // one reason to refuse.
        const JpegPatch patch = JpegPatchWriter::write(original.left(length), opened, all);
        QVERIFY2(patch.refusal == JpegPatchRefusal::NotJpeg || patch.refusal == JpegPatchRefusal::Damaged,
                 qPrintable(QStringLiteral("%1 bytes: %2").arg(length).arg(patch.reason)));
    }
    // The counterpart to the loop: the same image and map are accepted once the last byte is
    // there.
    QVERIFY(JpegPatchWriter::write(original, opened, all).applied());
}

void TestJpegPatchWriter::cameraPhotos_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("centre");
    QTest::newRow("greenmeadow") << QStringLiteral("greenmeadow.jpg") << QPoint(700, 500);
    QTest::newRow("path") << QStringLiteral("path.jpg") << QPoint(800, 620);
}

void TestJpegPatchWriter::cameraPhotos()
{
    QFETCH(QString, name);
    QFETCH(QPoint, centre);
    VELMEND_REQUIRE_PHOTOS();
    QFile file(photoPath(name));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    const QImage opened = JpegPatchWriter::openedImage(original);
    QVERIFY(!opened.isNull());

    RecordingObserver observer;
    const FillResult fill = fillRegion(editorRequest(opened, discMask(opened.size(), centre, 24), 5), observer);
    QCOMPARE(fill.outcome, FillOutcome::Filled);
    const QImage changed = ChangeMap::between(JpegPatchWriter::openedImage(original), fill.image);
    const JpegPatch patch = JpegPatchWriter::write(original, fill.image, changed);
    QVERIFY2(patch.applied(), qPrintable(patch.reason));
    QImageIOHandler::Transformations turn;
    const QImage before = readStored(original, &turn);
    const TouchedMcus mcus(readContents(original), toStored(changed, turn));
    QCOMPARE(patch.touchedMcus, mcus.count());
    verifyKept(original, patch.bytes, mcus);
    if (QTest::currentTestFailed())
        return;

    // Against the ordinary writer at quality 100, which the window used so far.
    QBuffer ordinary;
    ordinary.open(QIODevice::WriteOnly);
    QImageWriter writer(&ordinary, "jpg");
    writer.setQuality(100);
    QVERIFY(writer.write(fill.image));
    const QImage reopened = JpegPatchWriter::openedImage(ordinary.data());
    // The ordinary file was written from upright pixels, so its decoding is turned back to the
    // stored orientation to line up with before and the MCU grid. The number is only reported, not
    // checked.
    const int ordinaryChanges = differingPixelsOutside(before, toStored(reopened, turn), mcus);
    qInfo("%s: %lld of %lld MCUs re-encoded; %lld bytes -> %lld patched, %lld at quality 100; pixels changed "
          "outside the re-encoded MCUs and their band: 0 patched, %d of %d at quality 100",
          qPrintable(name), patch.touchedMcus, patch.mcus, qint64(original.size()), qint64(patch.bytes.size()),
          qint64(ordinary.data().size()), ordinaryChanges, before.width() * before.height());
    QVERIFY(double(patch.bytes.size()) / double(original.size()) < 1.1);
}

QTEST_GUILESS_MAIN(TestJpegPatchWriter)
#include "tst_jpegpatchwriter.moc"
