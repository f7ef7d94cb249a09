// Whole fills: early ends, cancellation, progress, edge regions, formats, and the
// invariants that must hold on real photographs.

#include "enginetestsupport.h"
#include "fastscorer.h"

#include <QtTest>

#include <set>

// Exercises fillRegion from end to end on small noise images and on photographs. A test builds a
// FillRequest, runs it with a RecordingObserver that notes progress values and counts cancellation
// polls, then compares the FillResult's outcome, image and statistics with what the request
// implies. Tests of completed fills mostly hand both to verifyFillInvariants, which rebuilds the
// permitted colours from the request itself. The noise images come from fixed seeds, so exact
// visit, poll and report counts can be written into the tables. Other tests compare two or more
// runs with each other: kernel against reference, seed against seed, excluded against free.
Q_DECLARE_METATYPE(SecondCore)

namespace {

// Every pixel outside the mask keeps its exact value; every masked pixel takes the
// colour of some allowed (unmasked, inside the image) pixel of the source rectangle.
// Colours are compared as QImage::pixel() gives them, which for a premultiplied
// image are its premultiplied values.
void verifyFillInvariants(const FillRequest &request, const QImage &result)
{
    // Comes first because the loops below read both images at the same coordinates. A failing
    // check returns from this helper alone: the test is marked failed, but its caller carries on
    // with the next statement.
    QCOMPARE(result.size(), request.image.size());
    const QImage &before = request.image;
    const QImage &after = result;
    // A null rectangle stands for the whole image. Any other is clipped to the image, so that the
    // scan below reads no pixel outside it: (-40, -20, 120, 90) becomes the 80 x 70 pixels from
    // the top left corner.
    const QRect source = request.sourceRect.isNull() ? request.image.rect()
                                                     : request.sourceRect.intersected(request.image.rect());
    // A set of colours rather than positions, so a masked pixel passes if its colour occurs
    // anywhere among the unmasked source pixels. Tests that need to know which pixel was copied
    // look at patch.sources instead.
    std::set<QRgb> allowed;
    for (int y = source.top(); y <= source.bottom(); ++y)
        for (int x = source.left(); x <= source.right(); ++x)
            if (!request.mask.pixel(x, y))
                allowed.insert(before.pixel(x, y));
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            // The mask alone decides which rule applies to a pixel, not maskBounds. The message
            // gives the coordinates, as a bare failure would not tell which pixel broke the rule.
            if (request.mask.pixel(x, y))
                QVERIFY2(allowed.count(after.pixel(x, y)), qPrintable(QStringLiteral("(%1, %2)").arg(x).arg(y)));
            else
                QVERIFY2(after.pixel(x, y) == before.pixel(x, y), qPrintable(QStringLiteral("(%1, %2)").arg(x).arg(y)));
        }
    }
}

// The generator is local and has a fixed seed, so each call yields the same 40 x 30 noise whatever
// the mask, source and fill seed are. Calls can therefore be compared with each other, and a test
// may overwrite single fields afterwards to reach states that a derived request would not have.
FillRequest smallRequest(const QRect &painted, const QRect &source, std::uint32_t seed = 7)
{
    QRandomGenerator random(1234);
    FillRequest request;
    request.image = noiseImage(QSize(40, 30), random);
    request.mask = rectMask(request.image.size(), painted);
    request.maskBounds = MaskGeometry::maskBounds(request.mask);
    request.sourceRect = source;
    request.seed = seed;
    return request;
}

} // namespace

// Lets FillMethod be a column type for addColumn and QFETCH. The macro specialises a Qt template,
// so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(FillMethod)

class TestRegionFill : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds tests by their being private slots. A slot ending in _data is not run as a
    // test: it fills the table, and the slot of the same name without the ending then runs once
    // for each row.
    void nothingToFill_data();
    void nothingToFill();
    void onePixelSourceGivesItsColour();
    void nullSourceRectMeansTheWholeImage();
    void sourceFarLargerThanTheImage_data();
    void sourceFarLargerThanTheImage();
    void cancel_data();
    void cancel();
    void cancelDuringTheSetUp();
    void progressOfAShortRun();
    void regionReachingPastTheImage_data();
    void regionReachingPastTheImage();
    void formats_data();
    void formats();
    void uniformImageComesBackExactly();
    void photoFills_data();
    void photoFills();
    void scoringKernelsAgree_data();
    void scoringKernelsAgree();
    void twoRunsInARow();
    void excludedPixelsAreNeverCopied_data();
    void excludedPixelsAreNeverCopied();
};

void TestRegionFill::nothingToFill_data()
{
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<QRect>("painted");
    QTest::addColumn<QRect>("source");
    const QRect painted(10, 10, 5, 5);
    const QRect source(0, 0, 40, 30);
    // The mask does have 25 painted pixels here, but the bounds are still null, so the run must
    // end on the bounds without finding the hole by itself.
    QTest::newRow("never derived") << QRect() << painted << source;
    // Inverted corners make this rectangle empty but not null, since its width works out at
    // -1999999 rather than 0. A check with isNull() alone would let it through.
    QTest::newRow("empty mask sentinel") << QRect(QPoint(1000000, 1000000), QPoint(-1000000, -1000000))
                                         << QRect() << source;
    // The opposite mismatch: the bounds still claim a 5 x 5 hole while the mask has no painted
    // pixel left.
    QTest::newRow("mask cleared since") << QRect(10, 10, 5, 5) << QRect() << source;
    // The source covers 11 to 13 in both directions and the hole 10 to 14, so every source pixel
    // is itself masked and nothing is left to copy.
    QTest::newRow("source inside the mask") << painted << painted << QRect(11, 11, 3, 3);
    // Width 0 but height 5, so the rectangle is empty without being null. It must not be mistaken
    // for the null rectangle that selects the whole image.
    QTest::newRow("source without width") << painted << painted << QRect(0, 0, 0, 5);
    // The right edge lies left of the left edge, which gives a width of 20 - 30 + 1 = -9.
    QTest::newRow("inverted source") << painted << painted << QRect(QPoint(30, 5), QPoint(20, 25));
    QTest::newRow("source wholly outside") << painted << painted << QRect(100, 100, 20, 20);
    QTest::newRow("bounds outside the image") << QRect(500, 500, 5, 5) << painted << source;
}

void TestRegionFill::nothingToFill()
{
    QFETCH(QRect, bounds);
    QFETCH(QRect, painted);
    QFETCH(QRect, source);
    FillRequest request = smallRequest(painted, source);
    // Replaces the bounds that smallRequest derived from the mask, so that the two can contradict
    // each other as the rows require.
    request.maskBounds = bounds;
    RecordingObserver observer;
    const FillResult result = fillRegion(request, observer);
    QCOMPARE(result.outcome, FillOutcome::NothingToFill);
    // An early end hands back no image rather than a copy of the input, and the observer must not
    // have seen even a first progress value of 0.
    QVERIFY(result.image.isNull());
    QVERIFY(observer.values.empty());
}

void TestRegionFill::sourceFarLargerThanTheImage_data()
{
    QTest::addColumn<QRect>("source");
    QTest::newRow("20000 x 20000") << QRect(-10000, -10000, 20000, 20000);
    // The width would be 4294967295, which does not fit an int, so this row breaks arithmetic that
    // measures the rectangle before clipping it.
    QTest::newRow("every int") << QRect(QPoint(INT_MIN + 1, INT_MIN + 1), QPoint(INT_MAX, INT_MAX));
}

// Only the part of a source rectangle inside the image takes part, so a huge one
// needs no more memory than the image and fills exactly as one that merely
// reaches past every side.
void TestRegionFill::sourceFarLargerThanTheImage()
{
    QFETCH(QRect, source);
    FillRequest request = smallRequest(QRect(10, 10, 5, 5), source);
    RecordingObserver observer;
    const FillResult result = fillRegion(request, observer);
    QCOMPARE(result.outcome, FillOutcome::Filled);
    // This covers -100 to 199 in both directions and so contains the 40 x 30 image. Clipped, it
    // equals each row's rectangle, and with seed and mask unchanged the images must be identical.
    request.sourceRect = QRect(-100, -100, 300, 300);
    RecordingObserver same;
    QCOMPARE(result.image, fillRegion(request, same).image);
    verifyFillInvariants(request, result.image);
}

void TestRegionFill::onePixelSourceGivesItsColour()
{
    const FillRequest request = smallRequest(QRect(10, 10, 6, 4), QRect(30, 20, 1, 1));
    RecordingObserver observer;
    const FillResult result = fillRegion(request, observer);
    QCOMPARE(result.outcome, FillOutcome::Filled);
    // With a single candidate the result does not depend on seed or score, so all 24 masked pixels
    // can be compared with one known colour.
    for (int y = 10; y < 14; ++y)
        for (int x = 10; x < 16; ++x)
            QCOMPARE(result.image.pixel(x, y), request.image.pixel(30, 20));
    verifyFillInvariants(request, result.image);
}

void TestRegionFill::nullSourceRectMeansTheWholeImage()
{
    const FillRequest request = smallRequest(QRect(2, 2, 8, 8), QRect());
    RecordingObserver observer;
    const FillResult result = fillRegion(request, observer);
    QCOMPARE(result.outcome, FillOutcome::Filled);
    verifyFillInvariants(request, result.image);
}

void TestRegionFill::cancel_data()
{
    QTest::addColumn<int>("cancelAtPoll");
    QTest::addColumn<int>("reports");
    QTest::addColumn<int>("polls");
    QTest::addColumn<SecondCore>("secondCore");
    // 6 x 5 = 30 masked pixels give 105 visits: progress at every visit (step 1).
    // A poll before each visit and one after the loop, also when it was left at a
    // cancel, and the same where the next visit is scored ahead.
    for (SecondCore secondCore : {SecondCore::Off, SecondCore::Always}) {
        // The two passes expect the same numbers, so scoring ahead on a second core must not
        // change when the observer is asked or told anything.
        const char *cores = secondCore == SecondCore::Off ? "one core" : "two cores";
        QTest::addRow("%s, before the first visit", cores) << 0 << 0 << 2 << secondCore;
        // Polls count from 0. Visits 0 to 49 report, the poll numbered 50 stops the loop as the
        // 51st, and the one after the loop makes 52.
        QTest::addRow("%s, in the middle", cores) << 50 << 50 << 52 << secondCore;
        QTest::addRow("%s, at an odd visit", cores) << 51 << 51 << 53 << secondCore;
        QTest::addRow("%s, before the last visit", cores) << 104 << 104 << 106 << secondCore;
        // All 105 visits are done and reported. The poll after the loop, number 105, is what
        // cancels, so it is not followed by another and the total stays at 106. The finished
        // pixels are still thrown away.
        QTest::addRow("%s, after the last visit", cores) << 105 << 105 << 106 << secondCore;
    }
}

void TestRegionFill::cancel()
{
    QFETCH(int, cancelAtPoll);
    QFETCH(int, reports);
    QFETCH(int, polls);
    QFETCH(SecondCore, secondCore);
    FillRequest request = smallRequest(QRect(10, 10, 6, 5), QRect(0, 0, 40, 30));
    request.secondCore = secondCore;
    RecordingObserver observer(cancelAtPoll);
    const FillResult result = fillRegion(request, observer);
    QCOMPARE(result.outcome, FillOutcome::Canceled);
    QVERIFY(result.image.isNull());
    // The visits are the planned number, not those carried out: the row that stops before the
    // first visit expects 105 as well.
    QCOMPARE(result.stats.visits, qint64(105));
    QCOMPARE(int(observer.values.size()), reports);
    QCOMPARE(observer.polls, polls);
}

void TestRegionFill::cancelDuringTheSetUp()
{
    // A small hole with a large source: reading the source and building the
    // scorer's tables poll too, before the first visit. A stop at any of those
    // polls ends the run as cancelled.
    QRandomGenerator random(77);
    FillRequest request;
    request.image = noiseImage(QSize(800, 600), random);
    request.mask = rectMask(request.image.size(), QRect(400, 300, 3, 2));
    request.maskBounds = MaskGeometry::maskBounds(request.mask);
    request.sourceRect = QRect();
    RecordingObserver counting;
    const FillResult filled = fillRegion(request, counting);
    QCOMPARE(filled.outcome, FillOutcome::Filled);
    // A poll before each visit and one after the loop; the rest came before.
    const int beforeTheVisits = counting.polls - int(filled.stats.visits) - 1;
    // Guards the loop below, which would pass without running once if the set-up stopped polling.
    // The small runs show the difference: 4 polls for 3 visits leave 4 - 3 - 1 = 0 here.
    QVERIFY(beforeTheVisits > 0);
    // Repeats the fill once for each set-up poll and stops it exactly there. Set-up polls must
    // come in the same number on every run for this to hold; a run that polled less would reach
    // the visits and report progress.
    for (int poll = 0; poll < beforeTheVisits; ++poll) {
        RecordingObserver canceling(poll);
        const FillResult result = fillRegion(request, canceling);
        QCOMPARE(result.outcome, FillOutcome::Canceled);
        QVERIFY(result.patch.isEmpty());
        QVERIFY(result.image.isNull());
        QVERIFY(canceling.values.empty());
    }
}

void TestRegionFill::progressOfAShortRun()
{
    const FillRequest request = smallRequest(QRect(10, 10, 2, 1), QRect(0, 0, 40, 30));
    RecordingObserver observer;
    const FillResult result = fillRegion(request, observer);
    QCOMPARE(result.outcome, FillOutcome::Filled);
    QCOMPARE(result.stats.maskedPixels, qint64(2));
    QCOMPARE(result.stats.visits, qint64(3));
    // The values are percentages of the visits already done, rounded down: 0 / 3, 1 / 3 and 2 / 3.
    // A finished run does not report 100.
    QCOMPARE(observer.values, (std::vector<int>{0, 33, 66}));
    QCOMPARE(observer.polls, 4); // before each visit and once after
}

void TestRegionFill::regionReachingPastTheImage_data()
{
    QTest::addColumn<QRect>("painted");
    QTest::newRow("right edge") << QRect(35, 10, 5, 5);
    QTest::newRow("bottom edge") << QRect(10, 26, 5, 4);
    QTest::newRow("top left corner") << QRect(0, 0, 4, 4);
    // Leaves column 39 as the sole source, 30 pixels for 1170 masked ones.
    QTest::newRow("whole image but a column") << QRect(0, 0, 39, 30);
}

void TestRegionFill::regionReachingPastTheImage()
{
    QFETCH(QRect, painted);
    // The two-point constructor takes inclusive corners, so this is 41 x 31 and reaches one column
    // and one row past the image.
    const FillRequest request = smallRequest(painted, QRect(QPoint(0, 0), QPoint(40, 30)));
    RecordingObserver observer;
    const FillResult result = fillRegion(request, observer);
    QCOMPARE(result.outcome, FillOutcome::Filled);
    verifyFillInvariants(request, result.image);
}

void TestRegionFill::formats_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("resultFormat");
    QTest::newRow("RGB32") << int(QImage::Format_RGB32) << int(QImage::Format_RGB32);
    QTest::newRow("ARGB32") << int(QImage::Format_ARGB32) << int(QImage::Format_ARGB32);
    QTest::newRow("premultiplied") << int(QImage::Format_ARGB32_Premultiplied) << int(QImage::Format_ARGB32_Premultiplied);
    QTest::newRow("RGB888") << int(QImage::Format_RGB888) << int(QImage::Format_RGB888);
    QTest::newRow("grey") << int(QImage::Format_Grayscale8) << int(QImage::Format_Grayscale8);
    QTest::newRow("16-bit RGBA") << int(QImage::Format_RGBA64) << int(QImage::Format_RGBA64);
    QTest::newRow("RGBA8888 premultiplied") << int(QImage::Format_RGBA8888_Premultiplied)
                                           << int(QImage::Format_RGBA8888_Premultiplied);
    QTest::newRow("16-bit premultiplied") << int(QImage::Format_RGBA64_Premultiplied)
                                         << int(QImage::Format_RGBA64_Premultiplied);
    // Palette and 1-bit images keep their format: a filled pixel copies its
    // source's index.
    QTest::newRow("indexed") << int(QImage::Format_Indexed8) << int(QImage::Format_Indexed8);
    QTest::newRow("one bit") << int(QImage::Format_Mono) << int(QImage::Format_Mono);
}

void TestRegionFill::formats()
{
    QFETCH(int, format);
    QFETCH(int, resultFormat);
    QRandomGenerator random(99);
    FillRequest request = smallRequest(QRect(12, 8, 7, 6), QRect(0, 0, 40, 30));
    // Translucent pixels, so that premultiplied formats store other values than
    // they show.
    QImage translucent = noiseImage(QSize(40, 30), random, QImage::Format_ARGB32);
    // Keeps the colour in the low 24 bits and puts the low 8 bits of a random number into the
    // alpha byte, so that alpha varies from pixel to pixel.
    for (int y = 0; y < translucent.height(); ++y)
        for (int x = 0; x < translucent.width(); ++x)
            translucent.setPixel(x, y, (translucent.pixel(x, y) & 0xffffffu) | (random.generate() << 24));
    // Swaps the image after the mask was made, which works because both are 40 x 30. Later
    // comparisons use this converted image, so losses in the conversion do not count against the
    // fill.
    request.image = translucent.convertToFormat(QImage::Format(format));
    RecordingObserver observer;
    const FillResult result = fillRegion(request, observer);
    QCOMPARE(result.outcome, FillOutcome::Filled);
    QCOMPARE(int(result.image.format()), resultFormat);
    verifyFillInvariants(request, result.image);
}

void TestRegionFill::uniformImageComesBackExactly()
{
    FillRequest request = smallRequest(QRect(5, 5, 10, 10), QRect(0, 0, 40, 30));
    // Whatever pixel is copied has the same colour, so the fill must return its input unchanged.
    // Any blending or rounding in the copy would show up here.
    request.image.fill(qRgb(12, 34, 56));
    RecordingObserver observer;
    const FillResult result = fillRegion(request, observer);
    QCOMPARE(result.outcome, FillOutcome::Filled);
    QCOMPARE(result.image, request.image);
}

void TestRegionFill::photoFills_data()
{
    QTest::addColumn<QString>("photo");
    QTest::addColumn<QPoint>("centre");
    QTest::addColumn<int>("radius");
    QTest::newRow("coffee cup") << QStringLiteral("coffee.png") << QPoint(300, 180) << 25;
    QTest::newRow("meadow at the edge") << QStringLiteral("greenmeadow.jpg") << QPoint(1270, 1010) << 30;
}

void TestRegionFill::photoFills()
{
    QFETCH(QString, photo);
    QFETCH(QPoint, centre);
    QFETCH(int, radius);
    VELMEND_REQUIRE_PHOTOS();
    const QImage image = loadPhoto(photo);
    QVERIFY(!image.isNull());
    const FillRequest request = editorRequest(image, discMask(image.size(), centre, radius), 42);
    RecordingObserver first;
    const FillResult result = fillRegion(request, first);
    QCOMPARE(result.outcome, FillOutcome::Filled);
    verifyFillInvariants(request, result.image);
    QVERIFY(result.image != image);
    QCOMPARE(first.values.front(), 0);
    // The bounds fit a step of visits / 100 rounded down: 199 visits at step 1 give 199 reports,
    // while 200 at step 2 give 100.
    QVERIFY(first.values.size() >= 100 && first.values.size() <= 199);

    RecordingObserver second;
    QCOMPARE(fillRegion(request, second).image, result.image); // same seed, same pixels
    FillRequest reseeded = request;
    reseeded.seed = 43;
    // Without this check a fill that ignored its seed would still pass the comparison above.
    QVERIFY(fillRegion(reseeded, second).image != result.image);
}

void TestRegionFill::scoringKernelsAgree_data()
{
    QTest::addColumn<QString>("photo");
    QTest::addColumn<QPoint>("centre");
    QTest::addColumn<int>("radius");
    QTest::addColumn<QRect>("source");
    QTest::addColumn<QSize>("enlargedTo"); // or as stored
    QTest::newRow("derived source") << QStringLiteral("coffee.png") << QPoint(420, 250) << 20 << QRect() << QSize();
    // The disc spans 12 to 48 in both directions and lies wholly inside the clipped source, so
    // candidates that are masked turn up as well as ones outside the image.
    QTest::newRow("source partly outside") << QStringLiteral("coffee.png") << QPoint(30, 30) << 18
                                           << QRect(-40, -20, 120, 90) << QSize();
    // Just three columns, 700 to 702, and well clear of the disc, which starts at column 778.
    QTest::newRow("narrow source") << QStringLiteral("path.jpg") << QPoint(800, 500) << 22 << QRect(700, 400, 3, 200)
                                   << QSize();
    // Large enough that the fast scorer reads ahead for the next visit,
    // neighbour walk included.
    QTest::newRow("camera-size source") << QStringLiteral("path.jpg") << QPoint(1943, 1312) << 12
                                        << QRect(0, 0, 2800, 1750) << QSize(2800, 1750);
}

void TestRegionFill::scoringKernelsAgree()
{
    QFETCH(QString, photo);
    QFETCH(QPoint, centre);
    QFETCH(int, radius);
    QFETCH(QRect, source);
    QFETCH(QSize, enlargedTo);
    VELMEND_REQUIRE_PHOTOS();
    QImage image = loadPhoto(photo);
    QVERIFY(!image.isNull());
    if (enlargedTo.isValid()) {
        image = image.scaled(enlargedTo, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Makes sure that this row still crosses the threshold for reading ahead. The cells take
        // at least 2800 x 1750 x 4 = 19600000 bytes before padding; if the threshold grew past the
        // total, the row would otherwise go on passing without testing that path.
        QVERIFY(std::size_t(enlargedTo.width() + 2 * FastScorer::Padding) * std::size_t(enlargedTo.height())
                    * sizeof(std::uint32_t)
                > FastScorer::FetchAheadCellBytes);
    }
    FillRequest request = editorRequest(image, discMask(image.size(), centre, radius), 2024);
    if (!source.isNull())
        request.sourceRect = source;
    // The reference kernel supplies the expected values for all six combinations of core setting
    // and kernel below.
    request.scoring = Scoring::Reference;
    RecordingObserver referenceObserver;
    const FillResult reference = fillRegion(request, referenceObserver);
    QCOMPARE(reference.outcome, FillOutcome::Filled);
    for (SecondCore secondCore : {SecondCore::Off, SecondCore::Always}) {
        for (Scoring scoring : {Scoring::Portable, Scoring::Avx2, Scoring::Fast}) {
            request.scoring = scoring;
            request.secondCore = secondCore;
            RecordingObserver observer;
            const FillResult fast = fillRegion(request, observer);
            QCOMPARE(fast.image, reference.image);
            // Equal images could still hide different work. Equal candidate counts and an equal
            // final generator state show that the runs drew their random numbers alike.
            QCOMPARE(fast.stats.candidates, reference.stats.candidates);
            QCOMPARE(fast.stats.generatorState, reference.stats.generatorState);
            QCOMPARE(observer.values, referenceObserver.values);
            QCOMPARE(observer.polls, referenceObserver.polls);
            // Scored ahead only where asked, and then for many of the visits.
            QCOMPARE(fast.stats.visitsAhead > fast.stats.visits / 4, secondCore == SecondCore::Always);
            // Most walks made ahead on one core stand: the visits lie far apart.
            const bool walksAhead = enlargedTo.isValid() && scoring == Scoring::Fast && secondCore == SecondCore::Off
                && FastScorer::supports(FastScorer::Kernel::Avx512);
            // Compares two truths, so it checks both ways: where walks ahead are expected more
            // than half must be reused, and in every other combination at most half may be.
            QCOMPARE(fast.stats.walksReused > fast.stats.visits / 2, walksAhead);
        }
    }
}

void TestRegionFill::twoRunsInARow()
{
    // The second run replaces every buffer of the first: a big fill followed by a
    // small one gives the same as the small one alone.
    const FillRequest small = smallRequest(QRect(3, 20, 4, 4), QRect(0, 15, 20, 15), 5);
    RecordingObserver observer;
    const QImage alone = fillRegion(small, observer).image;
    // The same noise image with a 600 pixel hole against the 16 of the small request, so that
    // leftovers from it would be large enough to disturb the next run.
    const FillRequest big = smallRequest(QRect(5, 5, 30, 20), QRect(), 6);
    QCOMPARE(fillRegion(big, observer).outcome, FillOutcome::Filled);
    QCOMPARE(fillRegion(small, observer).image, alone);
}

void TestRegionFill::excludedPixelsAreNeverCopied_data()
{
    QTest::addColumn<FillMethod>("method");
    QTest::newRow("exact") << FillMethod::Exact;
    QTest::newRow("multi-scale") << FillMethod::MultiScale;
}

// No filled pixel takes its value from an excluded one, whichever the method; an
// exclusion that excludes nothing gives the very result of none.
void TestRegionFill::excludedPixelsAreNeverCopied()
{
    QFETCH(FillMethod, method);
    VELMEND_REQUIRE_PHOTOS();
    // A 300 x 220 crop with the hole in its middle. The coordinates below, the exclusion's
    // included, are those of the crop and not of the photograph.
    const QImage image = loadPhoto(QStringLiteral("coffee.png")).copy(150, 100, 300, 220);
    FillRequest request = editorRequest(image, discMask(image.size(), QPoint(150, 110), 22), 9);
    request.method = method;
    RecordingObserver observer;
    const FillResult free = fillRegion(request, observer);
    QCOMPARE(free.outcome, FillOutcome::Filled);

    QImage nothing(image.size(), QImage::Format_Alpha8);
    nothing.fill(0);
    request.exclusion = nothing;
    const FillResult none = fillRegion(request, observer);
    // Compares source positions, not colours, as two different pixels may look the same.
    QCOMPARE(none.patch.sources, free.patch.sources);
    QCOMPARE(none.stats.generatorState, free.stats.generatorState);

    // Every other column, and a band beside the hole, out of the source.
    QImage excluded = nothing.copy();
    // Even columns are out everywhere, and 176 to 199 entirely. The disc ends at column 172, so
    // the band lies just right of it: 177 is out although odd, while 201 may be used.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            excluded.scanLine(y)[x] = x % 2 == 0 || (x > 175 && x < 200) ? 255 : 0;
    request.exclusion = excluded;
    const FillResult steered = fillRegion(request, observer);
    QCOMPARE(steered.outcome, FillOutcome::Filled);
    // An exclusion restricts where pixels are copied from. Which pixels get filled, and their
    // order in the patch, must stay as they were.
    QCOMPARE(steered.patch.targets, free.patch.targets);
    for (const Point &from : steered.patch.sources)
        QVERIFY2(!excluded.constScanLine(from.y)[from.x], qPrintable(QStringLiteral("%1,%2").arg(from.x).arg(from.y)));
    // Shows that the exclusion really had something to steer away from; otherwise the loop above
    // could pass with a mask that made no difference.
    QVERIFY(steered.patch.sources != free.patch.sources);
}

// Needs no window system: QImage works under a plain QCoreApplication.
QTEST_GUILESS_MAIN(TestRegionFill)
#include "tst_regionfill.moc"
