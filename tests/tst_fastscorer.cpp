// The fast scorer must choose exactly what the reference scoring chooses, with
// the chosen pixel's colour, leave the generator where it leaves it, and count
// the same candidates, for every kernel this processor can run.

#include "fastscorer.h"
#include "referencescorer.h"

#include <QtTest>

#include <algorithm>

Q_DECLARE_METATYPE(FastScorer::Kernel)
Q_DECLARE_METATYPE(FastScorer::CellLookup)

namespace {

struct Outcome
{
    int bestScore;
    Point bestPoint;
    QRgb bestColour;
    int scored;
    std::uint32_t state;
};

// A source region of few distinct colours, so that equal sums and perfect scores
// occur often, with some masked pixels: many, or so few that most rows are whole,
// as in a photo, and the points' cells are worked out rather than looked up.
// Opaque, as photos mostly are, or with alpha.
void randomWorkspace(FillWorkspace &ws, QRandomGenerator &random)
{
    ws.differenceTable.build();
    ws.sourceWidth = 1 + random.bounded(60);
    ws.sourceHeight = 1 + random.bounded(40);
    const int size = ws.sourceWidth * ws.sourceHeight;
    const int shades = 1 + random.bounded(6);
    const int maskedOneIn = random.bounded(2) ? 5 : 400;
    const bool opaque = random.bounded(2);
    ws.sourcePixels.assign(std::size_t(size), 0);
    ws.sourceAllowed.assign(std::size_t(size), 0);
    ws.sourcePoints.clear();
    for (int i = 0; i < size; ++i) {
        const int shade = random.bounded(shades) * 50;
        ws.sourcePixels[std::size_t(i)] = qRgba(shade, 255 - shade, shade / 2, opaque ? 255 : random.bounded(256));
        ws.sourceAllowed[std::size_t(i)] = random.bounded(maskedOneIn) ? 255 : 0;
        if (ws.sourceAllowed[std::size_t(i)])
            ws.sourcePoints.push_back({i % ws.sourceWidth, i / ws.sourceWidth});
    }
    if (ws.sourcePoints.empty()) {
        ws.sourceAllowed[0] = 255;
        ws.sourcePoints.push_back({0, 0});
    }
}

void randomNeighbours(NeighbourSet &set, QRandomGenerator &random)
{
    set.count = 1 + random.bounded(NeighbourSet::Capacity);
    const int reach = random.bounded(4) ? 3 : 40; // mostly near, sometimes past the padding
    set.offset[0] = {0, 0};
    for (int i = 1; i < set.count; ++i) {
        set.offset[i] = {random.bounded(-reach, reach + 1), random.bounded(-reach, reach + 1)};
        const int shade = random.bounded(6) * 50;
        set.colour[i] = qRgb(shade, 255 - shade, shade / 2);
    }
}

// The derived candidates and then the random ones of a visit, as a scorer
// scores them from best.
template<CandidateScorer Scorer>
std::pair<Outcome, Outcome> scoreVisit(const Scorer &scorer, const NeighbourSet &set, int best,
                                       const std::vector<Point> &points, std::uint32_t seed)
{
    typename Scorer::Scratch scratch;
    VisitState visit;
    visit.neighbours = set;
    scorer.beginVisit(scratch, visit);
    visit.bestScore = best;
    visit.bestPoint = {-1, -1};
    const int scored = scorer.tryCandidates(scratch, visit, points.data(), int(points.size()));
    // The colour of a candidate taken, not of the best score passed in.
    const auto colour = [&] { return visit.bestPoint == Point{-1, -1} ? 0 : scorer.chosenColour(scratch, visit); };
    const Outcome derived{visit.bestScore, visit.bestPoint, colour(), scored, 0};

    RandomGenerator rng;
    rng.seed(seed);
    visit.bestScore = best;
    visit.bestPoint = {-1, -1};
    const int scoredRandom = scorer.tryRandomCandidates(scratch, visit, rng, 500);
    return {derived, Outcome{visit.bestScore, visit.bestPoint, colour(), scoredRandom, rng.currentState()}};
}

} // namespace

class TestFastScorer : public QObject
{
    Q_OBJECT

private slots:
    void matchesReference_data();
    void matchesReference();
    void drawingAheadMatchesReference_data();
    void drawingAheadMatchesReference();
    void groupByRowsKeepsRowsTogether_data();
    void groupByRowsKeepsRowsTogether();
};

void TestFastScorer::matchesReference_data()
{
    QTest::addColumn<FastScorer::Kernel>("kernel");
    // The sources here are small enough to read the list; the map is asked for.
    QTest::addColumn<FastScorer::CellLookup>("lookup");
    QTest::newRow("portable") << FastScorer::Kernel::Portable << FastScorer::CellLookup::Auto;
    QTest::newRow("portable, cells worked out") << FastScorer::Kernel::Portable << FastScorer::CellLookup::Map;
    if (FastScorer::supports(FastScorer::Kernel::Avx2)) {
        QTest::newRow("avx2") << FastScorer::Kernel::Avx2 << FastScorer::CellLookup::Auto;
        QTest::newRow("avx2, cells worked out") << FastScorer::Kernel::Avx2 << FastScorer::CellLookup::Map;
    }
    if (FastScorer::supports(FastScorer::Kernel::Avx512)) {
        QTest::newRow("avx-512") << FastScorer::Kernel::Avx512 << FastScorer::CellLookup::Auto;
        QTest::newRow("avx-512, cells worked out") << FastScorer::Kernel::Avx512 << FastScorer::CellLookup::Map;
    }
}

void TestFastScorer::matchesReference()
{
    QFETCH(FastScorer::Kernel, kernel);
    QFETCH(FastScorer::CellLookup, lookup);
    QRandomGenerator random(20261215);
    FillWorkspace &ws = FillWorkspace::instance();
    for (int round = 0; round < 300; ++round) {
        randomWorkspace(ws, random);
        const ReferenceScorer reference(ws);
        FastScorer scorer(kernel);
        scorer.prepare(ws, lookup);
        for (int visit = 0; visit < 20; ++visit) {
            NeighbourSet set;
            randomNeighbours(set, random);
            // Some visits start from a best score found before, as after the
            // neighbour-derived candidates. Those candidates may be masked.
            const int best = random.bounded(3) ? VisitState::Unscored : random.bounded(400000);
            std::vector<Point> points;
            const int count = random.bounded(NeighbourSet::Capacity + 1);
            for (int i = 0; i < count; ++i) {
                points.push_back(random.bounded(3)
                                     ? ws.sourcePoints[random.bounded(int(ws.sourcePoints.size()))]
                                     : Point{random.bounded(ws.sourceWidth), random.bounded(ws.sourceHeight)});
            }
            const std::uint32_t seed = random.generate();

            const QString where = QStringLiteral("round %1 visit %2").arg(round).arg(visit);
            const auto [expected, expectedRandom] = scoreVisit(reference, set, best, points, seed);
            const auto [derived, drawn] = scoreVisit(scorer, set, best, points, seed);
            QVERIFY2(derived.scored == expected.scored, qPrintable(where));
            QVERIFY2(derived.bestScore == expected.bestScore, qPrintable(where));
            QVERIFY2(derived.bestPoint == expected.bestPoint, qPrintable(where));
            QVERIFY2(derived.bestColour == expected.bestColour, qPrintable(where));
            QVERIFY2(drawn.scored == expectedRandom.scored, qPrintable(where));
            QVERIFY2(drawn.bestScore == expectedRandom.bestScore, qPrintable(where));
            QVERIFY2(drawn.bestPoint == expectedRandom.bestPoint, qPrintable(where));
            QVERIFY2(drawn.bestColour == expectedRandom.bestColour, qPrintable(where));
            QVERIFY2(drawn.state == expectedRandom.state, qPrintable(where));
        }
    }
}

void TestFastScorer::drawingAheadMatchesReference_data()
{
    // Each visit foresees the next one's draws this many steps past its own
    // state; the next one draws after skipped more steps than this visit's own.
    QTest::addColumn<int>("foreseen");
    QTest::addColumn<int>("skipped");
    // Whether the guess is right: then at least 300 of the 1,000 visits find
    // cells drawn from their own state (perfect scores and visits outside the
    // kernel make the rest). A wrong guess may still be taken where it happens
    // to be right (after a visit outside the kernel, cells drawn two visits
    // before): there only the choices are checked.
    QTest::addColumn<bool>("rightly");
    QTest::newRow("next visit as foreseen") << 1000 << 0 << true;
    QTest::newRow("another thread's visit between, as foreseen") << 2000 << 1000 << true;
    QTest::newRow("foreseen another thread's visit that was not") << 2000 << 0 << false;
    QTest::newRow("another thread's visit not foreseen") << 1000 << 1000 << false;
    QTest::newRow("foreseen one step off") << 1001 << 0 << false;
}

// A run of visits on one scratch, each foreseeing the next: wherever the cells
// drawn ahead are taken or left, every visit chooses what the reference chooses.
void TestFastScorer::drawingAheadMatchesReference()
{
    QFETCH(int, foreseen);
    QFETCH(int, skipped);
    QFETCH(bool, rightly);
    if (!FastScorer::supports(FastScorer::Kernel::Avx512))
        QSKIP("only the AVX-512 kernel draws ahead");
    QRandomGenerator random(20261217);
    FillWorkspace &ws = FillWorkspace::instance();
    int takenVisits = 0;
    for (int round = 0; round < 100; ++round) {
        randomWorkspace(ws, random);
        const ReferenceScorer reference(ws);
        FastScorer scorer(FastScorer::Kernel::Avx512);
        scorer.prepare(ws, FastScorer::CellLookup::Map);
        QVERIFY(scorer.looksAhead());
        FastScorer::Scratch scratch;
        NeighbourSet next;
        randomNeighbours(next, random);
        std::uint32_t state = random.generate();
        for (int visit = 0; visit < 10; ++visit) {
            const NeighbourSet set = next;
            randomNeighbours(next, random);
            const QString where = QStringLiteral("round %1 visit %2").arg(round).arg(visit);
            takenVisits += scratch.ahead.count == 500 && scratch.ahead.state == state;

            ReferenceScorer::Scratch referenceScratch;
            VisitState expected;
            expected.neighbours = set;
            RandomGenerator expectedRng;
            expectedRng.seed(state);
            const int expectedScored = reference.tryRandomCandidates(referenceScratch, expected, expectedRng, 500);

            VisitState chosen;
            chosen.neighbours = set;
            scorer.beginVisit(scratch, chosen);
            scorer.foresee(scratch, next, std::uint32_t(foreseen));
            RandomGenerator rng;
            rng.seed(state);
            const int scored = scorer.tryRandomCandidates(scratch, chosen, rng, 500);
            QVERIFY2(scored == expectedScored, qPrintable(where));
            QVERIFY2(chosen.bestScore == expected.bestScore, qPrintable(where));
            QVERIFY2(chosen.bestPoint == expected.bestPoint, qPrintable(where));
            QVERIFY2(rng.currentState() == expectedRng.currentState(), qPrintable(where));
            rng.skip(std::uint32_t(skipped));
            state = rng.currentState();
        }
    }
    if (rightly)
        QVERIFY2(takenVisits >= 300, qPrintable(QString::number(takenVisits)));
}

void TestFastScorer::groupByRowsKeepsRowsTogether_data()
{
    // Per neighbour its row and its key; the order in which they are added.
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QList<int>>("order");
    QTest::newRow("one row") << QList<int>{0, 0, 0} << QList<int>{20, 30, 10} << QList<int>{1, 0, 2};
    QTest::newRow("a row each") << QList<int>{-1, 0, 1} << QList<int>{20, 30, 10} << QList<int>{1, 0, 2};
    QTest::newRow("first row first") << QList<int>{0, 1, 1, -1, 0, -1} << QList<int>{50, 90, 10, 70, 60, 20}
                                     << QList<int>{1, 2, 3, 5, 4, 0};
    // A lower row's neighbour listed before a higher row's.
    QTest::newRow("rows listed out of order")
        << QList<int>{2, -1, 0, 2, 0, -1} << QList<int>{30, 50, 90, 10, 20, 40} << QList<int>{2, 4, 1, 5, 0, 3};
}

void TestFastScorer::groupByRowsKeepsRowsTogether()
{
    QFETCH(QList<int>, rows);
    QFETCH(QList<int>, keys);
    QFETCH(QList<int>, order);
    NeighbourSet set;
    set.count = int(rows.size()) + 1;
    std::uint32_t key[NeighbourSet::Capacity] = {};
    for (int i = 0; i < int(rows.size()); ++i) {
        set.offset[std::size_t(i) + 1] = Offset{i, rows[i]};
        key[i] = std::uint32_t(keys[i]);
    }
    FastScorer::groupByRows(set, int(rows.size()), key);
    QList<int> added;
    for (int i = 0; i < int(rows.size()); ++i)
        added.append(i);
    std::sort(added.begin(), added.end(), [&](int a, int b) { return key[a] > key[b]; });
    QCOMPARE(added, order);
}

QTEST_GUILESS_MAIN(TestFastScorer)
#include "tst_fastscorer.moc"
