// The coarse-to-fine fill through the one entry fillRegion: what it may change
// and copy, reproducibility, cancellation, progress, memory, small and edge
// cases, and that it keeps two textures apart across a large hole.

#include "enginetestsupport.h"
#include "edgetransport.h"
#include "maskclusters.h"
#include "scalelevel.h"
#include "sourcepatchfinder.h"

#include <QPainter>
#include <QtTest>

#include <algorithm>
#include <numeric>
#include <set>

Q_DECLARE_METATYPE(FillRequest)
Q_DECLARE_METATYPE(EdgeTransport::Order)
Q_DECLARE_METATYPE(FillOutcome)

namespace {

FillRequest multiScale(FillRequest request)
{
    request.method = FillMethod::MultiScale;
    return request;
}

// Pixels outside the mask keep their value; every masked pixel is a target of
// the patch and takes the value of an unmasked pixel of the source rectangle.
void verifyPatch(const FillRequest &request, const FillResult &result)
{
    QCOMPARE(result.outcome, FillOutcome::Filled);
    const QImage &before = request.image;
    const QImage &after = result.image;
    QCOMPARE(after.size(), before.size());
    const QRect source = request.sourceRect.isNull() ? before.rect() : request.sourceRect.intersected(before.rect());
    std::set<std::pair<int, int>> targets;
    for (std::size_t i = 0; i < result.patch.targets.size(); ++i) {
        const Point &to = result.patch.targets[i];
        const Point &from = result.patch.sources[i];
        QVERIFY(request.mask.pixel(to.x, to.y));
        QVERIFY2(source.contains(from.x, from.y) && !request.mask.pixel(from.x, from.y),
                 qPrintable(QStringLiteral("(%1, %2) from (%3, %4)").arg(to.x).arg(to.y).arg(from.x).arg(from.y)));
        QCOMPARE(after.pixel(to.x, to.y), before.pixel(from.x, from.y));
        targets.insert({to.x, to.y});
    }
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            if (request.mask.pixel(x, y))
                QVERIFY2(targets.count({x, y}), qPrintable(QStringLiteral("(%1, %2) not filled").arg(x).arg(y)));
            else
                QVERIFY2(after.pixel(x, y) == before.pixel(x, y), qPrintable(QStringLiteral("(%1, %2)").arg(x).arg(y)));
        }
    }
}

FillRequest noiseRequest(const QSize &size, const QImage &mask, const QRect &source, std::uint32_t seed = 5)
{
    QRandomGenerator random(99);
    FillRequest request;
    request.image = noiseImage(size, random);
    request.mask = mask;
    request.maskBounds = MaskGeometry::maskBounds(mask);
    request.sourceRect = source;
    request.seed = seed;
    return request;
}

// Left of column split a noisy red texture, right of it a noisy blue one.
QImage twoTextures(const QSize &size, int split)
{
    QRandomGenerator random(3);
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const int n = int(random.bounded(60));
            image.setPixel(x, y, x < split ? qRgb(160 + n, 40 + n / 2, 30) : qRgb(30, 60 + n / 2, 150 + n));
        }
    }
    return image;
}

// Distance from the middle line of bandLevel's band.
double offBand(double slope, int x, int y)
{
    return std::abs((y - 30) - slope * (x - 30)) / std::sqrt(1 + slope * slope);
}

// A level of width x height pixels, none masked, all black without texture.
ScaleLevel blankLevel(int width, int height)
{
    ScaleLevel level;
    level.width = width;
    level.height = height;
    const std::size_t size = std::size_t(width) * std::size_t(height);
    level.pixels.assign(size, 0xff000000u);
    level.masked.assign(size, 0);
    level.texture.assign(size, 0);
    return level;
}

// A dark band 3 pixels wide (grey 40) of the given slope on a light ground
// (200) through the middle of a 60 x 60 level, cut by a 16 x 16 hole; the
// whole level is the source.
ScaleLevel bandLevel(double slope, const QRect &hole)
{
    ScaleLevel level = blankLevel(60, 60);
    level.source = QRect(0, 0, level.width, level.height);
    for (int y = 0; y < level.height; ++y) {
        for (int x = 0; x < level.width; ++x) {
            const std::size_t i = level.index(x, y);
            level.masked[i] = hole.contains(x, y) ? 255 : 0;
            const int grey = offBand(slope, x, y) <= 1.5 ? 40 : 200;
            level.pixels[i] = hole.contains(x, y) ? 0xff808080u : qRgb(grey, grey, grey);
        }
    }
    return level;
}

// What a start made of bandLevel's hole: the greys on the band's middle line,
// and the darkest pixel at least 4 pixels off the band, on the ground.
struct BandGreys
{
    QList<int> onLine;
    int groundDarkest = 255;
    QPoint groundDarkestAt;
    bool opaque = true;

    QString groundMessage() const
    {
        return QStringLiteral("(%1, %2): %3").arg(groundDarkestAt.x()).arg(groundDarkestAt.y()).arg(groundDarkest);
    }
};

// Starts bandLevel's 16 x 16 hole in the given order and reads it.
BandGreys startedBand(double slope, EdgeTransport::Order order)
{
    const QRect hole(22, 22, 16, 16);
    ScaleLevel level = bandLevel(slope, hole);
    EdgeTransport::fill(level, order);
    BandGreys greys;
    for (int y = hole.top(); y <= hole.bottom(); ++y) {
        for (int x = hole.left(); x <= hole.right(); ++x) {
            const QRgb p = level.pixels[level.index(x, y)];
            greys.opaque = greys.opaque && qAlpha(p) == 255;
            if (offBand(slope, x, y) <= 0.5) {
                greys.onLine.append(qGreen(p));
            } else if (offBand(slope, x, y) >= 4 && qGreen(p) < greys.groundDarkest) {
                greys.groundDarkest = qGreen(p);
                greys.groundDarkestAt = QPoint(x, y);
            }
        }
    }
    return greys;
}

} // namespace

class TestMultiScaleFill : public QObject
{
    Q_OBJECT

private slots:
    void fillsOnlyTheMaskFromTheSource_data();
    void fillsOnlyTheMaskFromTheSource();
    void sameSeedSameResult();
    void nothingToFill();
    void cancel_data();
    void cancel();
    void progressSpansTheRun();
    void outOfMemoryIsReported();
    void keepsTwoTexturesApart();
    void carriesAStemAcrossBokeh_data();
    void carriesAStemAcrossBokeh();
    void startFollowsARamp_data();
    void startFollowsARamp();
    void startCarriesALineThrough_data();
    void startCarriesALineThrough();
    void linesFirstCopiesTheLine_data();
    void linesFirstCopiesTheLine();
    void sourcePatchFinderCopiesOnlyWholeSourcePatches();
    void fallsBackToTheExactMethod_data();
    void fallsBackToTheExactMethod();
    void maskParts_data();
    void maskParts();
    void separatePartsFillFromAroundThemselves();
    void cancelAtAnyPoll();
};

void TestMultiScaleFill::fillsOnlyTheMaskFromTheSource_data()
{
    QTest::addColumn<FillRequest>("request");
    const QSize size(160, 120);
    QTest::newRow("large disc, source around it")
        << noiseRequest(size, discMask(size, QPoint(80, 60), 30), QRect(20, 10, 120, 100));
    QTest::newRow("rectangle on the left edge, whole image as source")
        << noiseRequest(size, rectMask(size, QRect(0, 40, 25, 50)), QRect());
    QTest::newRow("corner hole, source reaching past the image")
        << noiseRequest(size, rectMask(size, QRect(140, 100, 20, 20)), QRect(60, 40, 500, 500));
    QTest::newRow("one pixel") << noiseRequest(size, rectMask(size, QRect(10, 10, 1, 1)), QRect(0, 0, 40, 40));
    // Sources too small for a whole patch: the fill still copies from them.
    QTest::newRow("source of one row") << noiseRequest(size, rectMask(size, QRect(60, 50, 30, 30)), QRect(0, 5, 160, 1));
    QTest::newRow("tiny image") << noiseRequest(QSize(4, 3), rectMask(QSize(4, 3), QRect(1, 1, 2, 1)), QRect());
    QTest::newRow("all but one column masked")
        << noiseRequest(QSize(30, 20), rectMask(QSize(30, 20), QRect(1, 0, 29, 20)), QRect());
    {
        QImage mask = rectMask(QSize(30, 20), QRect(0, 0, 30, 20));
        mask.setPixel(0, 0, 0);
        QTest::newRow("all but one pixel, whole image") << noiseRequest(QSize(30, 20), mask, QRect());
    }
    {
        // Alpha is matched and copied like the colours.
        FillRequest request = noiseRequest(size, discMask(size, QPoint(50, 60), 20), QRect());
        QImage translucent = request.image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                translucent.setPixel(x, y, (translucent.pixel(x, y) & 0xffffffu) | (uint(x * 255 / size.width()) << 24));
        request.image = translucent;
        QTest::newRow("straight alpha") << request;
    }
    {
        FillRequest request = noiseRequest(size, discMask(size, QPoint(90, 40), 25), QRect());
        request.image = request.image.convertToFormat(QImage::Format_RGBX64);
        QTest::newRow("16 bits per channel") << request;
    }
}

void TestMultiScaleFill::fillsOnlyTheMaskFromTheSource()
{
    QFETCH(FillRequest, request);
    RecordingObserver observer;
    const FillResult result = fillRegion(multiScale(request), observer);
    verifyPatch(request, result);
}

void TestMultiScaleFill::sameSeedSameResult()
{
    VELMEND_REQUIRE_PHOTOS();
    const QImage photo = loadPhoto(QStringLiteral("coffee.png"));
    FillRequest request = multiScale(editorRequest(photo, discMask(photo.size(), QPoint(480, 300), 45), 11));
    RecordingObserver observer;
    request.secondCore = SecondCore::Off;
    const FillResult first = fillRegion(request, observer);
    QCOMPARE(first.outcome, FillOutcome::Filled);
    // The method runs on one core and does not use the exact method's scorers:
    // neither setting changes its pixels.
    request.secondCore = SecondCore::Always;
    const FillResult twoCores = fillRegion(request, observer);
    QVERIFY(twoCores.image == first.image);
    QCOMPARE(twoCores.stats.generatorState, first.stats.generatorState);
    request.scoring = Scoring::Reference;
    QVERIFY(fillRegion(request, observer).image == first.image);
    request.seed = 12;
    QVERIFY(fillRegion(request, observer).image != first.image);
    // The exact method stays what it is when the field is left alone.
    FillRequest exact = request;
    exact.method = FillMethod::Exact;
    QVERIFY(fillRegion(exact, observer).image != fillRegion(request, observer).image);
    QCOMPARE(FillRequest().method, FillMethod::Exact);
}

void TestMultiScaleFill::nothingToFill()
{
    const QSize size(50, 40);
    RecordingObserver observer;
    FillRequest empty = noiseRequest(size, rectMask(size, QRect()), QRect());
    QCOMPARE(fillRegion(multiScale(empty), observer).outcome, FillOutcome::NothingToFill);
    // A source wholly outside the image, and one wholly masked.
    const QImage mask = rectMask(size, QRect(10, 10, 20, 20));
    QCOMPARE(fillRegion(multiScale(noiseRequest(size, mask, QRect(100, 100, 20, 20))), observer).outcome,
             FillOutcome::NothingToFill);
    QCOMPARE(fillRegion(multiScale(noiseRequest(size, mask, QRect(12, 12, 10, 10))), observer).outcome,
             FillOutcome::NothingToFill);
}

void TestMultiScaleFill::cancel_data()
{
    QTest::addColumn<int>("percent"); // of the polls an uncancelled run makes, before the one that cancels
    QTest::newRow("at once") << 0;
    QTest::newRow("on the coarsest level") << 1;
    QTest::newRow("half way") << 50;
    QTest::newRow("on the finest level") << 95;
    QTest::newRow("after the last step") << 100;
}

void TestMultiScaleFill::cancel()
{
    QFETCH(int, percent);
    const QSize size(200, 150);
    const FillRequest request = multiScale(noiseRequest(size, discMask(size, QPoint(100, 75), 40), QRect()));
    RecordingObserver counting;
    QCOMPARE(fillRegion(request, counting).outcome, FillOutcome::Filled);
    QVERIFY(counting.polls > 40);
    RecordingObserver canceling(std::min(counting.polls * percent / 100, counting.polls - 1));
    const FillResult result = fillRegion(request, canceling);
    QCOMPARE(result.outcome, FillOutcome::Canceled);
    QVERIFY(result.patch.isEmpty());
    QVERIFY(result.image.isNull());
}

void TestMultiScaleFill::progressSpansTheRun()
{
    const QSize size(200, 150);
    RecordingObserver observer;
    const FillRequest request = multiScale(noiseRequest(size, discMask(size, QPoint(100, 75), 40), QRect()));
    QCOMPARE(fillRegion(request, observer).outcome, FillOutcome::Filled);
    QVERIFY(observer.values.size() > 10);
    QVERIFY(std::is_sorted(observer.values.begin(), observer.values.end()));
    QVERIFY(observer.values.front() >= 0);
    QCOMPARE(observer.values.back(), 100);
    // Each value once: the window's dialog is not flooded.
    QVERIFY(std::adjacent_find(observer.values.begin(), observer.values.end()) == observer.values.end());
}

void TestMultiScaleFill::outOfMemoryIsReported()
{
    // A working area of more pixels than any fill may hold (2^28); the 1-bit
    // images themselves are small.
    QImage image(20000, 20000, QImage::Format_Mono);
    QVERIFY(!image.isNull());
    image.fill(0);
    QImage mask = image.copy(0, 0, 100, 100);
    mask.fill(1);
    FillRequest request;
    request.image = image;
    request.mask = mask;
    request.maskBounds = QRect(0, 0, 100, 100);
    request.sourceRect = QRect();
    RecordingObserver observer;
    const FillResult result = fillRegion(multiScale(request), observer);
    QCOMPARE(result.outcome, FillOutcome::OutOfMemory);
    QVERIFY(result.patch.isEmpty());
}

void TestMultiScaleFill::keepsTwoTexturesApart()
{
    // A hole 80 pixels wide across the boundary between two textures: each
    // side must be filled from its own texture, with the boundary where it was.
    const QSize size(320, 200);
    const int split = 160;
    const QImage image = twoTextures(size, split);
    FillRequest request = editorRequest(image, rectMask(size, QRect(120, 60, 80, 80)), 21);
    request.sourceRect = QRect();
    RecordingObserver observer;
    const FillResult result = fillRegion(multiScale(request), observer);
    verifyPatch(request, result);
    int wrongSide = 0;
    for (std::size_t i = 0; i < result.patch.targets.size(); ++i) {
        const Point &to = result.patch.targets[i];
        if (std::abs(to.x - split) <= 4)
            continue; // the boundary itself may shift by a few pixels
        wrongSide += (to.x < split) != (result.patch.sources[i].x < split);
    }
    QVERIFY2(wrongSide < int(result.patch.targets.size()) / 50, qPrintable(QString::number(wrongSide)));
}

void TestMultiScaleFill::carriesAStemAcrossBokeh_data()
{
    QTest::addColumn<std::uint32_t>("seed");
    for (std::uint32_t seed : {1u, 2u, 3u})
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

void TestMultiScaleFill::carriesAStemAcrossBokeh()
{
    // A light stem 22 pixels wide, slanting across a smooth blurred ground of
    // dark and light greens, with a disc six stems wide removed from its middle:
    // the stem carries on through the disc. Bokeh matches bokeh so well that a
    // start without the stem lets the ground grow across it.
    const QSize size(600, 400);
    const double slope = 1.0 / 3;
    const auto offStem = [slope](double x, double y) { return std::abs(y - 100 - slope * x) / std::sqrt(1 + slope * slope); };
    const QRgb stem = qRgb(144, 208, 96);
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const double ground = std::sin(x / 41.0) * std::cos(y / 57.0) + 0.5 * std::sin((x + 2 * y) / 73.0);
            const int g = int(120 + 45 * ground), r = int(30 + 15 * ground), b = int(25 + 10 * ground);
            // Soft edges, as a stem in focus has.
            const double inside = std::clamp(12.0 - offStem(x, y), 0.0, 1.0);
            image.setPixel(x, y, qRgb(int(inside * qRed(stem) + (1 - inside) * r), int(inside * qGreen(stem) + (1 - inside) * g),
                                      int(inside * qBlue(stem) + (1 - inside) * b)));
        }
    }
    QFETCH(std::uint32_t, seed);
    const FillRequest request = multiScale(editorRequest(image, discMask(size, QPoint(300, 200), 72), seed));
    RecordingObserver observer;
    const FillResult result = fillRegion(request, observer);
    QCOMPARE(result.outcome, FillOutcome::Filled);
    int onStem = 0, stemColoured = 0;
    for (int x = 230; x <= 370; ++x) {
        const int y = int(std::lround(100 + slope * x));
        if (!request.mask.pixel(x, y))
            continue;
        const QRgb p = result.image.pixel(x, y);
        ++onStem;
        stemColoured += std::abs(qRed(p) - qRed(stem)) + std::abs(qGreen(p) - qGreen(stem)) + std::abs(qBlue(p) - qBlue(stem)) <= 60;
    }
    QVERIFY(onStem > 100);
    QVERIFY2(stemColoured * 10 >= onStem * 9, qPrintable(QStringLiteral("%1 of %2").arg(stemColoured).arg(onStem)));
}

void TestMultiScaleFill::startFollowsARamp_data()
{
    QTest::addColumn<EdgeTransport::Order>("order");
    QTest::newRow("rings") << EdgeTransport::Order::Rings;
    QTest::newRow("lines first") << EdgeTransport::Order::LinesFirst;
}

void TestMultiScaleFill::startFollowsARamp()
{
    // Colours and texture rising linearly: a hole's start is that same ramp, and
    // known pixels keep theirs. A gentle gradient is no line to copy along.
    QFETCH(EdgeTransport::Order, order);
    ScaleLevel level = blankLevel(40, 30);
    level.source = QRect(0, 0, level.width, level.height);
    // A sky's gradient: every channel, and the texture, changes along one direction.
    const auto rampColour = [](int x, int y) { return qRgba(20 + 2 * x + 3 * y, 60 + x + (3 * y) / 2, 250 - x - (3 * y) / 2, 255); };
    const auto rampTexture = [](int x, int y) { return std::uint16_t((2 * x + 3 * y) / 4 + (((2 * x + 3 * y) / 8) << 8)); };
    for (int y = 0; y < level.height; ++y) {
        for (int x = 0; x < level.width; ++x) {
            const bool inHole = x >= 12 && x < 24 && y >= 8 && y < 18;
            level.masked[level.index(x, y)] = inHole ? 255 : 0;
            level.pixels[level.index(x, y)] = inHole ? 0xff00ff00u : rampColour(x, y);
            level.texture[level.index(x, y)] = inHole ? 0 : rampTexture(x, y);
        }
    }
    const ScaleLevel before = level;
    EdgeTransport::fill(level, order);
    for (int y = 0; y < level.height; ++y) {
        for (int x = 0; x < level.width; ++x) {
            const std::size_t i = level.index(x, y);
            if (!level.masked[i]) {
                QCOMPARE(level.pixels[i], before.pixels[i]);
                QCOMPARE(level.texture[i], before.texture[i]);
                continue;
            }
            const QRgb got = level.pixels[i], want = rampColour(x, y);
            const auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
            QVERIFY2(near(qRed(got), qRed(want)) && near(qGreen(got), qGreen(want)) && near(qBlue(got), qBlue(want))
                         && qAlpha(got) == 255,
                     qPrintable(QStringLiteral("(%1, %2): %3").arg(x).arg(y).arg(got, 8, 16)));
            QVERIFY(near(level.texture[i] & 0xff, rampTexture(x, y) & 0xff) && near(level.texture[i] >> 8, rampTexture(x, y) >> 8));
        }
    }
}

void TestMultiScaleFill::startCarriesALineThrough_data()
{
    QTest::addColumn<double>("slope");
    QTest::newRow("across") << 0.0;
    QTest::newRow("slanting") << 0.4;
    QTest::newRow("diagonal") << 1.0;
    QTest::newRow("steep") << -1.5;
}

void TestMultiScaleFill::startCarriesALineThrough()
{
    // A dark band 3 pixels wide (grey 40) on a light ground (200), cut by a hole
    // five times as wide: along its middle line through the hole the band stays
    // clearly dark on average, and the ground stays light. A mean of the hole's
    // edge leaves the line light grey (175 to 190); this start gives 40 on a line
    // across and 60 to 115 on slanting ones, which fade towards the middle.
    QFETCH(double, slope);
    const BandGreys greys = startedBand(slope, EdgeTransport::Order::Rings);
    QVERIFY2(greys.groundDarkest > 150, qPrintable(greys.groundMessage()));
    QVERIFY(!greys.onLine.isEmpty());
    const int lineMean = std::accumulate(greys.onLine.begin(), greys.onLine.end(), 0) / int(greys.onLine.size());
    QVERIFY2(lineMean < 130, qPrintable(QString::number(lineMean)));
}

void TestMultiScaleFill::linesFirstCopiesTheLine_data()
{
    startCarriesALineThrough_data();
}

void TestMultiScaleFill::linesFirstCopiesTheLine()
{
    // The same band, continued by copies of itself: as dark in the hole as
    // outside, where the rings' means fade it to 40 to 115, and the ground
    // beside it as light as it is.
    QFETCH(double, slope);
    const BandGreys greys = startedBand(slope, EdgeTransport::Order::LinesFirst);
    QVERIFY(greys.opaque);
    QVERIFY2(greys.groundDarkest >= 190, qPrintable(greys.groundMessage()));
    QVERIFY(greys.onLine.size() > 10);
    const auto dark = std::count_if(greys.onLine.begin(), greys.onLine.end(), [](int grey) { return grey <= 60; });
    QVERIFY2(dark * 10 >= greys.onLine.size() * 9, qPrintable(QStringLiteral("%1 of %2").arg(dark).arg(greys.onLine.size())));
}

void TestMultiScaleFill::sourcePatchFinderCopiesOnlyWholeSourcePatches()
{
    // Noise, the source a part of it with a masked block inside. A patch copied
    // from a whole source patch is found where it lies; one copied from a patch
    // over the masked block, or reaching out of the source, is not proposed.
    ScaleLevel level = blankLevel(50, 40);
    QRandomGenerator random(11);
    for (QRgb &p : level.pixels)
        p = 0xff000000u | random.bounded(0x1000000u);
    level.source = QRect(5, 5, 40, 30);
    const QRect block(20, 15, 6, 6);
    for (int y = block.top(); y <= block.bottom(); ++y)
        for (int x = block.left(); x <= block.right(); ++x)
            level.masked[level.index(x, y)] = 255;
    const SourcePatchFinder finder(level, QPoint(25, 20), 1000);
    QVERIFY(!finder.isEmpty());
    const int r = SourcePatchFinder::Radius;
    const auto patchAt = [&](Point c) {
        std::vector<SourcePatchFinder::SetPixel> set;
        for (int dy = -r; dy <= r; ++dy) {
            for (int dx = -r; dx <= r; ++dx) {
                if (dx * dx + dy * dy > 4) // part of it, as at a hole's edge
                    continue;
                const QRgb p = level.pixels[level.index(c.x + dx, c.y + dy)];
                set.push_back({dx, dy, {float(qBlue(p)), float(qGreen(p)), float(qRed(p))}});
            }
        }
        return set;
    };
    const Point whole{12, 30};
    const Point foundWhole = finder.bestFor(patchAt(whole));
    QVERIFY2(foundWhole == whole, qPrintable(QStringLiteral("(%1, %2)").arg(foundWhole.x).arg(foundWhole.y)));
    for (const Point &broken : {Point{23, 18}, Point{17, 18}, Point{6, 20}, Point{40, 33}}) {
        const Point found = finder.bestFor(patchAt(broken));
        const QRect patch(found.x - r, found.y - r, 2 * r + 1, 2 * r + 1);
        QVERIFY2(level.source.contains(patch) && !patch.intersects(block),
                 qPrintable(QStringLiteral("(%1, %2) for (%3, %4)").arg(found.x).arg(found.y).arg(broken.x).arg(broken.y)));
    }
}

void TestMultiScaleFill::fallsBackToTheExactMethod_data()
{
    QTest::addColumn<FillRequest>("request");
    QTest::addColumn<FillOutcome>("outcome");
    QTest::addColumn<bool>("fellBack");
    const QSize size(160, 120);
    const QImage hole = rectMask(size, QRect(60, 50, 30, 30));
    QTest::newRow("source around the hole") << multiScale(noiseRequest(size, hole, QRect())) << FillOutcome::Filled
                                            << false;
    QTest::newRow("source of one row, no whole patch")
        << multiScale(noiseRequest(size, hole, QRect(0, 5, 160, 1))) << FillOutcome::Filled << true;
    QTest::newRow("source wholly masked") << multiScale(noiseRequest(size, hole, QRect(62, 52, 10, 10)))
                                          << FillOutcome::NothingToFill << true;
    QImage all(size, QImage::Format_ARGB32);
    all.fill(Qt::red);
    QTest::newRow("whole photo masked") << multiScale(noiseRequest(size, all, QRect())) << FillOutcome::NothingToFill
                                        << true;
    QTest::newRow("empty mask") << multiScale(noiseRequest(size, rectMask(size, QRect()), QRect()))
                                << FillOutcome::NothingToFill << false;
    FillRequest exact = noiseRequest(size, hole, QRect(0, 5, 160, 1));
    QTest::newRow("exact method asked for") << exact << FillOutcome::Filled << false;
}

void TestMultiScaleFill::fallsBackToTheExactMethod()
{
    QFETCH(FillRequest, request);
    QFETCH(FillOutcome, outcome);
    QFETCH(bool, fellBack);
    RecordingObserver observer;
    const FillResult result = fillRegion(request, observer);
    QCOMPARE(result.outcome, outcome);
    QCOMPARE(result.stats.fellBackToExact, fellBack);
    if (fellBack) {
        // The exact method's own answer, pixel for pixel.
        FillRequest exact = request;
        exact.method = FillMethod::Exact;
        RecordingObserver exactObserver;
        const FillResult expected = fillRegion(exact, exactObserver);
        QCOMPARE(result.outcome, expected.outcome);
        QVERIFY(result.image == expected.image);
        QCOMPARE(result.stats.generatorState, expected.stats.generatorState);
    }
}

void TestMultiScaleFill::maskParts_data()
{
    QTest::addColumn<QImage>("mask");
    QTest::addColumn<int>("reach");        // of a part one pixel wide
    QTest::addColumn<int>("widerReach");   // of a wider part
    QTest::addColumn<int>("maxPieces");
    QTest::addColumn<QList<QRect>>("bounds");
    QTest::addColumn<QList<qint64>>("pixels");
    const QSize size(60, 40);
    const auto painted = [size](const QList<QRect> &rects) {
        QImage mask = rectMask(size, QRect());
        QPainter painter(&mask);
        for (const QRect &r : rects)
            painter.fillRect(r, Qt::red);
        return mask;
    };
    QTest::newRow("empty") << painted({}) << 3 << 3 << 16 << QList<QRect>{} << QList<qint64>{};
    QTest::newRow("corners touching are one piece")
        << painted({QRect(5, 5, 1, 1), QRect(6, 6, 1, 1)}) << 0 << 0 << 16 << QList<QRect>{QRect(5, 5, 2, 2)}
        << QList<qint64>{2};
    QTest::newRow("far apart") << painted({QRect(40, 30, 3, 3), QRect(2, 2, 2, 2)}) << 3 << 3 << 16
                               << QList<QRect>{QRect(2, 2, 2, 2), QRect(40, 30, 3, 3)} << QList<qint64>{4, 9};
    QTest::newRow("reaches overlap") << painted({QRect(2, 2, 2, 2), QRect(9, 2, 2, 2)}) << 3 << 3 << 16
                                     << QList<QRect>{QRect(2, 2, 9, 2)} << QList<qint64>{8};
    QTest::newRow("reaches just apart") << painted({QRect(2, 2, 2, 2), QRect(10, 2, 2, 2)}) << 3 << 3 << 16
                                        << QList<QRect>{QRect(2, 2, 2, 2), QRect(10, 2, 2, 2)}
                                        << QList<qint64>{4, 4};
    // Two arms that meet only in the bottom row.
    QTest::newRow("U shape") << painted({QRect(10, 5, 2, 10), QRect(30, 5, 2, 10), QRect(10, 15, 22, 1)}) << 0 << 0
                             << 16 << QList<QRect>{QRect(10, 5, 22, 11)} << QList<qint64>{62};
    // The two lower specks merge; the merged part reaches further and takes
    // in the upper one, which was looked at before the merge.
    QTest::newRow("merged part reaches further")
        << painted({QRect(14, 10, 1, 1), QRect(0, 20, 1, 1), QRect(6, 20, 1, 1)}) << 3 << 8 << 16
        << QList<QRect>{QRect(0, 10, 15, 11)} << QList<qint64>{3};
    QImage dots = rectMask(size, QRect());
    for (int y = 0; y < size.height(); y += 4)
        for (int x = 0; x < size.width(); x += 4)
            dots.setPixel(x, y, qRgb(255, 0, 0));
    QTest::newRow("more pieces than wanted: one part") << dots << 0 << 0 << 4 << QList<QRect>{QRect(0, 0, 57, 37)}
                                                       << QList<qint64>{150};
}

void TestMultiScaleFill::maskParts()
{
    QFETCH(QImage, mask);
    QFETCH(int, reach);
    QFETCH(int, widerReach);
    QFETCH(int, maxPieces);
    QFETCH(QList<QRect>, bounds);
    QFETCH(QList<qint64>, pixels);
    const auto reachOf = [=](const QRect &b) { return b.width() > 1 ? widerReach : reach; };
    const std::vector<MaskCluster> parts =
        MaskClusters::find(mask, mask.rect(), mask.rect(), reachOf, std::size_t(maxPieces));
    QList<QRect> foundBounds;
    QList<qint64> foundPixels;
    for (const MaskCluster &part : parts) {
        foundBounds.append(part.bounds);
        foundPixels.append(part.pixels);
    }
    QCOMPARE(foundBounds, bounds);
    QCOMPARE(foundPixels, pixels);
}

void TestMultiScaleFill::separatePartsFillFromAroundThemselves()
{
    // Two holes in opposite corners of a whole-image source: each part is
    // filled in its own surroundings and copies from around itself.
    const QSize size(300, 200);
    QImage mask = discMask(size, QPoint(30, 30), 10);
    {
        QPainter painter(&mask);
        painter.drawImage(0, 0, discMask(size, QPoint(265, 165), 12));
    }
    FillRequest request = multiScale(noiseRequest(size, mask, QRect()));
    request.secondCore = SecondCore::Off;
    RecordingObserver observer;
    const FillResult result = fillRegion(request, observer);
    verifyPatch(request, result);
    QVERIFY(!result.stats.fellBackToExact);
    QCOMPARE(result.stats.maskedPixels, qint64(result.patch.targets.size()));
    // Each part's bounds grown by 50 pixels on every side (more than half its size).
    const QRect first = MaskGeometry::maskBounds(discMask(size, QPoint(30, 30), 10)).adjusted(-50, -50, 50, 50);
    const QRect second = MaskGeometry::maskBounds(discMask(size, QPoint(265, 165), 12)).adjusted(-50, -50, 50, 50);
    for (std::size_t i = 0; i < result.patch.targets.size(); ++i) {
        const Point &to = result.patch.targets[i];
        const Point &from = result.patch.sources[i];
        const QRect &around = to.x < size.width() / 2 ? first : second;
        QVERIFY2(around.contains(from.x, from.y),
                 qPrintable(QStringLiteral("(%1, %2) from (%3, %4)").arg(to.x).arg(to.y).arg(from.x).arg(from.y)));
    }
    // Deterministic, and on any number of cores.
    request.secondCore = SecondCore::Always;
    const FillResult again = fillRegion(request, observer);
    QVERIFY(again.image == result.image);
    QCOMPARE(again.stats.generatorState, result.stats.generatorState);
}

void TestMultiScaleFill::cancelAtAnyPoll()
{
    // A hole in two parts on a source large enough that the stages between the
    // searches poll too: whichever poll says stop, the run ends as cancelled.
    const QSize size(400, 300);
    QImage mask = discMask(size, QPoint(120, 150), 50);
    {
        QPainter painter(&mask);
        painter.drawImage(0, 0, discMask(size, QPoint(370, 30), 6));
    }
    const FillRequest request = multiScale(noiseRequest(size, mask, QRect()));
    RecordingObserver counting;
    QCOMPARE(fillRegion(request, counting).outcome, FillOutcome::Filled);
    const int step = std::max(1, counting.polls / 40);
    for (int poll = 0; poll < counting.polls; poll += step) {
        RecordingObserver canceling(poll);
        const FillResult result = fillRegion(request, canceling);
        QCOMPARE(result.outcome, FillOutcome::Canceled);
        QVERIFY(result.patch.isEmpty());
        QVERIFY(result.image.isNull());
    }
}

QTEST_GUILESS_MAIN(TestMultiScaleFill)
#include "tst_multiscalefill.moc"
