// The handover of visits to the second core: a patient worker is waited for and
// delivers what it scored; a visit that is not delivered in time is given up,
// and the worker takes the next one once it has wound that one up. The lagging worker here waits for
// a generator state that is never foretold, as a worker without a core would
// never finish.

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

} // namespace

class TestAheadWorker : public QObject
{
    Q_OBJECT

private slots:
    void patientWorkerDeliversEveryVisit();
    void lateVisitsAreGivenUp();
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

QTEST_GUILESS_MAIN(TestAheadWorker)
#include "tst_aheadworker.moc"
