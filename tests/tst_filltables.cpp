// The engine's tables and schedule: the difference table, the neighbour offsets,
// the refinement passes, progress values, and the reference candidate scoring.

#include "differencetable.h"
#include "fillschedule.h"
#include "fillworkspace.h"
#include "offsetlist.h"

#include <QtTest>

// Checks the engine's building blocks one at a time against fixed numbers, so a wrong table entry
// or ordering shows up here rather than as a changed pixel in a whole fill. Tests with a matching
// _data slot run once per row. The table, offset and schedule tests build their own objects. The
// scoring tests share the one FillWorkspace instance, so each must call scoringFixture() before it
// tries a candidate.
class TestFillTables : public QObject
{
    Q_OBJECT

private slots:
    void differenceTable_data();
    void differenceTable();
    void differenceTableShape();
    void offsetListHead();
    void offsetListExtent_data();
    void offsetListExtent();
    void boundedOffsetListKeepsOrder_data();
    void boundedOffsetListKeepsOrder();
    void offsetListOfAWholePhotoIsBounded();
    void visitCount_data();
    void visitCount();
    void refinementPassesRepeatTheHead();
    void progressValues_data();
    void progressValues();
    void scoring_data();
    void scoring();
    void scoringKeepsTheFirstOfEqualScores();
};

void TestFillTables::differenceTable_data()
{
    QTest::addColumn<int>("d");
    QTest::addColumn<int>("cost");
    const QList<QPair<int, int>> checks = {{0, 0},         {1, 16},       {2, 67},       {10, 1608},
                                           {30, 10576},    {64, 26134},   {88, 34483},   {128, 45035},
                                           {255, 65418}};
    for (const auto &[d, cost] : checks) {
        QTest::addRow("+%d", d) << d << cost;
        QTest::addRow("-%d", d) << -d << cost;
    }
    // The domain is lopsided: -256 has no positive twin, so it gets its own row. It costs 65536,
    // just above the 65418 of a difference of 255.
    QTest::newRow("-256 is exactly the full range") << -256 << 65536;
}

void TestFillTables::differenceTable()
{
    QFETCH(int, d);
    QFETCH(int, cost);
    DifferenceTable table;
    table.build();
    QCOMPARE(table(d), cost);
}

void TestFillTables::differenceTableShape()
{
    DifferenceTable table;
    table.build();
    // Mirror symmetry and strict growth cover the entries between the sampled ones. Growth must be
    // strict: a flat step would make two different colour errors score the same.
    for (int d = 1; d <= 255; ++d) {
        QCOMPARE(table(-d), table(d));
        QVERIFY2(table(d) > table(d - 1), qPrintable(QString::number(d)));
    }
}

void TestFillTables::offsetListHead()
{
    OffsetList list;
    list.build(50, 40);
    QVERIFY(list.complete());
    // Offsets reach one less than the extent each way: -49 to 49 across and -39 to 39 down, so 99
    // * 79 = 7821 entries.
    QCOMPARE(list.size(), 99 * 79);
    // Nearest first by squared length; ties go by dy, then by dx. At length 1 that gives (0,-1),
    // (-1,0), (1,0), (0,1).
    const QList<Offset> head = {{0, 0},   {0, -1},  {-1, 0}, {1, 0},  {0, 1},   {-1, -1}, {1, -1},
                                {-1, 1},  {1, 1},   {0, -2}, {-2, 0}, {2, 0},   {0, 2},   {-1, -2},
                                {1, -2},  {-2, -1}, {2, -1}, {-2, 1}, {2, 1},   {-1, 2},  {1, 2}};
    for (int i = 0; i < head.size(); ++i)
        QVERIFY2(list[i] == head[i], qPrintable(QStringLiteral("entry %1: (%2, %3)").arg(i).arg(list[i].dx).arg(list[i].dy)));
    // The literal head covers 21 entries; comparing each neighbouring pair extends the order check
    // to the whole list.
    for (int i = 1; i < list.size(); ++i)
        QVERIFY(OffsetList::precedes(list[i - 1], list[i]));
}

void TestFillTables::offsetListExtent_data()
{
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("last");
    QTest::newRow("one pixel") << 1 << 1;
    // 5 columns by 119 rows, 595 offsets: once the short side is used up, the list goes on along
    // the long one.
    QTest::newRow("narrow") << 3 << 60;
    QTest::newRow("flat") << 60 << 1;
}

void TestFillTables::offsetListExtent()
{
    QFETCH(int, end);
    QFETCH(int, last);
    OffsetList list;
    list.build(end, last);
    QCOMPARE(list.size(), (2 * end - 1) * (2 * last - 1));
    QCOMPARE(list[0], (Offset{0, 0}));
    for (int i = 0; i < list.size(); ++i) {
        QVERIFY(std::abs(list[i].dx) <= end - 1);
        QVERIFY(std::abs(list[i].dy) <= last - 1);
    }
}

void TestFillTables::boundedOffsetListKeepsOrder_data()
{
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("last");
    QTest::addColumn<qint64>("maxEntries");
    QTest::newRow("5000 entries") << 200 << 150 << qint64(5000);
    // The usual bound: a disc of radius 64, whole or clipped by a narrow extent.
    QTest::newRow("default, wide extent") << 200 << 150 << qint64(OffsetList::DefaultMaxEntries);
    QTest::newRow("default, clipped in y") << 300 << 30 << qint64(OffsetList::DefaultMaxEntries);
    QTest::newRow("default, clipped in x") << 20 << 500 << qint64(OffsetList::DefaultMaxEntries);
}

void TestFillTables::boundedOffsetListKeepsOrder()
{
    QFETCH(int, end);
    QFETCH(int, last);
    QFETCH(qint64, maxEntries);
    OffsetList full;
    // The full list is the yardstick, so it is built with the largest bound and must come out
    // complete; otherwise the comparison below would prove nothing.
    full.build(end, last, OffsetList::MaxEntries);
    OffsetList bounded;
    bounded.build(end, last, maxEntries);
    QVERIFY(full.complete());
    QVERIFY(!bounded.complete());
    QVERIFY(bounded.size() <= maxEntries);
    for (int i = 0; i < bounded.size(); ++i)
        QCOMPARE(bounded[i], full[i]);
    // It holds every offset up to its radius, and nothing beyond it.
    const Offset next = full[bounded.size()];
    // The first offset left out must be strictly longer than the covered length. If the bound cut
    // through a group of equally long offsets, the next one would have that same length and this
    // would fail.
    QVERIFY(qint64(next.dx) * next.dx + qint64(next.dy) * next.dy > bounded.coveredLengthSq());
}

void TestFillTables::offsetListOfAWholePhotoIsBounded()
{
    // A mask over a whole 24-megapixel photo: the full list would hold 96 million
    // offsets (768 MB).
    OffsetList list;
    list.build(6000, 4000);
    QVERIFY(!list.complete());
    QVERIFY(list.size() <= OffsetList::DefaultMaxEntries);
    // fullSize() still reports the 95,980,001 offsets of the unbounded list, although far fewer
    // are stored.
    QCOMPARE(list.fullSize(), qint64(11999) * 7999);
    QCOMPARE(list[1], (Offset{0, -1}));
}

void TestFillTables::visitCount_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("visits");
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("2") << 2 << 3;
    QTest::newRow("4") << 4 << 10;
    // 28 and 29 points fall on either side of 100 visits, where progress reporting changes from
    // scaled values to one value per visit.
    QTest::newRow("28") << 28 << 99;
    QTest::newRow("29") << 29 << 100;
    QTest::newRow("100") << 100 << 381;
}

void TestFillTables::visitCount()
{
    QFETCH(int, n);
    QFETCH(int, visits);
    std::vector<Point> order;
    for (int i = 0; i < n; ++i)
        order.push_back({i, 0});
    FillSchedule::appendRefinementPasses(order);
    // The order actually built and the count computed from n alone must agree, as callers use the
    // count to predict how many visits a run makes.
    QCOMPARE(int(order.size()), visits);
    QCOMPARE(FillSchedule::visitCount(n), qint64(visits));
}

void TestFillTables::refinementPassesRepeatTheHead()
{
    std::vector<Point> order;
    for (int i = 0; i < 4; ++i)
        order.push_back({i, 0});
    FillSchedule::appendRefinementPasses(order);
    // Four points are followed by ever shorter prefixes: 0 1 2 3, then 0 1 2, then 0 1, then 0,
    // ten visits in all. The original order stays in front.
    const std::vector<int> xs = {0, 1, 2, 3, 0, 1, 2, 0, 1, 0};
    QCOMPARE(int(order.size()), int(xs.size()));
    for (std::size_t i = 0; i < xs.size(); ++i)
        QCOMPARE(order[i].x, xs[i]);
}

void TestFillTables::progressValues_data()
{
    QTest::addColumn<int>("visits");
    QTest::addColumn<QList<int>>("expected"); // value reported before each visit, -1 for none
    QList<int> thousand;
    for (int i = 0; i < 1000; ++i)
        thousand << (i % 10 == 0 ? i / 10 : -1);
    QTest::newRow("1000: every tenth visit") << 1000 << thousand;
    QList<int> odd;
    for (int i = 0; i < 199; ++i)
        odd << i;
    QTest::newRow("199: every visit, past 100") << 199 << odd;
    QList<int> few;
    for (int i = 0; i < 10; ++i)
        few << i * 10;
    QTest::newRow("10: under 100 visits") << 10 << few;
    QTest::newRow("1") << 1 << QList<int>{0};
}

void TestFillTables::progressValues()
{
    QFETCH(int, visits);
    QFETCH(QList<int>, expected);
    for (int i = 0; i < visits; ++i)
        QCOMPARE(FillSchedule::progressAt(i, visits), expected[i]);
}

namespace {

// A 4 x 1 source region: (127, 128, 130), (128, 128, 128), the same grey with alpha
// 0, and a masked pixel.
FillWorkspace &scoringFixture()
{
    // This is the shared instance, not a copy: the call overwrites its source region and leaves
    // the other fields as they were.
    FillWorkspace &ws = FillWorkspace::instance();
    ws.differenceTable.build();
    ws.sourceWidth = 4;
    ws.sourceHeight = 1;
    ws.sourcePixels = {qRgb(127, 128, 130), qRgb(128, 128, 128), qRgba(128, 128, 128, 0), qRgb(0, 0, 0)};
    // One entry per source pixel, in the same order; 0 marks the pixel that may not be copied
    // from.
    ws.sourceAllowed = {255, 255, 255, 0};
    return ws;
}

// The neighbour set: the point and a grey neighbour at dx.
VisitState scoringVisit(int dx)
{
    VisitState visit;
    visit.neighbours.count = 2;
    visit.neighbours.offset[0] = {0, 0};
    visit.neighbours.colour[0] = qRgb(255, 255, 255); // the point's own colour: never compared
    visit.neighbours.offset[1] = {dx, 0};
    visit.neighbours.colour[1] = qRgb(128, 128, 128);
    // A position outside the region, so a visit that never accepted a candidate cannot pass for
    // one that chose candidate 0.
    visit.bestPoint = {-1, -1};
    return visit;
}

} // namespace

void TestFillTables::scoring_data()
{
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("candidate");
    QTest::addColumn<int>("score");
    // Candidate 1 with dx -1 compares the grey 128 with pixel 0: differences 1, 0 and -2 cost 16 +
    // 0 + 67 = 83.
    QTest::newRow("T(1) + T(0) + T(-2)") << -1 << 1 << 83;
    QTest::newRow("exact match") << 1 << 0 << 0;
    QTest::newRow("alpha takes no part") << 1 << 1 << 0;
    // The neighbour lands on pixel 3, which is masked. It costs a flat 65536; comparing its black
    // with the grey would give 3 * 45035 = 135105.
    QTest::newRow("masked neighbour position") << 1 << 2 << 65536;
    QTest::newRow("outside the region") << -1 << 0 << 65536;
    // The neighbour lands on pixel 2, which matches and costs nothing, so the whole 65536 comes
    // from the candidate's own position.
    QTest::newRow("masked candidate itself") << -1 << 3 << 65536;
}

void TestFillTables::scoring()
{
    QFETCH(int, dx);
    QFETCH(int, candidate);
    QFETCH(int, score);
    const FillWorkspace &ws = scoringFixture();
    VisitState visit = scoringVisit(dx);
    ws.tryCandidate(visit, {candidate, 0});
    QCOMPARE(visit.bestScore, score);
    // Even a candidate scoring 65536 is taken by a fresh visit, so the initial best score has to
    // lie above that.
    QCOMPARE(visit.bestPoint, (Point{candidate, 0}));
}

void TestFillTables::scoringKeepsTheFirstOfEqualScores()
{
    const FillWorkspace &ws = scoringFixture();
    VisitState visit = scoringVisit(1);
    ws.tryCandidate(visit, {0, 0});
    QCOMPARE(visit.bestScore, 0);
    ws.tryCandidate(visit, {1, 0}); // also 0: not strictly better
    QCOMPARE(visit.bestPoint, (Point{0, 0}));

    // Only the score is reset; the best point stays at candidate 0, so a wrongly accepted tie
    // would show as a changed point.
    visit.bestScore = 65536;
    ws.tryCandidate(visit, {2, 0}); // 65536: equal, rejected
    QCOMPARE(visit.bestPoint, (Point{0, 0}));
    // One above the candidate's score is the smallest margin that lets it win, and then point and
    // score are replaced together.
    visit.bestScore = 65537;
    ws.tryCandidate(visit, {2, 0});
    QCOMPARE(visit.bestPoint, (Point{2, 0}));
    QCOMPARE(visit.bestScore, 65536);
}

QTEST_GUILESS_MAIN(TestFillTables)
#include "tst_filltables.moc"
