// Source rectangles from the command line and from anywhere else, at every
// extreme: the parser's checked values and the engine's region arithmetic must
// survive all of them (run under the sanitizer build, any overflow or stray
// access fails), and a fill must only ever copy from the part in the image.

#include "enginetestsupport.h"
#include "fillarguments.h"

#include <QtTest>

#include <algorithm>
#include <climits>
#include <set>

namespace {

constexpr qint64 Far = qint64(1) << 30;

struct Rect64
{
    qint64 left, top, right, bottom;
    bool isEmpty() const { return right < left || bottom < top; }
};

Rect64 intersected(const Rect64 &r, const QSize &size)
{
    return {std::max<qint64>(r.left, 0), std::max<qint64>(r.top, 0), std::min<qint64>(r.right, size.width() - 1),
            std::min<qint64>(r.bottom, size.height() - 1)};
}

// A fill's invariants for a source rectangle whose part in the image is inImage:
// the result is Filled exactly when that part holds an unmasked pixel, never runs
// out of memory, and every filled pixel takes a colour from that part.
void verifySourceUse(const FillRequest &request, const Rect64 &inImage, const QString &where)
{
    RecordingObserver observer;
    const FillResult result = fillRegion(request, observer);
    std::set<QRgb> allowed;
    if (!inImage.isEmpty()) {
        for (qint64 y = inImage.top; y <= inImage.bottom; ++y)
            for (qint64 x = inImage.left; x <= inImage.right; ++x)
                if (!request.mask.pixel(int(x), int(y)))
                    allowed.insert(request.image.pixel(int(x), int(y)));
    }
    const FillOutcome expected = allowed.empty() ? FillOutcome::NothingToFill : FillOutcome::Filled;
    QVERIFY2(result.outcome == expected, qPrintable(where));
    if (result.outcome != FillOutcome::Filled)
        return;
    for (int y = 0; y < request.image.height(); ++y)
        for (int x = 0; x < request.image.width(); ++x)
            if (request.mask.pixel(x, y))
                QVERIFY2(allowed.count(result.image.pixel(x, y)), qPrintable(where));
}

FillRequest noiseRequest(const QSize &size, std::uint32_t seed)
{
    QRandomGenerator random(seed);
    FillRequest request;
    request.image = noiseImage(size, random);
    request.mask = rectMask(size, QRect(4, 3, 3, 2));
    request.maskBounds = MaskGeometry::maskBounds(request.mask);
    request.seed = seed;
    return request;
}

QString sourceText(qint64 x, qint64 y, qint64 w, qint64 h)
{
    return QStringLiteral("%1,%2,%3,%4").arg(x).arg(y).arg(w).arg(h);
}

} // namespace

class TestInputFuzz : public QObject
{
    Q_OBJECT

private slots:
    void sourceOptionText_data();
    void sourceOptionText();
    void everyExtremeCombination();
    void randomExtremeRectangles();
};

void TestInputFuzz::sourceOptionText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("expected"); // null: refused
    QTest::newRow("plain") << "5,6,10,20" << QRect(5, 6, 10, 20);
    QTest::newRow("spaces") << " 5, 6 ,10,20 " << QRect(5, 6, 10, 20);
    QTest::newRow("negative origin") << "-3,-4,10,20" << QRect(-3, -4, 10, 20);
    QTest::newRow("right past 2^31") << "2147483647,0,2,2" << QRect(QPoint(int(Far), 0), QPoint(int(Far), 1));
    QTest::newRow("top at INT_MIN") << "0,-2147483648,10,10" << QRect(QPoint(0, int(-Far)), QPoint(9, int(-Far)));
    QTest::newRow("spans every int")
        << "-2147483648,-2147483648,2147483647,2147483647" << QRect(QPoint(int(-Far), int(-Far)), QPoint(-2, -2));
    QTest::newRow("negative width") << "5,-2147483648,-88,2147483646" << QRect();
    QTest::newRow("zero height") << "0,0,10,0" << QRect();
    QTest::newRow("three numbers") << "1,2,3" << QRect();
    QTest::newRow("five numbers") << "1,2,3,4,5" << QRect();
    QTest::newRow("beyond 32 bits") << "2147483648,0,1,1" << QRect();
    QTest::newRow("not a number") << "a,0,1,1" << QRect();
    QTest::newRow("empty") << "" << QRect();
}

void TestInputFuzz::sourceOptionText()
{
    QFETCH(QString, text);
    QFETCH(QRect, expected);
    const std::optional<QRect> parsed = parseSourceRect(text);
    QCOMPARE(parsed.has_value(), !expected.isNull());
    if (parsed)
        QCOMPARE(*parsed, expected);
}

// Every combination of INT_MIN, INT_MAX, 0, -1 and the image's sides for X, Y, W
// and H, through the option parser and a fill.
void TestInputFuzz::everyExtremeCombination()
{
    const QSize size(13, 9);
    const qint64 values[] = {INT_MIN, INT_MAX, 0, -1, size.width(), size.height()};
    const FillRequest base = noiseRequest(size, 99);
    for (qint64 x : values)
        for (qint64 y : values)
            for (qint64 w : values)
                for (qint64 h : values) {
                    const QString text = sourceText(x, y, w, h);
                    const std::optional<QRect> rect = parseSourceRect(text);
                    QVERIFY2(rect.has_value() == (w >= 1 && h >= 1), qPrintable(text));
                    if (!rect)
                        continue;
                    FillRequest request = base;
                    request.sourceRect = *rect;
                    verifySourceUse(request, intersected({x, y, x + w - 1, y + h - 1}, size), text);
                }
}

// Rectangles handed to the engine directly, as the canvas may, with any corners
// at all: near the image, near the limits of int, inverted.
void TestInputFuzz::randomExtremeRectangles()
{
    QRandomGenerator random(4242);
    const QSize size(11, 8);
    const auto coordinate = [&] {
        switch (random.bounded(4)) {
        case 0: return int(random.bounded(-3, 15));
        case 1: return INT_MIN + int(random.bounded(4));
        case 2: return INT_MAX - int(random.bounded(4));
        default: return int(random.generate());
        }
    };
    for (int round = 0; round < 3000; ++round) {
        FillRequest request = noiseRequest(size, random.generate());
        const QPoint topLeft(coordinate(), coordinate());
        const QPoint bottomRight(coordinate(), coordinate());
        request.sourceRect = QRect(topLeft, bottomRight);
        Rect64 inImage{topLeft.x(), topLeft.y(), bottomRight.x(), bottomRight.y()};
        if (inImage.right == inImage.left - 1 && inImage.bottom == inImage.top - 1)
            inImage = {0, 0, size.width() - 1, size.height() - 1}; // null: the whole image, as QImage::copy takes it
        const QString where = QStringLiteral("(%1, %2) to (%3, %4)")
                                  .arg(topLeft.x()).arg(topLeft.y()).arg(bottomRight.x()).arg(bottomRight.y());
        verifySourceUse(request, intersected(inImage, size), where);
        if (round % 3 == 0) { // and mask bounds that are stale or nonsense
            request.maskBounds = QRect(QPoint(coordinate(), coordinate()), QPoint(coordinate(), coordinate()));
            RecordingObserver observer;
            const FillOutcome outcome = fillRegion(request, observer).outcome;
            QVERIFY2(outcome == FillOutcome::Filled || outcome == FillOutcome::NothingToFill, qPrintable(where));
        }
    }
}

QTEST_GUILESS_MAIN(TestInputFuzz)
#include "tst_inputfuzz.moc"
