// The copies the canvas draws: halving by 2x2 averages (odd sizes included), the
// conversion to sRGB of photos with another profile only, the same two made band
// by band so that they can stop early, and the chain of levels.

#include "displaycopies.h"

#include <QColorSpace>
#include <QtTest>

// Checks the DisplayCopies functions against slower references that are easy to trust by reading:
// sums over each block of pixels, a conversion of the whole image by Qt, and Qt's smooth scaling.
// Qt Test runs a slot once for each row its _data partner adds, and QFETCH reads that row's
// values. The slots share no state, as each builds its own images, many of them with pattern(), so
// they can run in any order or alone. Cancellation is tested by counting how often a callback is
// asked, which shows both that the work stops and where.
class TestDisplayCopies : public QObject
{
    Q_OBJECT

private slots:
    void halved_data();
    void halved();
    void toScreen_data();
    void toScreen();
    void bandsMatchTheWhole_data();
    void bandsMatchTheWhole();
    void reducedAverages_data();
    void reducedAverages();
    void cancelStopsBetweenBands_data();
    void cancelStopsBetweenBands();
    void levels();
};

namespace {

// Every pixel different from its neighbours, and every channel used.
QImage pattern(const QSize &size, QImage::Format format, int space)
{
    // Painted as ARGB32, whatever format is wanted, so that one formula serves all rows. Alpha
    // runs from 128 to 255 only, so no pixel is so transparent that premultiplying wipes out its
    // colour: at x = 100, y = 50 it is 128 + 150 % 128 = 150.
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgba((x * 7 + y) % 256, (x * 3 + y * 5) % 256, (x ^ y) % 256, 128 + (x + y) % 128));
    image = image.convertToFormat(format);
    // Setting the colour space only labels the pixels and leaves their values alone. With space 0
    // the image stays without a profile.
    if (space)
        image.setColorSpace(QColorSpace(QColorSpace::NamedColorSpace(space)));
    return image;
}

} // namespace

void TestDisplayCopies::halved_data()
{
    QTest::addColumn<QSize>("size");
    // The odd sizes leave blocks cut off at the right and bottom edges: 5x3 halves to 3x2, where
    // the last pixel stands for a single source pixel. One pixel must stay one pixel rather than
    // vanish.
    QTest::newRow("even") << QSize(8, 6);
    QTest::newRow("odd width") << QSize(7, 6);
    QTest::newRow("odd both") << QSize(5, 3);
    QTest::newRow("one pixel") << QSize(1, 1);
}

void TestDisplayCopies::halved()
{
    QFETCH(QSize, size);
    QImage image(size, QImage::Format_RGB32);
    // The factors suit the sizes above: the largest x is 7 and the largest y is 5, giving 210 and
    // 200. A row wider than 9 or higher than 7 would push a channel past 255.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x * 30, y * 40, (x * 7 + y * 13) % 256));
    const QImage half = DisplayCopies::halved(image);
    // Sizes round up, so that the odd last column or row still gets a pixel.
    QCOMPARE(half.size(), QSize((size.width() + 1) / 2, (size.height() + 1) / 2));
    for (int y = 0; y < half.height(); ++y) {
        for (int x = 0; x < half.width(); ++x) {
            // The block's pixels that exist, each counted once.
            int sum[3] = {0, 0, 0};
            int n = 0;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    if (2 * x + dx >= size.width() || 2 * y + dy >= size.height())
                        continue;
                    const QRgb p = image.pixel(2 * x + dx, 2 * y + dy);
                    sum[0] += qRed(p);
                    sum[1] += qGreen(p);
                    sum[2] += qBlue(p);
                    ++n;
                }
            }
            const QRgb got = half.pixel(x, y);
            // Compares without dividing: a channel may be up to one level off the mean. In the
            // first block of the 8x6 image the reds 0, 30, 0, 30 sum to 60 with n = 4, so 14, 15
            // and 16 pass (14 * 4 is 4 away from 60) and 13 does not.
            QVERIFY2(qAbs(qRed(got) * n - sum[0]) <= n && qAbs(qGreen(got) * n - sum[1]) <= n
                         && qAbs(qBlue(got) * n - sum[2]) <= n,
                     qPrintable(QStringLiteral("at %1,%2").arg(x).arg(y)));
        }
    }
}

void TestDisplayCopies::toScreen_data()
{
    QTest::addColumn<int>("space"); // 0: no profile
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<bool>("converted");
    QTest::newRow("no profile") << 0 << QImage::Format_RGB32 << false;
    QTest::newRow("sRGB") << int(QColorSpace::SRgb) << QImage::Format_RGB32 << false;
    QTest::newRow("Adobe RGB") << int(QColorSpace::AdobeRgb) << QImage::Format_RGB32 << true;
    QTest::newRow("Display P3, 16 bits") << int(QColorSpace::DisplayP3) << QImage::Format_RGBX64 << true;
    QTest::newRow("Adobe RGB with alpha") << int(QColorSpace::AdobeRgb) << QImage::Format_ARGB32 << true;
}

void TestDisplayCopies::toScreen()
{
    QFETCH(int, space);
    QFETCH(QImage::Format, format);
    QFETCH(bool, converted);
    QImage image(16, 8, QImage::Format_ARGB32);
    // Filled before the profile is attached, so 20, 200, 60 are values in the photo's own colour
    // space. The fill is opaque, so premultiplying cannot change the colour in the alpha row.
    image.fill(qRgba(20, 200, 60, 255));
    image = image.convertToFormat(format);
    if (space)
        image.setColorSpace(QColorSpace(QColorSpace::NamedColorSpace(space)));
    const QImage screen = DisplayCopies::toScreen(image);
    // A null result means that there is nothing to convert; it is not a failure.
    QCOMPARE(screen.isNull(), !converted);
    if (!converted)
        return;
    QCOMPARE(screen.colorSpace(), QColorSpace(QColorSpace::SRgb));
    // The reference goes down to 8 bits before converting, so its rounding can differ from that of
    // a 16-bit source; hence the tolerance of one level below.
    const QRgb want = image.convertToFormat(QImage::Format_ARGB32)
                          .convertedToColorSpace(QColorSpace(QColorSpace::SRgb))
                          .pixel(3, 3);
    const QRgb got = screen.pixel(3, 3);
    QVERIFY(qAbs(qRed(want) - qRed(got)) <= 1 && qAbs(qGreen(want) - qGreen(got)) <= 1
            && qAbs(qBlue(want) - qBlue(got)) <= 1);
    // Catches a copy that was merely labelled sRGB with its pixels left as they were.
    QVERIFY(qAbs(qRed(got) - 20) > 5 || qAbs(qGreen(got) - 200) > 5); // it did change
}

void TestDisplayCopies::bandsMatchTheWhole_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<int>("space");
    // Wide, so that a band has few rows and the image several bands.
    QTest::newRow("Adobe RGB, 16 bits, odd height") << QSize(4000, 151) << QImage::Format_RGBX64
                                                    << int(QColorSpace::AdobeRgb);
    QTest::newRow("Display P3 with alpha, odd width") << QSize(4097, 130) << QImage::Format_ARGB32
                                                      << int(QColorSpace::DisplayP3);
    QTest::newRow("ProPhoto RGB, 24 bits") << QSize(3000, 200) << QImage::Format_RGB888
                                           << int(QColorSpace::ProPhotoRgb);
    QTest::newRow("one band") << QSize(30, 21) << QImage::Format_RGB32 << int(QColorSpace::AdobeRgb);
}

void TestDisplayCopies::bandsMatchTheWhole()
{
    QFETCH(QSize, size);
    QFETCH(QImage::Format, format);
    QFETCH(int, space);
    const QImage image = pattern(size, format, space);
    // A band with an odd number of rows would split a 2x2 block between two bands, and halving
    // band by band could no longer match halving the whole.
    QVERIFY(DisplayCopies::bandRows(size.width()) % 2 == 0);

    // The whole photo converted at once, as the painter draws it.
    QImage whole = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // Unlike setColorSpace, this changes the pixel values.
    whole.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    // Premultiplied only after the conversion. The comparison below allows no tolerance, so the
    // order of these roundings matters.
    whole = whole.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                          : QImage::Format_RGB32);
    const QImage banded = DisplayCopies::toScreen(image);
    QCOMPARE(banded.format(), whole.format());
    QCOMPARE(banded.colorSpace(), QColorSpace(QColorSpace::SRgb));
    QCOMPARE(banded, whole);

    // Exact equality with halved() carries over what the halved test establishes about the
    // averages.
    QCOMPARE(DisplayCopies::halvedInBands(banded), DisplayCopies::halved(banded));
    // The photo itself, for photos shown as they are.
    QCOMPARE(DisplayCopies::halvedInBands(image), DisplayCopies::halved(image));
}

void TestDisplayCopies::reducedAverages_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<QImage::Format>("format");
    // Where both sides divide evenly the result is checked block by block, otherwise against Qt's
    // scaling. The same size counts as even, with blocks of one pixel that must come back
    // unchanged.
    QTest::newRow("by 4, several bands") << QSize(4000, 400) << QSize(1000, 100) << QImage::Format_RGB32;
    QTest::newRow("by 3 and 2, with alpha") << QSize(300, 200) << QSize(100, 100) << QImage::Format_ARGB32;
    QTest::newRow("by 2.5 and 3.3") << QSize(1000, 330) << QSize(400, 100) << QImage::Format_RGB32;
    QTest::newRow("odd ratios, 16 bits") << QSize(997, 301) << QSize(401, 127) << QImage::Format_RGBX64;
    QTest::newRow("same size") << QSize(50, 40) << QSize(50, 40) << QImage::Format_RGB32;
}

void TestDisplayCopies::reducedAverages()
{
    QFETCH(QSize, size);
    QFETCH(QSize, target);
    QFETCH(QImage::Format, format);
    const QImage image = pattern(size, format, 0);
    const QImage small = DisplayCopies::reduced(image, target);
    QCOMPARE(small.size(), target);
    QCOMPARE(small.format(), image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    // Brought to the result's format first, so that with alpha the sums are of premultiplied
    // values, as in the result.
    const QImage source = image.convertToFormat(small.format());
    const bool whole = size.width() % target.width() == 0 && size.height() % target.height() == 0;
    if (whole) {
        // Each pixel the mean of its block, channel by channel, rounded to either side.
        const int bw = size.width() / target.width();
        const int bh = size.height() / target.height();
        for (int y = 0; y < target.height(); ++y) {
            for (int x = 0; x < target.width(); ++x) {
                int sum[4] = {0, 0, 0, 0};
                for (int dy = 0; dy < bh; ++dy) {
                    for (int dx = 0; dx < bw; ++dx) {
                        // Reads the stored word, because pixel() would undo the premultiplication
                        // and round once more.
                        const QRgb p = reinterpret_cast<const QRgb *>(source.constScanLine(y * bh + dy))[x * bw + dx];
                        sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p), sum[3] += qAlpha(p);
                    }
                }
                const int n = bw * bh;
                const QRgb got = reinterpret_cast<const QRgb *>(small.constScanLine(y))[x];
                const int channels[4] = {qRed(got), qGreen(got), qBlue(got), qAlpha(got)};
                // The bound is strict here: the mean may round up or down, but a whole mean must
                // be met exactly. With 3x2 blocks n is 6: for a sum of 100 both 16 (96) and 17
                // (102) pass, for a sum of 96 only 16 does.
                for (int c = 0; c < 4; ++c)
                    QVERIFY2(qAbs(channels[c] * n - sum[c]) < n,
                             qPrintable(QStringLiteral("at %1,%2: %3 for %4 / %5").arg(x).arg(y).arg(channels[c])
                                            .arg(sum[c]).arg(n)));
            }
        }
    } else {
        // Close to Qt's own smooth scaling, which averages areas too.
        const QImage qt = source.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(small.format());
        double difference = 0;
        for (int y = 0; y < target.height(); ++y) {
            for (int x = 0; x < target.width(); ++x) {
                const QRgb a = small.pixel(x, y);
                const QRgb b = qt.pixel(x, y);
                difference += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
            }
        }
        // Turns the total into a mean per channel value. For a 400x100 target that is 120,000
        // values, so the total must stay below 180,000.
        difference /= 3.0 * target.width() * target.height();
        QVERIFY2(difference < 1.5, qPrintable(QString::number(difference)));
    }
    // A flat image stays exactly flat.
    QImage flat(size, QImage::Format_RGB32);
    // Runs for every row, uneven ratios included: if the weights of a pixel's sources did not add
    // up to the whole, the colour would drift, and a drift of one level could hide within the
    // tolerances above.
    flat.fill(qRgb(17, 130, 251));
    const QImage flatSmall = DisplayCopies::reduced(flat, target);
    for (int y = 0; y < target.height(); ++y)
        for (int x = 0; x < target.width(); ++x)
            QCOMPARE(flatSmall.pixel(x, y), qRgb(17, 130, 251));
}

void TestDisplayCopies::cancelStopsBetweenBands_data()
{
    QTest::addColumn<int>("step"); // 0: conversion, 1: halving, 2: reduction
    QTest::newRow("conversion") << 0;
    QTest::newRow("halving") << 1;
    QTest::newRow("reduction") << 2;
}

void TestDisplayCopies::cancelStopsBetweenBands()
{
    QFETCH(int, step);
    // Tall and wide enough for several bands, and with a profile that needs converting, since
    // toScreen would otherwise return null without being cancelled.
    const QImage image = pattern(QSize(4000, 600), QImage::Format_RGBX64, int(QColorSpace::AdobeRgb));
    const auto run = [&image, step](const DisplayCopies::Cancelled &cancelled) {
        switch (step) {
        case 0:
            return DisplayCopies::toScreen(image, cancelled);
        case 1:
            return DisplayCopies::halvedInBands(image, cancelled);
        default:
            return DisplayCopies::reduced(image, QSize(3000, 450), cancelled);
        }
    };
    int asked = 0;
    // Never cancelled: asked once a band, and the whole result comes back.
    const DisplayCopies::Cancelled never = [&asked] { return ++asked < 0; };
    QVERIFY(!run(never).isNull());
    const int bands = asked;
    // Makes sure that stopping at the third question, as below, is clearly short of the full run.
    QVERIFY(bands > 4);

    // Cancelled once the second band is under way: asked no more.
    asked = 0;
    // Says no twice and yes the third time. A function that went on asking after the yes would
    // leave the count above 3.
    const DisplayCopies::Cancelled cancelled = [&asked] { return ++asked > 2; };
    // A cancelled run returns null, not a partly filled image.
    QVERIFY(run(cancelled).isNull());
    QCOMPARE(asked, 3);
}

void TestDisplayCopies::levels()
{
    QImage image(300, 130, QImage::Format_RGB32);
    image.fill(qRgb(90, 90, 90));
    // Both sides round up at each step: 300x130, 150x65, 75x33, 38x17.
    const std::vector<QImage> levels = DisplayCopies::buildLevels(image, 40);
    // 300, 150, 75, 38: stops at the first level whose longer side is at most 40.
    QCOMPARE(int(levels.size()), 4);
    QVERIFY(levels[0].isNull()); // the photo itself serves as level 0
    QCOMPARE(levels[1].size(), QSize(150, 65));
    QCOMPARE(levels[3].size(), QSize(38, 17));
    QCOMPARE(levels[3].pixel(10, 10), qRgb(90, 90, 90));

    // Set before the call, so no halving gets done. The single entry left is the null one for
    // level 0, which needs no work as this image has no profile.
    std::atomic<bool> cancel{true};
    QCOMPARE(int(DisplayCopies::buildLevels(image, 40, &cancel).size()), 1);
    // A photo that needs converting gives no levels at all rather than halvings
    // of its unconverted pixels.
    image.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    QVERIFY(DisplayCopies::buildLevels(image, 40, &cancel).empty());
}

// Runs without a GUI application, so no display is needed; the tests use QImage, which does not
// depend on one.
QTEST_GUILESS_MAIN(TestDisplayCopies)
#include "tst_displaycopies.moc"
