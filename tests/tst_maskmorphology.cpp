// Growing and shrinking a selection with a round pen, against the definitions
// worked out pixel by pixel, and against a disc.

#include "maskmorphology.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>

namespace {

constexpr QRgb Paint = 0xffff0000;

bool painted(const QImage &mask, int x, int y)
{
    return reinterpret_cast<const QRgb *>(mask.constScanLine(y))[x] != 0;
}

// Some pixel of the wanted kind within radius of (x, y), inside the image.
bool nearby(const QImage &mask, int x, int y, int radius, bool wantPainted)
{
    for (int v = std::max(0, y - radius); v <= std::min(mask.height() - 1, y + radius); ++v)
        for (int u = std::max(0, x - radius); u <= std::min(mask.width() - 1, x + radius); ++u)
            if ((u - x) * (u - x) + (v - y) * (v - y) <= radius * radius && painted(mask, u, v) == wantPainted)
                return true;
    return false;
}

QRect paintedBounds(const QImage &mask)
{
    QRect bounds;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            if (painted(mask, x, y))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

qint64 paintedCount(const QImage &mask)
{
    qint64 count = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            count += painted(mask, x, y);
    return count;
}

// Blobs and single pixels, some on the image's edges.
QImage blobs(quint32 seed)
{
    QImage mask(48, 36, QImage::Format_ARGB32);
    mask.fill(0);
    QRandomGenerator random(seed);
    for (int i = 0; i < 6; ++i) {
        const int cx = random.bounded(48), cy = random.bounded(36), r = random.bounded(7);
        for (int y = std::max(0, cy - r); y <= std::min(35, cy + r); ++y)
            for (int x = std::max(0, cx - r); x <= std::min(47, cx + r); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    reinterpret_cast<QRgb *>(mask.scanLine(y))[x] = Paint;
    }
    return mask;
}

} // namespace

class TestMaskMorphology : public QObject
{
    Q_OBJECT

private slots:
    void matchesTheDefinitions_data();
    void matchesTheDefinitions();
    void discGrowsAndShrinksByTheRadius();
    void selectionAtTheEdgeKeepsTheEdge();
};

void TestMaskMorphology::matchesTheDefinitions_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("radius");
    QTest::newRow("radius 1") << 1u << 1;
    QTest::newRow("radius 4") << 2u << 4;
    QTest::newRow("radius 4, other blobs") << 3u << 4;
    QTest::newRow("radius 9") << 4u << 9;
}

// Grown: every pixel with a painted one within the radius. Shrunk: every painted
// pixel with no unpainted one within the radius. Nothing else changes.
void TestMaskMorphology::matchesTheDefinitions()
{
    QFETCH(quint32, seed);
    QFETCH(int, radius);
    const QImage mask = blobs(seed);
    const QRect area = paintedBounds(mask);

    QImage grown = mask.copy();
    const QRect grownArea = MaskMorphology::grow(grown, area, radius, Paint);
    QImage shrunk = mask.copy();
    const QRect shrunkArea = MaskMorphology::shrink(shrunk, area, radius);
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            QCOMPARE(painted(grown, x, y), nearby(mask, x, y, radius, true));
            QCOMPARE(painted(shrunk, x, y), painted(mask, x, y) && !nearby(mask, x, y, radius, false));
            if (painted(grown, x, y))
                QCOMPARE(reinterpret_cast<const QRgb *>(grown.constScanLine(y))[x], Paint);
        }
    }
    QVERIFY(grownArea.contains(paintedBounds(grown)));
    QVERIFY(shrunkArea.contains(paintedBounds(shrunk)) || paintedBounds(shrunk).isEmpty());
}

// A disc of radius 40 grown by 4 is a disc of 44, shrunk by 4 one of 36, in area
// within a pixel's rim.
void TestMaskMorphology::discGrowsAndShrinksByTheRadius()
{
    QImage mask(200, 200, QImage::Format_ARGB32);
    mask.fill(0);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if ((x - 100) * (x - 100) + (y - 100) * (y - 100) <= 40 * 40)
                reinterpret_cast<QRgb *>(mask.scanLine(y))[x] = Paint;
    const QRect area(60, 60, 81, 81);
    QImage grown = mask.copy();
    MaskMorphology::grow(grown, area, 4, Paint);
    QImage shrunk = mask.copy();
    MaskMorphology::shrink(shrunk, area, 4);
    const double rim = 2 * M_PI * 44;
    QVERIFY2(std::abs(double(paintedCount(grown)) - M_PI * 44 * 44) < rim, qPrintable(QString::number(paintedCount(grown))));
    QVERIFY2(std::abs(double(paintedCount(shrunk)) - M_PI * 36 * 36) < rim, qPrintable(QString::number(paintedCount(shrunk))));
    // Growing the shrunk disc back gives about the disc again, not less.
    MaskMorphology::grow(shrunk, area, 4, Paint);
    QVERIFY(std::abs(double(paintedCount(shrunk)) - double(paintedCount(mask))) < rim);
}

// An object the frame cuts stays selected up to the frame: past the edge counts
// as selected.
void TestMaskMorphology::selectionAtTheEdgeKeepsTheEdge()
{
    QImage mask(30, 20, QImage::Format_ARGB32);
    mask.fill(0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 12; ++x)
            reinterpret_cast<QRgb *>(mask.scanLine(y))[x] = Paint;
    MaskMorphology::shrink(mask, QRect(0, 0, 12, 20), 4);
    for (int y = 0; y < 20; ++y) {
        QVERIFY(painted(mask, 0, y));
        QVERIFY(painted(mask, 7, y));
        QVERIFY(!painted(mask, 8, y));
    }
}

QTEST_GUILESS_MAIN(TestMaskMorphology)
#include "tst_maskmorphology.moc"
