// The ring of eight states: positions, the undo and redo rule, and that every
// image is released exactly when it leaves the history.

#include "imagehistory.h"

#include <QtTest>

#include <set>

namespace {

// Images whose pixel buffers report their release.
class Tracker
{
public:
    std::unique_ptr<QImage> make(int label)
    {
        alive.insert(label);
        static uchar buffer[4] = {};
        auto *info = new std::pair<Tracker *, int>(this, label);
        return std::make_unique<QImage>(buffer, 1, 1, QImage::Format_RGB32,
                                        [](void *p) {
                                            auto *i = static_cast<std::pair<Tracker *, int> *>(p);
                                            i->first->alive.erase(i->first->alive.find(i->second));
                                            delete i;
                                        },
                                        info);
    }
    std::multiset<int> alive; // labels of the images not yet released
};

int labelOf(const QImage *image, const std::map<const QImage *, int> &labels)
{
    const auto found = labels.find(image);
    return found == labels.end() ? -1 : found->second;
}

} // namespace

class TestImageHistory : public QObject
{
    Q_OBJECT

private slots:
    void sequence_data();
    void sequence();
    void clearReleasesEverything();
};

void TestImageHistory::sequence_data()
{
    // Steps: "L" load, "F" fill, "U" undo, "R" redo. Expected: position, last,
    // the states still held, undo and redo enabled.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("last");
    QTest::addColumn<QList<int>>("held");
    QTest::addColumn<bool>("undo");
    QTest::addColumn<bool>("redo");
    QTest::newRow("load") << "L" << 0 << 0 << QList<int>{0} << false << false;
    QTest::newRow("first fill") << "LF" << 1 << 1 << QList<int>{0, 1} << true << false;
    QTest::newRow("three fills") << "LFFF" << 3 << 3 << QList<int>{0, 1, 2, 3} << true << false;
    QTest::newRow("two undos") << "LFFFUU" << 1 << 3 << QList<int>{0, 1, 2, 3} << true << true;
    QTest::newRow("undos then a fill drop the redo states") << "LFFFUUF" << 2 << 2 << QList<int>{0, 1, 2} << true
                                                            << false;
    QTest::newRow("eight fills release the load") << "LFFFFFFFF" << 8 << 8 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8}
                                                  << true << false;
    QTest::newRow("seven undos from eight") << "LFFFFFFFFUUUUUUU" << 1 << 8 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8}
                                            << false << true;
    QTest::newRow("redo") << "LFFFFFFFFUUUUUUUR" << 2 << 8 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8} << true << true;
    // Ten fills, seven undos (state 3), a fill: state 4 is new, 4 to 10 of before
    // are gone, and 0 to 2 left the ring long ago.
    QTest::newRow("ten fills, seven undos, a fill") << "LFFFFFFFFFFUUUUUUUF" << 4 << 4 << QList<int>{3, 4} << true
                                                    << false;
    QTest::newRow("... then undo stops at 3") << "LFFFFFFFFFFUUUUUUUFU" << 3 << 4 << QList<int>{3, 4} << false
                                              << true;
}

void TestImageHistory::sequence()
{
    QFETCH(QString, steps);
    QFETCH(int, position);
    QFETCH(int, last);
    QFETCH(QList<int>, held);
    QFETCH(bool, undo);
    QFETCH(bool, redo);

    Tracker tracker;
    std::map<const QImage *, int> labels; // image -> the state it was made for
    {
        ImageHistory history;
        int made = 0;
        for (QChar step : steps) {
            if (step == QLatin1Char('L')) {
                history.clear();
                auto image = tracker.make(0);
                labels[image.get()] = 0;
                history.setLoaded(std::move(image));
                made = 0;
            } else if (step == QLatin1Char('F')) {
                // Labels count the fills: the n-th fill makes state n's image,
                // whatever the position it lands at.
                auto image = tracker.make(history.position() + 1);
                labels[image.get()] = history.position() + 1;
                history.append(std::move(image));
                ++made;
            } else if (step == QLatin1Char('U')) {
                QVERIFY(history.canUndo());
                history.stepBack();
            } else {
                QVERIFY(history.canRedo());
                history.stepForward();
            }
        }
        QCOMPARE(history.position(), position);
        QCOMPARE(history.last(), last);
        QCOMPARE(history.canUndo(), undo);
        QCOMPARE(history.canRedo(), redo);
        QCOMPARE(labelOf(history.currentImage(), labels), position);
        QList<int> stored;
        for (int slot = 0; slot < ImageHistory::Capacity; ++slot) {
            if (const QImage *image = history.slotImage(slot)) {
                const int state = labelOf(image, labels);
                QCOMPARE(slot, state % ImageHistory::Capacity); // state c lives in slot c mod 8
                stored << state;
            }
        }
        std::sort(stored.begin(), stored.end());
        QCOMPARE(stored, held);
        // Everything the history no longer holds has been released, nothing else.
        QCOMPARE(QList<int>(tracker.alive.begin(), tracker.alive.end()), held);
    }
    QVERIFY(tracker.alive.empty()); // and the rest goes with the history
}

void TestImageHistory::clearReleasesEverything()
{
    Tracker tracker;
    ImageHistory history;
    history.setLoaded(tracker.make(0));
    for (int i = 1; i <= 3; ++i)
        history.append(tracker.make(i));
    history.stepBack();
    history.clear();
    QVERIFY(tracker.alive.empty());
    QCOMPARE(history.position(), 0);
    QCOMPARE(history.last(), 0);
    QVERIFY(!history.currentImage());
    QVERIFY(!history.canUndo() && !history.canRedo());
}

QTEST_GUILESS_MAIN(TestImageHistory)
#include "tst_imagehistory.moc"
