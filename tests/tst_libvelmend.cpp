// libvelmend, reached only through its C header: the same pixels as the engine
// and the same files as velmend-fill, and a status for every bad argument.

#include "regionfill.h"
#include "maskgeometry.h"

#include <velmend/velmend.h>

#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

// Runs the C library against the engine and the command-line tool and requires equal bytes, then
// checks the status and error text for bad calls. fixture makes a repeatable image with a hole,
// engineFill works out the expected buffer through imageOf, fillRegion, applyPatch and bufferOf,
// and the C entry points fill the fixture's own pixels in place. Because of that, the expected
// buffer must be computed before the library call. The file tests do the same through temporary
// files, comparing what the tool and the library write. The data functions pass each case to its
// test through named columns.
extern "C" int libvelmend_c99_fill(unsigned char *pixels, int width, int height, const unsigned char *mask,
                                   uint32_t seed);
// Format and method are plain ints and pixels is a void pointer, so errors can send values outside
// the enums, such as 1000 or -9, without casting them to an enum type in C++ first.
extern "C" int libvelmend_c99_fill_raw(void *pixels, int width, int height, std::size_t stride, int format,
                                       const unsigned char *mask, std::size_t mask_stride, const velmend_rect *source,
                                       int method, velmend_progress_fn progress);

namespace {

int bytesPerPixel(velmend_pixel_format format)
{
    switch (format) {
    case VELMEND_GREY8: return 1;
    case VELMEND_GREY16: return 2;
    case VELMEND_RGB8: return 3;
    case VELMEND_RGBA8: return 4;
    case VELMEND_RGB16: return 6;
    case VELMEND_RGBA16: return 8;
    }
    // Reached for a value outside the enumerators. The switch has no default, so a compiler that
    // checks enum switches can point out a format added later without a size here.
    return 0;
}

// A caller's image: textured pixels, padding bytes after each row that a fill
// must leave alone, and its mask.
struct Fixture
{
    int width = 0;
    int height = 0;
    velmend_pixel_format format = VELMEND_RGB8;
    std::size_t stride = 0;
    std::vector<unsigned char> pixels;
    std::vector<unsigned char> mask; // width bytes a row
};

// bufferOf starts from this same value, so comparing whole buffers also proves that a fill left
// the bytes after each row alone.
constexpr unsigned char Padding = 0xa5;

// The generator starts from a fixed state, so equal arguments give equal pixels on every run. A
// null hole contains no point, which gives a fully textured image and an all-zero mask.
Fixture fixture(int width, int height, velmend_pixel_format format, const QRect &hole)
{
    Fixture f;
    f.width = width;
    f.height = height;
    f.format = format;
    const int bytes = bytesPerPixel(format);
    // Rows are 6 bytes longer than their pixels: 40 RGB8 pixels take 120 bytes and the stride is
    // 126. usableFromC repeats this 6 when it strips the padding, so the two must change together.
    f.stride = std::size_t(width * bytes + 6); // even, so 16-bit rows stay aligned
    f.pixels.assign(f.stride * std::size_t(height), Padding);
    f.mask.assign(std::size_t(width * height), 0);
    std::uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char *pixel = f.pixels.data() + std::size_t(y) * f.stride + std::size_t(x * bytes);
            for (int b = 0; b < bytes; ++b) {
                // Steps once per byte, inside the hole as well, so the texture around a hole does
                // not depend on where the hole lies. Unsigned arithmetic wraps, which is well
                // defined.
                state = state * 1664525u + 1013904223u;
                // Stripes and noise, so that a fill has something to match.
                pixel[b] = (hole.contains(x, y)) ? 0xff : (unsigned char)(((x / 4 + y / 3) % 5) * 40 + (state >> 28));
            }
            // Alpha is the last quarter of the pixel: byte 3 of 4 for RGBA8, bytes 6 and 7 of 8
            // for RGBA16. It is 0xff everywhere, so a check for leftover hole values has to look
            // at a colour byte.
            if (format == VELMEND_RGBA8 || format == VELMEND_RGBA16)
                std::memset(pixel + bytes * 3 / 4, 0xff, std::size_t(bytes / 4)); // opaque
            // Hole values vary from 1 to 200 instead of being a single 255, so a fill must treat
            // faint mask values as hole too. With the hole at x 40 to 53 the mask holds 41 to 54.
            f.mask[std::size_t(y * width + x)] = hole.contains(x, y) ? (unsigned char)(1 + x % 200) : 0;
        }
    }
    return f;
}

// The image as velmend-fill and the editor hand it to the engine.
QImage imageOf(const Fixture &f)
{
    if (f.format == VELMEND_RGB16) {
        QImage image(f.width, f.height, QImage::Format_RGBX64);
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                // The image has four 16-bit channels per pixel and the buffer three, so each pixel
                // moves 6 bytes into an 8-byte slot and the fourth channel is set to full.
                auto *out = reinterpret_cast<std::uint16_t *>(image.scanLine(y)) + 4 * x;
                std::memcpy(out, f.pixels.data() + std::size_t(y) * f.stride + std::size_t(6 * x), 6);
                out[3] = 0xffff;
            }
        return image;
    }
    // RGB16 has already returned above, so the last branch stands for RGBA16. A new format would
    // also land there unless it gets its own case.
    const QImage::Format format = f.format == VELMEND_GREY8    ? QImage::Format_Grayscale8
                                  : f.format == VELMEND_GREY16 ? QImage::Format_Grayscale16
                                  : f.format == VELMEND_RGB8   ? QImage::Format_RGB888
                                  : f.format == VELMEND_RGBA8  ? QImage::Format_RGBA8888
                                                               : QImage::Format_RGBA64;
    // A QImage built on outside memory does not own it. The copy gives the result its own pixels,
    // so it stays valid after the fixture is gone or has been filled in place.
    return QImage(f.pixels.data(), f.width, f.height, qsizetype(f.stride), format).copy();
}

// The pixels of a fill's result in the caller's layout, padding included.
std::vector<unsigned char> bufferOf(const QImage &image, const Fixture &f)
{
    // Starting from padding bytes and copying just the pixels rebuilds the caller's buffer as it
    // should look after a fill. For RGB16 the step is 8 bytes in the image and 6 in the buffer,
    // which drops the filler channel.
    std::vector<unsigned char> out(f.pixels.size(), Padding);
    const int bytes = bytesPerPixel(f.format);
    const int imageBytes = image.depth() / 8;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            std::memcpy(out.data() + std::size_t(y) * f.stride + std::size_t(x * bytes),
                        image.constScanLine(y) + x * imageBytes, std::size_t(bytes));
    return out;
}

// Returns an empty vector when the engine does not report Filled, so callers check for that before
// comparing. Without a source it derives one around the mask bounds, which is what a null source
// passed to the library is expected to match.
std::vector<unsigned char> engineFill(const Fixture &f, const std::optional<QRect> &source, std::uint32_t seed,
                                      FillMethod method)
{
    QImage image = imageOf(f);
    // QImage pads its rows to 4 bytes while the fixture's mask rows are exactly width bytes, so
    // the mask is copied row by row and not as one block.
    QImage mask(f.width, f.height, QImage::Format_Alpha8);
    for (int y = 0; y < f.height; ++y)
        std::memcpy(mask.scanLine(y), f.mask.data() + y * f.width, std::size_t(f.width));
    FillRequest request;
    request.image = image;
    request.mask = mask;
    request.maskBounds = MaskGeometry::maskBounds(mask);
    request.sourceRect = source ? *source : MaskGeometry::sourceRectAround(request.maskBounds, image.size());
    request.seed = seed;
    request.method = method;
    request.produceImage = false;
    FillObserver observer;
    const FillResult result = fillRegion(request, observer);
    if (result.outcome != FillOutcome::Filled)
        return {};
    // QImage shares its pixels between copies until one is written. Clearing the request drops its
    // reference, so the request does not force a deep copy when the patch is written into image.
    request = FillRequest();
    applyPatch(image, result.patch);
    return bufferOf(image, f);
}

// Overwrites f.pixels in place. The defaults give a derived source, seed 7, the exact method and
// no progress; the mask stride is the width because fixture packs mask rows tightly.
velmend_status fill(Fixture &f, const velmend_rect *source = nullptr, std::uint32_t seed = 7,
                    velmend_method method = VELMEND_METHOD_EXACT, velmend_progress_fn progress = nullptr,
                    void *user = nullptr)
{
    return velmend_fill(f.pixels.data(), f.width, f.height, f.stride, f.format, f.mask.data(), std::size_t(f.width),
                        source, seed, method, progress, user);
}

// Expects user to point to a QList of int. The nonzero return lets the fill go on, whereas the 0
// from cancelAtOnce is expected to end it as cancelled.
int recordPercent(int percent, void *user)
{
    static_cast<QList<int> *>(user)->append(percent);
    return 1;
}

int cancelAtOnce(int, void *)
{
    return 0;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestLibVelmend : public QObject
{
    Q_OBJECT

private slots:
    void sameAsEngine_data();
    void sameAsEngine();
    void sameFileAsTool_data();
    void sameFileAsTool();
    void errors_data();
    void errors();
    void fileErrors_data();
    void fileErrors();
    void lastErrorIsPerThread();
    void usableFromC();
};

void TestLibVelmend::sameAsEngine_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("method");
    QTest::addColumn<QRect>("source"); // null: derived around the mask

    // A null rectangle means no source was given: sameAsEngine turns it into nullopt for the
    // engine and a null pointer for the library.
    const QRect derived;
    QTest::newRow("rgb8 exact") << int(VELMEND_RGB8) << int(VELMEND_METHOD_EXACT) << derived;
    QTest::newRow("rgb8 multiscale") << int(VELMEND_RGB8) << int(VELMEND_METHOD_MULTISCALE) << derived;
    // This source covers x 0 to 29 and the hole starts at x 40, so the two do not overlap.
    QTest::newRow("rgb8 given source") << int(VELMEND_RGB8) << int(VELMEND_METHOD_EXACT) << QRect(0, 0, 30, 48);
    QTest::newRow("grey8 exact") << int(VELMEND_GREY8) << int(VELMEND_METHOD_EXACT) << derived;
    QTest::newRow("grey16 exact") << int(VELMEND_GREY16) << int(VELMEND_METHOD_EXACT) << derived;
    QTest::newRow("grey16 multiscale") << int(VELMEND_GREY16) << int(VELMEND_METHOD_MULTISCALE) << derived;
    QTest::newRow("rgba8 exact") << int(VELMEND_RGBA8) << int(VELMEND_METHOD_EXACT) << derived;
    QTest::newRow("rgb16 exact") << int(VELMEND_RGB16) << int(VELMEND_METHOD_EXACT) << derived;
    QTest::newRow("rgba16 multiscale") << int(VELMEND_RGBA16) << int(VELMEND_METHOD_MULTISCALE) << derived;
}

void TestLibVelmend::sameAsEngine()
{
    QFETCH(int, format);
    QFETCH(int, method);
    QFETCH(QRect, source);

    const QRect hole(40, 20, 14, 10);
    Fixture f = fixture(96, 48, velmend_pixel_format(format), hole);
    const std::uint32_t seed = 99;
    const std::optional<QRect> sourceRect = source.isNull() ? std::nullopt : std::optional<QRect>(source);
    // Must come before the library fill, which overwrites the pixels this reads.
    const std::vector<unsigned char> expected =
        engineFill(f, sourceRect, seed, method == VELMEND_METHOD_MULTISCALE ? FillMethod::MultiScale : FillMethod::Exact);
    QVERIFY(!expected.empty());

    const velmend_rect given = {source.x(), source.y(), source.width(), source.height()};
    QList<int> percents;
    QCOMPARE(fill(f, sourceRect ? &given : nullptr, seed, velmend_method(method), recordPercent, &percents), VELMEND_OK);
    // QCOMPARE compares C strings by content, so this asks for empty text after success, not for a
    // particular pointer.
    QCOMPARE(velmend_last_error(), "");
    QVERIFY(f.pixels == expected);
    // Every hole pixel was 0xff in every byte, a value the texture never has.
    const int bytes = bytesPerPixel(f.format);
    // Texture bytes reach at most 4 * 40 + 15 = 175, so 0xff in a pixel's first byte can only be
    // an unfilled hole. QRect's bottom and right are inclusive, here 29 and 53, hence the <= in
    // both loops.
    for (int y = hole.top(); y <= hole.bottom(); ++y)
        for (int x = hole.left(); x <= hole.right(); ++x)
            QVERIFY(f.pixels[std::size_t(y) * f.stride + std::size_t(x * bytes)] != 0xff);
    QVERIFY(!percents.isEmpty());
    QVERIFY(percents.last() <= 100);
    // Percentages must rise strictly, so a repeated value fails as well. The last one may stay
    // below 100.
    for (qsizetype i = 1; i < percents.size(); ++i)
        QVERIFY2(percents[i] > percents[i - 1], "progress must rise");
}

void TestLibVelmend::sameFileAsTool_data()
{
    QTest::addColumn<QString>("photo"); // empty: a PNG made here
    QTest::addColumn<int>("method");
    QTest::addColumn<QRect>("source");

    const QString meadow = QStringLiteral(VELMEND_PHOTOS_DIR "/greenmeadow.jpg");
    QTest::newRow("jpeg exact") << meadow << int(VELMEND_METHOD_EXACT) << QRect();
    QTest::newRow("jpeg multiscale") << meadow << int(VELMEND_METHOD_MULTISCALE) << QRect();
    // The source begins 10 pixels left of the image and covers x -10 to 49, so the tool and the
    // library must also agree on a rectangle that sticks out.
    QTest::newRow("png given source") << QString() << int(VELMEND_METHOD_EXACT) << QRect(-10, 0, 60, 40);
}

void TestLibVelmend::sameFileAsTool()
{
    QFETCH(QString, photo);
    QFETCH(int, method);
    QFETCH(QRect, source);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (photo.isEmpty()) {
        const Fixture f = fixture(80, 60, VELMEND_RGB8, QRect());
        photo = dir.filePath(QStringLiteral("made.png"));
        QVERIFY(imageOf(f).save(photo));
    }
    const QSize size = QImageReader(photo).size();
    // Keeps the photo large enough for the hole drawn below, x 30 to 44 and y 20 to 31, with room
    // around it to take pixels from.
    QVERIFY(size.width() > 60 && size.height() > 40);
    QImage mask(size, QImage::Format_RGB32);
    mask.fill(Qt::black);
    for (int y = 20; y < 32; ++y)
        for (int x = 30; x < 45; ++x)
            mask.setPixel(x, y, qRgb(255, 255, 255));
    const QString maskPath = dir.filePath(QStringLiteral("mask.png"));
    QVERIFY(mask.save(maskPath));
    // Both outputs take the input's suffix, so they are saved in the same file type and can be
    // compared byte for byte, encoding included.
    const QString suffix = QFileInfo(photo).suffix();
    const QString byTool = dir.filePath(QStringLiteral("tool.") + suffix);
    const QString byLibrary = dir.filePath(QStringLiteral("library.") + suffix);

    QStringList arguments{QStringLiteral("--seed"), QStringLiteral("4242"), QStringLiteral("--method"),
                          method == VELMEND_METHOD_MULTISCALE ? QStringLiteral("multiscale") : QStringLiteral("exact")};
    if (!source.isNull())
        arguments << QStringLiteral("--source")
                  << QStringLiteral("%1,%2,%3,%4").arg(source.x()).arg(source.y()).arg(source.width()).arg(source.height());
    QProcess tool;
    tool.start(QStringLiteral(VELMEND_FILL_TOOL), arguments << photo << maskPath << byTool);
    // Also fails if the tool could not be started. The limit is two minutes, in milliseconds.
    QVERIFY(tool.waitForFinished(120000));
    QCOMPARE(tool.exitCode(), 0);

    const velmend_rect given = {source.x(), source.y(), source.width(), source.height()};
    QCOMPARE(velmend_fill_file(QFile::encodeName(photo).constData(), QFile::encodeName(maskPath).constData(),
                               QFile::encodeName(byLibrary).constData(), source.isNull() ? nullptr : &given, 4242,
                               velmend_method(method), nullptr, nullptr),
             VELMEND_OK);
    const QByteArray expected = readAll(byTool);
    QVERIFY(!expected.isEmpty());
    QVERIFY(readAll(byLibrary) == expected);
    QVERIFY(readAll(photo) != expected); // the fill changed something
}

void TestLibVelmend::errors_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("status");

    // The name serves as both the row's label and the value errors compares against. A name that
    // matches no branch there leaves the arguments valid, so the fill succeeds and the row fails.
    const auto row = [](const char *fault, velmend_status status) {
        QTest::newRow(fault) << QString::fromLatin1(fault) << int(status);
    };
    row("null pixels", VELMEND_ERROR_INVALID_ARGUMENT);
    row("zero width", VELMEND_ERROR_INVALID_ARGUMENT);
    row("negative height", VELMEND_ERROR_INVALID_ARGUMENT);
    row("stride too small", VELMEND_ERROR_INVALID_ARGUMENT);
    row("rows overflow memory", VELMEND_ERROR_INVALID_ARGUMENT);
    row("odd 16-bit stride", VELMEND_ERROR_INVALID_ARGUMENT);
    row("unknown format", VELMEND_ERROR_INVALID_ARGUMENT);
    row("null mask", VELMEND_ERROR_INVALID_ARGUMENT);
    row("mask stride too small", VELMEND_ERROR_INVALID_ARGUMENT);
    row("unknown method", VELMEND_ERROR_INVALID_ARGUMENT);
    row("empty source", VELMEND_ERROR_INVALID_ARGUMENT);
    row("empty mask", VELMEND_NOTHING_TO_FILL);
    row("source outside the image", VELMEND_NOTHING_TO_FILL);
    row("cancelled", VELMEND_CANCELLED);
}

void TestLibVelmend::errors()
{
    QFETCH(QString, fault);
    QFETCH(int, status);

    Fixture f = fixture(40, 30, fault.contains(QLatin1String("16-bit")) ? VELMEND_GREY16 : VELMEND_RGB8,
                        fault == QLatin1String("empty mask") ? QRect() : QRect(15, 10, 6, 5));
    // Kept to show that a call without VELMEND_OK leaves the caller's pixels untouched, cancelled
    // fills included.
    const std::vector<unsigned char> before = f.pixels;
    void *pixels = f.pixels.data();
    int width = f.width, height = f.height;
    std::size_t stride = f.stride, maskStride = std::size_t(f.width);
    int format = f.format, method = VELMEND_METHOD_EXACT;
    const unsigned char *mask = f.mask.data();
    velmend_rect source = {0, 0, 40, 30};
    const velmend_rect *givenSource = nullptr;
    velmend_progress_fn progress = nullptr;

    // Each branch spoils one argument and leaves the rest valid, so the status can be traced to
    // that fault. The limits are tight: a stride of 119 for 120 bytes of RGB8, or a mask stride of
    // 39 for 40 pixels. The odd stride is 85 for 80 bytes of GREY16, long enough and wrong in
    // parity alone. A sixteenth of the size_t maximum fits by itself but overflows over 30 rows.
    if (fault == QLatin1String("null pixels"))
        pixels = nullptr;
    else if (fault == QLatin1String("zero width"))
        width = 0;
    else if (fault == QLatin1String("negative height"))
        height = -3;
    else if (fault == QLatin1String("stride too small"))
        stride = std::size_t(width * 3 - 1);
    else if (fault == QLatin1String("rows overflow memory"))
        stride = std::numeric_limits<std::size_t>::max() / 16;
    else if (fault == QLatin1String("odd 16-bit stride"))
        stride -= 1;
    else if (fault == QLatin1String("unknown format"))
        format = 1000;
    else if (fault == QLatin1String("null mask"))
        mask = nullptr;
    else if (fault == QLatin1String("mask stride too small"))
        maskStride -= 1;
    else if (fault == QLatin1String("unknown method"))
        method = -9;
    else if (fault == QLatin1String("empty source"))
        source.width = 0, givenSource = &source;
    else if (fault == QLatin1String("source outside the image"))
        source = {500, 500, 20, 20}, givenSource = &source;
    else if (fault == QLatin1String("cancelled"))
        progress = cancelAtOnce;

    const int got = libvelmend_c99_fill_raw(pixels, width, height, stride, format, mask, maskStride, givenSource,
                                            method, progress);
    QCOMPARE(got, status);
    // A message is expected for VELMEND_NOTHING_TO_FILL and VELMEND_CANCELLED too, not just for
    // the error statuses.
    QVERIFY(std::strlen(velmend_last_error()) > 0);
    QVERIFY(f.pixels == before);
}

void TestLibVelmend::fileErrors_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("status");

    QTest::newRow("null input") << QStringLiteral("null input") << int(VELMEND_ERROR_INVALID_ARGUMENT);
    QTest::newRow("null output") << QStringLiteral("null output") << int(VELMEND_ERROR_INVALID_ARGUMENT);
    QTest::newRow("missing input") << QStringLiteral("missing input") << int(VELMEND_ERROR_FILE);
    QTest::newRow("mask of another size") << QStringLiteral("mask of another size") << int(VELMEND_ERROR_FILE);
    QTest::newRow("empty mask") << QStringLiteral("empty mask") << int(VELMEND_NOTHING_TO_FILL);
    QTest::newRow("cancelled") << QStringLiteral("cancelled") << int(VELMEND_CANCELLED);
}

void TestLibVelmend::fileErrors()
{
    QFETCH(QString, fault);
    QFETCH(int, status);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString photo = dir.filePath(QStringLiteral("photo.png"));
    QVERIFY(imageOf(fixture(40, 30, VELMEND_RGB8, QRect())).save(photo));
    // One extra column, 41 against 40, is enough to count as another size, and the expected status
    // is a file error, not an invalid argument.
    QImage mask(fault == QLatin1String("mask of another size") ? QSize(41, 30) : QSize(40, 30), QImage::Format_RGB32);
    mask.fill(Qt::black);
    if (fault != QLatin1String("empty mask"))
        mask.setPixel(20, 15, qRgb(255, 255, 255));
    const QString maskPath = dir.filePath(QStringLiteral("mask.png"));
    QVERIFY(mask.save(maskPath));
    const QString output = dir.filePath(QStringLiteral("out.png"));

    // The encoded names are held in variables because constData points into the byte array, which
    // has to live until the call returns.
    const QByteArray input = QFile::encodeName(fault == QLatin1String("missing input") ? dir.filePath(QStringLiteral("none.png")) : photo);
    const QByteArray outputName = QFile::encodeName(output);
    const velmend_status got = velmend_fill_file(fault == QLatin1String("null input") ? nullptr : input.constData(),
                                                 QFile::encodeName(maskPath).constData(),
                                                 fault == QLatin1String("null output") ? nullptr : outputName.constData(),
                                                 nullptr, 1, VELMEND_METHOD_EXACT,
                                                 fault == QLatin1String("cancelled") ? cancelAtOnce : nullptr, nullptr);
    QCOMPARE(int(got), status);
    QVERIFY(std::strlen(velmend_last_error()) > 0);
    // Like the tool: an empty mask writes the photo unchanged; a failure writes nothing.
    QCOMPARE(QFile::exists(output), got == VELMEND_NOTHING_TO_FILL);
}

void TestLibVelmend::lastErrorIsPerThread()
{
    Fixture f = fixture(20, 10, VELMEND_GREY8, QRect(8, 4, 3, 2));
    QCOMPARE(fill(f), VELMEND_OK);
    std::string otherThread;
    // The message is copied into a std::string while its thread still runs, since the returned
    // pointer may not outlive that thread. Joining before the read below keeps the two threads
    // from touching the string at once.
    std::thread([&otherThread] {
        velmend_fill(nullptr, 1, 1, 1, VELMEND_GREY8, nullptr, 1, nullptr, 0, VELMEND_METHOD_EXACT, nullptr, nullptr);
        otherThread = velmend_last_error();
    }).join();
    QVERIFY(!otherThread.empty());
    QCOMPARE(velmend_last_error(), "");
}

void TestLibVelmend::usableFromC()
{
    Fixture f = fixture(24, 12, VELMEND_GREY8, QRect(10, 4, 4, 3));
    // The stride changes before the pixels are repacked, so the loop below works out the old one
    // again as width + 6, which holds for one byte per pixel. Both stride and pixels must be tight
    // before engineFill reads them.
    f.stride = std::size_t(f.width); // the C caller passes tight rows
    std::vector<unsigned char> tight(std::size_t(f.width * f.height));
    for (int y = 0; y < f.height; ++y)
        std::memcpy(tight.data() + y * f.width, f.pixels.data() + std::size_t(y) * (std::size_t(f.width) + 6),
                    std::size_t(f.width));
    f.pixels = tight;
    // The C helper takes no source or method, so the expectation settles them here: the whole 24
    // by 12 image and the exact method, with the same seed 3.
    const std::vector<unsigned char> expected = engineFill(f, QRect(0, 0, f.width, f.height), 3, FillMethod::Exact);
    QVERIFY(!expected.empty());
    QCOMPARE(libvelmend_c99_fill(f.pixels.data(), f.width, f.height, f.mask.data(), 3), int(VELMEND_OK));
    QVERIFY(f.pixels == expected);
    QCOMPARE(velmend_version(), VELMEND_PROJECT_VERSION);
}

// Runs with a QCoreApplication and no GUI application, so no display is needed. QImage can load,
// change and save pixels without one.
QTEST_GUILESS_MAIN(TestLibVelmend)
#include "tst_libvelmend.moc"
