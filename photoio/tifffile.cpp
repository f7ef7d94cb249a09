/*
 * Reads and writes TIFF images through libtiff on top of a QIODevice. Handle joins the two:
 * libtiff calls back into it for bytes, and it keeps the first error text for the callers' reason
 * strings. For reading, hasStraightAlpha() and readStraightAlpha() apply the same layout test, so
 * a file accepted by the first has the sample layout the second decodes. For writing,
 * encodingFor() picks a storage format and write() converts to it, sets the tags, sends the rows
 * from top to bottom and then calls finish(), because closing can still fail.
 */
#include "tifffile.h"

#include "orientation.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageIOHandler>
#include <QIODevice>

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace TiffFile {

namespace {

// A libtiff handle over a QIODevice, with its errors kept instead of printed.
class Handle
{
public:
    // A failed open leaves tiff null, so callers test get() before using it. The callbacks receive
    // this as their user pointer, so the object must stay at one address while the file is open.
    Handle(QIODevice *device, const char *mode) : device(device)
    {
        TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetErrorHandlerExtR(options, &Handle::keepError, this);
        TIFFOpenOptionsSetWarningHandlerExtR(options, &Handle::ignoreWarning, this);
        tiff = TIFFClientOpenExt("image", mode, this, &Handle::read, &Handle::write, &Handle::seek, &Handle::close,
                                 &Handle::size, nullptr, nullptr, options);
        // libtiff takes what it needs from the options during the open call, so they can be freed
        // at once, whether or not it succeeded.
        TIFFOpenOptionsFree(options);
    }
    ~Handle()
    {
        // Runs on the early returns, where finish() was not called. Closing a file being written
        // can still call write and seek, so the device must outlive this object.
        if (tiff)
            TIFFClose(tiff);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    TIFF *get() const { return tiff; }
    // Closes the file, which writes its last directory; false if that failed.
    bool finish()
    {
        // TIFFClose returns nothing, so a failure shows up only through keepError(). Any error
        // kept since the open also makes the result false. The pointer is cleared so that the
        // destructor does not close a second time.
        TIFFClose(tiff);
        tiff = nullptr;
        return error.isEmpty();
    }
    QString lastError() const { return error.isEmpty() ? QStringLiteral("libtiff failed") : error; }

private:
    static Handle *self(thandle_t h) { return static_cast<Handle *>(h); }
    static tmsize_t read(thandle_t h, void *buffer, tmsize_t size)
    {
        return tmsize_t(self(h)->device->read(static_cast<char *>(buffer), size));
    }
    static tmsize_t write(thandle_t h, void *buffer, tmsize_t size)
    {
        return tmsize_t(self(h)->device->write(static_cast<const char *>(buffer), size));
    }
    static toff_t seek(thandle_t h, toff_t offset, int whence)
    {
        QIODevice *device = self(h)->device;
        // libtiff passes offsets as unsigned; the signed conversion turns a wrapped negative
        // offset back into a backward step.
        qint64 position = qint64(offset);
        if (whence == SEEK_CUR)
            position += device->pos();
        else if (whence == SEEK_END)
            position += device->size();
        // A writer may seek past the end; the buffer grows when written there.
        if (position > device->size() && device->isWritable()) {
            // Fills the gap with zeros first: with 100 bytes present, a seek to 108 appends 8 zero
            // bytes and then moves to 108. A device that is not writable skips this, and its own
            // seek() decides the result.
            device->seek(device->size());
            device->write(QByteArray(position - device->size(), '\0'));
        }
        return device->seek(position) ? toff_t(position) : toff_t(-1);
    }
    // The device belongs to the caller and stays open when libtiff closes its side;
    // hasStraightAlpha() still has to move it back afterwards.
    static int close(thandle_t) { return 0; }
    static toff_t size(thandle_t h) { return toff_t(self(h)->device->size()); }
    static int keepError(TIFF *, void *user, const char *, const char *format, va_list arguments)
    {
        char text[512];
        // Messages longer than 511 characters are cut to fit, with the terminating zero kept.
        std::vsnprintf(text, sizeof text, format, arguments);
        Handle *handle = static_cast<Handle *>(user);
        // The first error is kept because later ones are often only its consequences.
        if (handle->error.isEmpty())
            handle->error = QString::fromLocal8Bit(text);
        // A non-zero result tells libtiff that the message is handled, so its global handler does
        // not print it too.
        return 1;
    }
    static int ignoreWarning(TIFF *, void *, const char *, const char *, va_list) { return 1; }

    QIODevice *device;
    TIFF *tiff = nullptr;
    QString error;
};

// The tags that decide whether the straight-alpha reader can take a page. A field whose tag cannot
// be read keeps its initial value, and a width or height of 0 is refused later.
struct Layout
{
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 0, samples = 0, photometric = 0, planar = 0, format = SAMPLEFORMAT_UINT;
    bool straightAlpha = false;
};

Layout layoutOf(TIFF *tiff)
{
    Layout l;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &l.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &l.format);
    // This tag has no default, and 0 is a real value (PHOTOMETRIC_MINISWHITE), so an absent tag
    // gets a number that matches neither the grey nor the RGB case.
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = 0xffff;
    std::uint16_t extraCount = 0;
    // Points into memory owned by libtiff; it must not be freed here or used after the file is
    // closed.
    std::uint16_t *extra = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount == 1)
        l.straightAlpha = extra[0] == EXTRASAMPLE_UNASSALPHA;
    return l;
}

// Accepts the layouts the pixel loop in readStraightAlpha() can decode: interleaved 8-bit unsigned
// samples, 2 for grey with alpha or 4 for RGB with alpha. Tiled files are refused because
// TIFFReadScanline works on strips. Widening this test means extending that loop as well.
bool isStraightAlphaLayout(const Layout &l, TIFF *tiff)
{
    const bool grey = l.photometric == PHOTOMETRIC_MINISBLACK && l.samples == 2;
    const bool colour = l.photometric == PHOTOMETRIC_RGB && l.samples == 4;
    return l.straightAlpha && (grey || colour) && l.bits == 8 && l.planar == PLANARCONFIG_CONTIG
        && l.format == SAMPLEFORMAT_UINT && !TIFFIsTiled(tiff) && l.width > 0 && l.height > 0;
}

} // namespace

bool hasStraightAlpha(QIODevice *device)
{
    const qint64 start = device->pos();
    bool straight = false;
    {
        // The m in the mode turns memory mapping off, as Handle supplies no mapping callbacks. The
        // inner block closes the handle before the position is restored.
        Handle handle(device, "rm");
        straight = handle.get() && isStraightAlphaLayout(layoutOf(handle.get()), handle.get());
    }
    device->seek(start);
    return straight;
}

QImage readStraightAlpha(QIODevice *device, QImageIOHandler::Transformations *orientation, QString *reason)
{
    Handle handle(device, "rm");
    TIFF *tiff = handle.get();
    if (!tiff) {
        *reason = handle.lastError();
        return QImage();
    }
    const Layout l = layoutOf(tiff);
    if (!isStraightAlphaLayout(l, tiff)) {
        *reason = QStringLiteral("not a TIFF with straight alpha");
        return QImage();
    }
    // Allocated as Qt's own readers allocate, within the same limit.
    QImage image;
    if (!QImageIOHandler::allocateImage(QSize(int(l.width), int(l.height)), QImage::Format_ARGB32, &image)) {
        *reason = QStringLiteral("not enough memory for the image");
        return QImage();
    }
    // Holds one decoded row: 100 pixels take 400 bytes for RGB with alpha and 200 for grey with
    // alpha.
    std::vector<std::uint8_t> row(std::size_t(TIFFScanlineSize(tiff)));
    // Rows are read in rising order, since compressed strips decode sequentially.
    for (std::uint32_t y = 0; y < l.height; ++y) {
        // One unreadable row rejects the whole image, so a partly filled one is never returned.
        if (TIFFReadScanline(tiff, row.data(), y, 0) < 0) {
            *reason = QStringLiteral("the file is damaged or incomplete (%1)").arg(handle.lastError());
            return QImage();
        }
        QRgb *out = reinterpret_cast<QRgb *>(image.scanLine(int(y)));
        const std::uint8_t *in = row.data();
        // Samples go in unmultiplied, so colour under zero alpha survives: 10, 20, 30, 0 becomes
        // 0x000A141E. For grey, the first sample is repeated for red, green and blue, and the
        // second is the alpha.
        for (std::uint32_t x = 0; x < l.width; ++x, in += l.samples)
            out[x] = l.samples == 4 ? qRgba(in[0], in[1], in[2], in[3]) : qRgba(in[0], in[0], in[0], in[1]);
    }
    std::uint32_t profileSize = 0;
    void *profile = nullptr;
    // The profile bytes belong to libtiff, so QByteArray takes a copy. The profile is optional,
    // and its absence does not fail the read.
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &profileSize, &profile))
        image.setColorSpace(QColorSpace::fromIccProfile(QByteArray(static_cast<const char *>(profile), int(profileSize))));
    // The orientation is handed to the caller and not applied; the pixels stay in stored order. On
    // the failure returns above, the caller's value is left untouched.
    std::uint16_t orientationTag = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientationTag);
    *orientation = Orientation::fromTag(orientationTag);
    float xResolution = 0, yResolution = 0;
    std::uint16_t unit = RESUNIT_INCH;
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xResolution) && TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yResolution)) {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
        // Converts to dots per metre: 300 per inch gives 300 * 100 / 2.54, rounded to 11811. A
        // file without a real unit gives 0, and the image keeps its default resolution.
        const double perMetre = unit == RESUNIT_CENTIMETER ? 100.0 : unit == RESUNIT_INCH ? 100.0 / 2.54 : 0.0;
        if (perMetre > 0) {
            image.setDotsPerMeterX(qRound(xResolution * perMetre));
            image.setDotsPerMeterY(qRound(yResolution * perMetre));
        }
    }
    return image;
}

namespace {

// How one image format is laid out in the file.
struct Encoding
{
    QImage::Format storedAs; // converted to this first (same values, no loss)
    std::uint16_t photometric;
    // Counts samples in the file, not in memory: with dropX it is 3 although storedAs holds four
    // per pixel.
    std::uint16_t samples;
    std::uint16_t bits;
    std::uint16_t extra; // EXTRASAMPLE_* for the alpha sample, or 0xffff for none
    bool dropX = false;  // RGBX64 rows lose their fourth sample
};

// Unless dropX is set, a row of storedAs must already have the file's sample order and width,
// because write() copies its bytes unchanged. Premultiplied integer formats stay premultiplied,
// since dividing the alpha out would round the colours.
Encoding encodingFor(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        // A TIFF colour map has no alpha, so a palette with translucent entries is expanded to
        // RGBA.
        if (image.hasAlphaChannel())
            return {QImage::Format_RGBA8888, PHOTOMETRIC_RGB, 4, 8, EXTRASAMPLE_UNASSALPHA};
        return {QImage::Format_Indexed8, PHOTOMETRIC_PALETTE, 1, 8, 0xffff};
    case QImage::Format_Grayscale8:
        return {QImage::Format_Grayscale8, PHOTOMETRIC_MINISBLACK, 1, 8, 0xffff};
    case QImage::Format_Grayscale16:
        return {QImage::Format_Grayscale16, PHOTOMETRIC_MINISBLACK, 1, 16, 0xffff};
    case QImage::Format_RGBX64:
    case QImage::Format_BGR30:
    case QImage::Format_RGB30:
        // Ten bits per channel do not fit 8-bit samples, so these are widened to 16.
        return {QImage::Format_RGBX64, PHOTOMETRIC_RGB, 3, 16, 0xffff, true};
    case QImage::Format_RGBA64:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_A2RGB30_Premultiplied:
        if (image.format() == QImage::Format_RGBA64)
            return {QImage::Format_RGBA64, PHOTOMETRIC_RGB, 4, 16, EXTRASAMPLE_UNASSALPHA};
        return {QImage::Format_RGBA64_Premultiplied, PHOTOMETRIC_RGB, 4, 16, EXTRASAMPLE_ASSOCALPHA};
    case QImage::Format_RGBA64_Premultiplied:
        return {QImage::Format_RGBA64_Premultiplied, PHOTOMETRIC_RGB, 4, 16, EXTRASAMPLE_ASSOCALPHA};
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_ARGB8565_Premultiplied:
    case QImage::Format_ARGB6666_Premultiplied:
    case QImage::Format_ARGB8555_Premultiplied:
    case QImage::Format_ARGB4444_Premultiplied:
        return {QImage::Format_RGBA8888_Premultiplied, PHOTOMETRIC_RGB, 4, 8, EXTRASAMPLE_ASSOCALPHA};
    default:
        if (image.depth() > 32)
            return image.hasAlphaChannel()
                ? Encoding{QImage::Format_RGBA64, PHOTOMETRIC_RGB, 4, 16, EXTRASAMPLE_UNASSALPHA}
                : Encoding{QImage::Format_RGBX64, PHOTOMETRIC_RGB, 3, 16, 0xffff, true};
        if (image.hasAlphaChannel())
            return {QImage::Format_RGBA8888, PHOTOMETRIC_RGB, 4, 8, EXTRASAMPLE_UNASSALPHA};
        // Opaque formats such as RGB32 end here, stored as three bytes per pixel without the
        // filler byte.
        return {QImage::Format_RGB888, PHOTOMETRIC_RGB, 3, 8, 0xffff};
    }
}

} // namespace

bool write(const QImage &source, QByteArray *encoded, QString *reason)
{
    const Encoding e = encodingFor(source);
    const QImage image = source.format() == e.storedAs ? source : source.convertToFormat(e.storedAs);
    // A null source also ends here, because converting it gives a null image.
    if (image.isNull()) {
        *reason = QStringLiteral("not enough memory to convert the image");
        return false;
    }
    encoded->clear();
    QBuffer buffer(encoded);
    buffer.open(QIODevice::ReadWrite);
    // Declared after buffer so that it is destroyed first; an early return then closes the TIFF
    // into a buffer that still exists. After such a return, encoded may hold part of a file.
    Handle handle(&buffer, "w");
    TIFF *tiff = handle.get();
    if (!tiff) {
        *reason = handle.lastError();
        return false;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(image.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(image.height()));
    // Sample size and count come before the extra samples, strip size and colour map, which
    // libtiff checks or sizes against them.
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, e.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, e.samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, e.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    // The predictor tag belongs to the codec, so compression must be set first. It stores
    // differences, 100, 102, 103 becoming 100, 2, 1, which suits smooth samples but not palette
    // indexes, whose neighbouring numbers need not be similar colours.
    if (e.photometric != PHOTOMETRIC_PALETTE)
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (e.extra != 0xffff) {
        const std::uint16_t extra[] = {e.extra};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    if (e.photometric == PHOTOMETRIC_PALETTE) {
        // libtiff reads 256 entries per channel for 8-bit samples, so the vectors have full length
        // and entries beyond a shorter table stay black.
        std::vector<std::uint16_t> red(256), green(256), blue(256);
        const QList<QRgb> table = image.colorTable();
        for (int i = 0; i < table.size() && i < 256; ++i) {
            // Multiplying by 257 spreads 8 bits over the full 16-bit range: 255 becomes 65535 and
            // 128 becomes 32896.
            red[std::size_t(i)] = std::uint16_t(qRed(table[i]) * 257);
            green[std::size_t(i)] = std::uint16_t(qGreen(table[i]) * 257);
            blue[std::size_t(i)] = std::uint16_t(qBlue(table[i]) * 257);
        }
        TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    if (image.colorSpace().isValid()) {
        const QByteArray profile = image.colorSpace().iccProfile();
        if (!profile.isEmpty())
            TIFFSetField(tiff, TIFFTAG_ICCPROFILE, std::uint32_t(profile.size()), profile.constData());
    }
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
        // 11811 dots per metre is stored as 118.11 per centimetre, which the reader above turns
        // back into 11811.
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(image.dotsPerMeterX() / 100.0));
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(image.dotsPerMeterY() / 100.0));
    }

    const std::size_t rowBytes = std::size_t(image.width()) * e.samples * e.bits / 8;
    // libtiff may rewrite the row it is given, for instance when applying the predictor, so it
    // gets a copy and never the image's own memory.
    std::vector<std::uint8_t> row(rowBytes);
    for (int y = 0; y < image.height(); ++y) {
        const uchar *line = image.constScanLine(y);
        if (e.dropX) {
            const std::uint16_t *in = reinterpret_cast<const std::uint16_t *>(line);
            std::uint16_t *out = reinterpret_cast<std::uint16_t *>(row.data());
            // Skips each fourth sample: pixel 1 moves from input positions 4 to 6 to output
            // positions 3 to 5.
            for (int x = 0; x < image.width(); ++x)
                for (int c = 0; c < 3; ++c)
                    out[3 * x + c] = in[4 * x + c];
        } else {
            // Copies rowBytes and not the full scan line, which Qt pads to 4 bytes: 5 RGB888
            // pixels use 15 of 16 bytes.
            std::copy(line, line + rowBytes, row.begin());
        }
        if (TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), 0) < 0) {
            *reason = handle.lastError();
            return false;
        }
    }
    // The directory is written during the close, so success is known only after this.
    if (!handle.finish()) {
        *reason = handle.lastError();
        return false;
    }
    return true;
}

} // namespace TiffFile
