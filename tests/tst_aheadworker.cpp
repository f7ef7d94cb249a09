// The second core of a fill. The handover of visits: a patient worker is
// waited for and delivers what it scored; a visit that is not delivered in time
// is given up, and the worker takes the next one once it has wound that one up.
// The lagging worker here waits for a generator state that is never foretold, as
// a worker without a core would never finish. And the pace, on a simulated
// clock: the second thread is kept where it makes the visits faster, and only
// tried now and then where it does not.

#include "aheadpace.h"
#include "aheadworker.h"

#include <QtTest>

#include <thread>

namespace {

// Scores a visit as the point itself, drawn from the foretold state.
bool echo(AheadWorker &self, std::int64_t index, const Point &p, VisitOutcome &outcome)
{
    const std::optional<std::uint32_t> state = self.awaitState(index);
    if (!state)
        return false;
    outcome.best = p;
    outcome.stateBefore = *state;
    return true;
}

// A clock that only the simulated visits move.
AheadPace::Clock::time_point simulatedTime;
AheadPace::Clock::time_point simulatedNow()
{
    return simulatedTime;
}

} // namespace

class TestAheadWorker : public QObject
{
    Q_OBJECT

private slots:
    void patientWorkerDeliversEveryVisit();
    void lateVisitsAreGivenUp();
    void secondThreadIsKeptWhereItPays_data();
    void secondThreadIsKeptWhereItPays();
};

void TestAheadWorker::patientWorkerDeliversEveryVisit()
{
    AheadWorker worker(echo, true);
    for (int index = 0; index < 200; ++index) {
        QVERIFY(worker.post(index, Point{index, -index}));
        worker.predict(index, std::uint32_t(index) * 7);
        const std::optional<VisitOutcome> outcome = worker.collect();
        QVERIFY(outcome);
        QCOMPARE(outcome->best, (Point{index, -index}));
        QCOMPARE(outcome->stateBefore, std::uint32_t(index) * 7);
    }
    QVERIFY(worker.works());
}

void TestAheadWorker::lateVisitsAreGivenUp()
{
    AheadWorker worker(echo, false);
    for (int index = 0; index < 40; index += 2) {
        // The worker first winds up the visit given up before.
        while (!worker.post(index, Point{index, 0}))
            std::this_thread::yield();
        // No state is ever foretold: the visit never finishes.
        QVERIFY(!worker.collect());

        // The next visit may be given up too on a busy machine, but what it
        // delivers is its own, never the outcome of the one given up.
        while (!worker.post(index + 1, Point{index + 1, 0}))
            std::this_thread::yield();
        worker.predict(index + 1, std::uint32_t(index + 1));
        if (const std::optional<VisitOutcome> outcome = worker.collect()) {
            QCOMPARE(outcome->best, (Point{index + 1, 0}));
            QCOMPARE(outcome->stateBefore, std::uint32_t(index + 1));
        }
    }
    QVERIFY(worker.works());
}

void TestAheadWorker::secondThreadIsKeptWhereItPays_data()
{
    // A visit costs 3 us alone; with the second thread it costs firstNs over the
    // first 2,000 visits of a fill, just past its first judgement, and laterNs
    // over the next 18,000, and the thread scores aheadPercent of them ahead.
    QTest::addColumn<int>("firstNs");
    QTest::addColumn<int>("laterNs");
    QTest::addColumn<int>("aheadPercent");
    QTest::addColumn<double>("leastShare"); // of the later visits run with the thread
    QTest::addColumn<double>("mostShare");
    QTest::newRow("pays") << 2000 << 2000 << 40 << 0.8 << 1.0;
    QTest::newRow("pays too little") << 2900 << 2900 << 10 << 0.0 << 0.2;
    QTest::newRow("costs") << 4000 << 4000 << 10 << 0.0 << 0.2;
    QTest::newRow("core taken midway") << 2000 << 4000 << 40 << 0.0 << 0.2;
    QTest::newRow("core freed midway") << 4000 << 2000 << 40 << 0.5 << 1.0;
    // A thread that never gets the core is not timed: each trial ends after
    // its warm-up, instead of costing a window of visits.
    QTest::newRow("never runs") << 4000 << 4000 << 0 << 0.0 << 0.03;
}

void TestAheadWorker::secondThreadIsKeptWhereItPays()
{
    QFETCH(int, firstNs);
    QFETCH(int, laterNs);
    QFETCH(int, aheadPercent);
    QFETCH(double, leastShare);
    QFETCH(double, mostShare);
    simulatedTime = AheadPace::Clock::time_point();
    AheadPace pace(simulatedNow);
    constexpr int First = 2000;
    constexpr int Later = 18000;
    int later = 0;
    for (int i = 0; i < First + Later; ++i) {
        const bool withThread = pace.wantsSecondThread(i);
        later += withThread && i >= First;
        if (withThread && i % 100 < aheadPercent)
            pace.scoredAhead();
        simulatedTime += std::chrono::nanoseconds(!withThread ? 3000 : i < First ? firstNs : laterNs);
    }
    const double share = double(later) / Later;
    QVERIFY2(share >= leastShare && share <= mostShare, qPrintable(QString::number(share)));
}

QTEST_GUILESS_MAIN(TestAheadWorker)
#include "tst_aheadworker.moc"
