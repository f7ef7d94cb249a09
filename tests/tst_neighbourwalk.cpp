// The neighbour walk against the plain definition: the first 16 known pixels in
// the order of the full offset list, the point itself first, whether the walk
// reads them entry by entry or finds them in the map of known pixels. A
// shortened list must give the same sets, and a walk must say exactly which
// pixels it looked at, since a visit scored ahead is kept only when the visit
// before wrote none of them.

#include "fillworkspace.h"
#include "neighbourwalk.h"
#include "targetcell.h"

#include <QtTest>

#include <algorithm>
#include <map>
#include <tuple>

namespace {

// A target region whose pixels are known with the given chance, each with its own
// colour and, for some, a source.
void randomTarget(FillWorkspace &ws, std::vector<std::uint64_t> &cells, int percentKnown, QRandomGenerator &random)
{
    ws.targetWidth = 37 + random.bounded(40);
    ws.targetHeight = 23 + random.bounded(30);
    const std::size_t size = std::size_t(ws.targetWidth) * ws.targetHeight;
    cells.resize(size);
    for (std::size_t q = 0; q < size; ++q) {
        const bool known = random.bounded(100) < percentKnown;
        const std::uint32_t source = !known ? TargetCell::Unknown
            : random.bounded(2)             ? random.generate() % 5000
                                            : NeighbourSet::NoSource;
        cells[q] = TargetCell::make(QRgb(q), source);
    }
}

KnownMap knownMap(const FillWorkspace &ws, const std::vector<std::uint64_t> &cells)
{
    KnownMap map;
    map.reset(ws.targetWidth, ws.targetHeight);
    for (int y = 0; y < ws.targetHeight; ++y)
        for (int x = 0; x < ws.targetWidth; ++x)
            if (TargetCell::known(cells[std::size_t(y) * ws.targetWidth + x]))
                map.set(x, y);
    return map;
}

// Every known pixel within the extent sorted by squared distance, then row,
// then column; the point itself first and then the nearest 15.
NeighbourSet plainSet(const FillWorkspace &ws, const std::vector<std::uint64_t> &cells, const Point &p)
{
    std::vector<std::tuple<int, int, int>> known; // squared length, dy, dx
    for (int y = 0; y < ws.targetHeight; ++y) {
        for (int x = 0; x < ws.targetWidth; ++x) {
            const int dx = x - p.x;
            const int dy = y - p.y;
            if ((dx || dy) && std::abs(dx) <= ws.offsets.maxDx() && std::abs(dy) <= ws.offsets.maxDy()
                && TargetCell::known(cells[std::size_t(y) * ws.targetWidth + x]))
                known.emplace_back(dx * dx + dy * dy, dy, dx);
        }
    }
    std::sort(known.begin(), known.end());
    NeighbourSet set;
    set.count = 1 + std::min<int>(NeighbourSet::Capacity - 1, int(known.size()));
    for (int j = 0; j < set.count; ++j) {
        const Offset o = j ? Offset{std::get<2>(known[j - 1]), std::get<1>(known[j - 1])} : Offset{0, 0};
        const std::uint64_t cell = cells[std::size_t(p.y + o.dy) * ws.targetWidth + p.x + o.dx];
        set.offset[j] = o;
        set.colour[j] = TargetCell::colour(cell);
        set.source[j] = TargetCell::source(cell);
    }
    return set;
}

Point randomPoint(const FillWorkspace &ws, QRandomGenerator &random)
{
    return {random.bounded(ws.targetWidth), random.bounded(ws.targetHeight)};
}

} // namespace

class TestNeighbourWalk : public QObject
{
    Q_OBJECT

private slots:
    void shortListGivesTheSameSets_data();
    void shortListGivesTheSameSets();
    void looksAtExactlyTheEntriesWalked();
};

void TestNeighbourWalk::shortListGivesTheSameSets_data()
{
    QTest::addColumn<int>("percentKnown");
    QTest::addColumn<int>("maxEntries");
    // Sparse maps send most walks past a short list, as early in a large hole.
    QTest::newRow("sparse, 40 entries") << 1 << 40;
    QTest::newRow("sparse, 400 entries") << 3 << 400;
    QTest::newRow("a tenth known, 400 entries") << 10 << 400;
    QTest::newRow("half known, 40 entries") << 50 << 40;
    QTest::newRow("mostly known, 12 entries") << 95 << 12;
    QTest::newRow("nothing known but the point") << 0 << 60;
}

void TestNeighbourWalk::shortListGivesTheSameSets()
{
    QFETCH(int, percentKnown);
    QFETCH(int, maxEntries);
    QRandomGenerator random(uint(percentKnown * 1000 + maxEntries));
    FillWorkspace &ws = FillWorkspace::instance();
    std::vector<std::uint64_t> cells;
    for (int round = 0; round < 20; ++round) {
        randomTarget(ws, cells, percentKnown, random);
        const KnownMap known = knownMap(ws, cells);
        const int end = ws.targetWidth - random.bounded(10);
        const int last = ws.targetHeight - random.bounded(10);
        OffsetList full;
        full.build(end, last);
        QVERIFY(full.complete());
        for (int visit = 0; visit < 50; ++visit) {
            const Point p = randomPoint(ws, random);
            NeighbourSet expected;
            ws.offsets = full;
            const int fullReach = NeighbourWalk(ws, cells.data(), known).gather(p, expected);
            const NeighbourSet plain = plainSet(ws, cells, p);
            QCOMPARE(expected.count, plain.count);
            for (int j = 0; j < plain.count; ++j)
                QCOMPARE(expected.offset[j], plain.offset[j]);
            // A full set: the walk ends at its last neighbour's entry.
            int plainReach = full.size();
            if (plain.count == NeighbourSet::Capacity) {
                plainReach = 0;
                while (!(full[plainReach] == plain.offset[NeighbourSet::Capacity - 1]))
                    ++plainReach;
                ++plainReach;
            }
            QCOMPARE(fullReach, plainReach);

            NeighbourSet set;
            ws.offsets.build(end, last, maxEntries);
            QVERIFY(!ws.offsets.complete());
            const int reach = NeighbourWalk(ws, cells.data(), known).gather(p, set);
            // Within the short list where the full walk ended inside it.
            const bool within = expected.count == NeighbourSet::Capacity && fullReach <= ws.offsets.size();
            QCOMPARE(reach, within ? fullReach : NeighbourWalk::Everywhere);
            QCOMPARE(set.count, expected.count);
            for (int j = 0; j < set.count; ++j) {
                QCOMPARE(set.offset[j], expected.offset[j]);
                QCOMPARE(set.colour[j], expected.colour[j]);
                QCOMPARE(set.source[j], expected.source[j]);
            }
        }
    }
}

void TestNeighbourWalk::looksAtExactlyTheEntriesWalked()
{
    QRandomGenerator random(41);
    FillWorkspace &ws = FillWorkspace::instance();
    std::vector<std::uint64_t> cells;
    for (int round = 0; round < 20; ++round) {
        randomTarget(ws, cells, 5 + random.bounded(90), random);
        ws.offsets.build(ws.targetWidth, ws.targetHeight);
        std::map<std::pair<int, int>, int> index;
        for (int e = 0; e < ws.offsets.size(); ++e)
            index[{ws.offsets[e].dx, ws.offsets[e].dy}] = e;
        const KnownMap known = knownMap(ws, cells);
        NeighbourWalk walk(ws, cells.data(), known);
        for (int visit = 0; visit < 20; ++visit) {
            const Point p = randomPoint(ws, random);
            NeighbourSet set;
            const int reach = walk.gather(p, set);
            QVERIFY(reach != NeighbourWalk::Everywhere);
            int walked = 0;
            for (int y = 0; y < ws.targetHeight; ++y) {
                for (int x = 0; x < ws.targetWidth; ++x) {
                    const bool expected = index.at({x - p.x, y - p.y}) < reach;
                    QCOMPARE(walk.looked(p, reach, Point{x, y}), expected);
                    walked += expected;
                }
            }
            // It looked at least at the neighbours it took.
            QVERIFY(walked >= set.count);
            QVERIFY(walk.looked(p, reach, p));
        }
    }
}

QTEST_GUILESS_MAIN(TestNeighbourWalk)
#include "tst_neighbourwalk.moc"
