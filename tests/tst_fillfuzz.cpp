// Randomised fills over odd sizes, masks, mask bounds and source rectangles
// (inside, partly or wholly outside, inverted, null), each by a fast path (every
// kernel, with and without a second core) and by the reference, which must agree
// pixel for pixel. Run under the sanitizer builds, it also shows that no buffer
// is read or written out of bounds and that the second core races with nothing.

#include "enginetestsupport.h"
#include "fillworkspace.h"
#include "targetcell.h"

#include <QtTest>

namespace {

QRect randomRect(QRandomGenerator &random, const QSize &size)
{
    switch (random.bounded(6)) {
    case 0: return QRect(); // null: the whole image
    case 1: // inverted
        return QRect(QPoint(random.bounded(size.width()), random.bounded(size.height())),
                     QPoint(random.bounded(-5, 0), random.bounded(-5, 0)));
    case 2: // wholly outside
        return QRect(size.width() + random.bounded(1, 20), random.bounded(-30, 30), 1 + random.bounded(20),
                     1 + random.bounded(20));
    default: { // anywhere around the image, often partly outside
        const int left = random.bounded(-size.width() / 2 - 2, size.width() + 2);
        const int top = random.bounded(-size.height() / 2 - 2, size.height() + 2);
        return QRect(left, top, random.bounded(0, size.width() + 4), random.bounded(0, size.height() + 4));
    }
    }
}

// Noise, or a few flat colours: the latter give perfect matches among the random
// candidates, after which a visit scored ahead drew from the wrong state.
QImage randomImage(const QSize &size, QRandomGenerator &random, QImage::Format format)
{
    if (random.bounded(2))
        return noiseImage(size, random, format);
    QImage image(size, QImage::Format_ARGB32);
    const QRgb palette[] = {0xff204060u, 0xff80a0c0u, 0xff204061u};
    const int colours = 1 + random.bounded(3);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, palette[random.bounded(colours)]);
    return image.convertToFormat(format);
}

} // namespace

class TestFillFuzz : public QObject
{
    Q_OBJECT

private slots:
    void randomFills();
};

void TestFillFuzz::randomFills()
{
    QRandomGenerator random(777);
    const QImage::Format formats[] = {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_Indexed8,
                                      QImage::Format_Grayscale8, QImage::Format_RGB888};
    int filled = 0;
    FillStats ahead;
    for (int round = 0; round < 400; ++round) {
        const QSize size(1 + random.bounded(48), 1 + random.bounded(36));
        FillRequest request;
        request.image = randomImage(size, random, formats[random.bounded(5)]);
        request.mask = QImage(size, QImage::Format_ARGB32);
        request.mask.fill(0);
        const int strokes = random.bounded(4);
        for (int s = 0; s < strokes; ++s) {
            const QRect r(random.bounded(size.width()), random.bounded(size.height()), 1 + random.bounded(12),
                          1 + random.bounded(12));
            for (int y = r.top(); y <= r.bottom() && y < size.height(); ++y)
                for (int x = r.left(); x <= r.right() && x < size.width(); ++x)
                    request.mask.setPixel(x, y, 0xffff0000u);
        }
        // Mostly the true bounds; sometimes stale or arbitrary ones.
        request.maskBounds = random.bounded(4) ? MaskGeometry::maskBounds(request.mask) : randomRect(random, size);
        request.sourceRect = random.bounded(3) ? MaskGeometry::sourceRectAround(request.maskBounds, size)
                                               : randomRect(random, size);
        request.seed = random.generate();
        const Scoring scorings[] = {Scoring::Fast, Scoring::Avx2, Scoring::Portable};
        request.scoring = scorings[random.bounded(3)];
        request.secondCore = random.bounded(4) ? SecondCore::Always : SecondCore::Off;

        RecordingObserver observer;
        const FillResult result = fillRegion(request, observer);
        FillRequest plain = request;
        plain.scoring = Scoring::Reference;
        RecordingObserver plainObserver;
        const FillResult reference = fillRegion(plain, plainObserver);
        const QString where = QStringLiteral("round %1").arg(round);
        QVERIFY2(result.image == reference.image, qPrintable(where));
        QVERIFY2(result.stats.candidates == reference.stats.candidates, qPrintable(where));
        QVERIFY2(result.stats.generatorState == reference.stats.generatorState, qPrintable(where));
        QVERIFY2(observer.values == plainObserver.values, qPrintable(where));
        // The walks find far neighbours in the map of known pixels: it must have
        // followed every pixel the visits wrote.
        const FillWorkspace &ws = FillWorkspace::instance();
        for (int y = 0; y < ws.targetHeight; ++y)
            for (int x = 0; x < ws.targetWidth; ++x)
                QVERIFY2(ws.targetKnown.isKnown(x, y)
                             == TargetCell::known(ws.targetCells[std::size_t(y) * ws.targetWidth + x]),
                         qPrintable(where));
        ahead.visitsAhead += result.stats.visitsAhead;
        ahead.redoneForPixels += result.stats.redoneForPixels;
        ahead.redoneForDraws += result.stats.redoneForDraws;
        QVERIFY2(result.outcome == FillOutcome::Filled || result.outcome == FillOutcome::NothingToFill,
                 qPrintable(where));
        if (result.outcome != FillOutcome::Filled) {
            QVERIFY2(result.image.isNull(), qPrintable(where));
            continue;
        }
        ++filled;
        QVERIFY2(result.image.size() == size, qPrintable(where));
        const QImage before = request.image.convertToFormat(QImage::Format_ARGB32);
        const QImage after = result.image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                if (!request.mask.pixel(x, y))
                    QVERIFY2(after.pixel(x, y) == before.pixel(x, y), qPrintable(where));
    }
    QVERIFY(filled > 100); // the table above must mostly produce real fills
    // Visits scored ahead were kept, and redone for each of the two reasons.
    QVERIFY(ahead.visitsAhead > 1000);
    QVERIFY(ahead.redoneForPixels > 0);
    QVERIFY(ahead.redoneForDraws > 0);
}

QTEST_GUILESS_MAIN(TestFillFuzz)
#include "tst_fillfuzz.moc"
