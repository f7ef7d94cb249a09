// The ring of eight states: positions, the undo and redo rule, every state's
// pixels exactly as its fill left them, and states that cost only their change.

#include "allocationsteps.h"
#include "imagehistory.h"

#include <QtTest>

#include <algorithm>
#include <map>
#include <vector>

namespace {

constexpr int Colours = 16;

// Row 0 holds the colours fills copy from; row 1 the pixels they change.
QImage picture(QImage::Format format = QImage::Format_RGB32)
{
    QImage image(Colours, 2, QImage::Format_RGB32);
    for (int x = 0; x < Colours; ++x) {
        image.setPixel(x, 0, qRgb(x * 16, 255 - x * 16, (x * 97) & 255));
        image.setPixel(x, 1, qRgb(1, 2, 3));
    }
    return image.convertToFormat(format);
}

// The n-th fill: four pixels of row 1, starting at a place that moves with n, take
// column n's colour, so that fills overlap and every state looks different.
FillPatch fillNumber(int n)
{
    FillPatch patch;
    for (int i = 0; i < 4; ++i) {
        patch.targets.push_back({(3 * n + i) % Colours, 1});
        patch.sources.push_back({n % Colours, 0});
    }
    patch.bounds = QRect(0, 1, Colours, 1);
    return patch;
}

} // namespace

class TestImageHistory : public QObject
{
    Q_OBJECT

private slots:
    void sequence_data();
    void sequence();
    void everyFormatComesBack_data();
    void everyFormatComesBack();
    void statesCostTheirChange();
    void largeFillsStaySmall_data();
    void largeFillsStaySmall();
    void clearReleasesEverything();
    void failedStepChangesNothing_data();
    void failedStepChangesNothing();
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
    QTest::addColumn<bool>("changesKnown"); // every change from the load to the current state is held
    QTest::newRow("load") << "L" << 0 << 0 << QList<int>{0} << false << false << true;
    QTest::newRow("first fill") << "LF" << 1 << 1 << QList<int>{0, 1} << true << false << true;
    QTest::newRow("three fills") << "LFFF" << 3 << 3 << QList<int>{0, 1, 2, 3} << true << false << true;
    QTest::newRow("two undos") << "LFFFUU" << 1 << 3 << QList<int>{0, 1, 2, 3} << true << true << true;
    QTest::newRow("undos then a fill drop the redo states") << "LFFFUUF" << 2 << 2 << QList<int>{0, 1, 2} << true
                                                            << false << true;
    QTest::newRow("eight fills release the load") << "LFFFFFFFF" << 8 << 8 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8}
                                                  << true << false << true;
    QTest::newRow("seven undos from eight") << "LFFFFFFFFUUUUUUU" << 1 << 8 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8}
                                            << false << true << true;
    QTest::newRow("redo") << "LFFFFFFFFUUUUUUUR" << 2 << 8 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8} << true << true
                          << true;
    // Nine fills: the first change gave its slot to the ninth. Seven undos and a
    // fill then drop the ninth: the way back to the load is lost.
    QTest::newRow("nine fills, seven undos, a fill") << "LFFFFFFFFFUUUUUUUF" << 3 << 3 << QList<int>{2, 3} << true
                                                     << false << false;
    // Ten fills, seven undos (state 3), a fill: state 4 is new, 4 to 10 of before
    // are gone, and 0 to 2 left the ring long ago.
    QTest::newRow("ten fills, seven undos, a fill") << "LFFFFFFFFFFUUUUUUUF" << 4 << 4 << QList<int>{3, 4} << true
                                                    << false << false;
    QTest::newRow("... then undo stops at 3") << "LFFFFFFFFFFUUUUUUUFU" << 3 << 4 << QList<int>{3, 4} << false
                                              << true << false;
    QTest::newRow("a second load starts afresh") << "LFFULF" << 1 << 1 << QList<int>{0, 1} << true << false << true;
}

void TestImageHistory::sequence()
{
    QFETCH(QString, steps);
    QFETCH(int, position);
    QFETCH(int, last);
    QFETCH(QList<int>, held);
    QFETCH(bool, undo);
    QFETCH(bool, redo);
    QFETCH(bool, changesKnown);

    // The model: every state's image, made by applying each fill to a copy, and
    // the pixels written on the way from the load to it.
    std::map<int, QImage> model;
    std::map<int, QImage> written;
    ImageHistory history;
    int fills = 0;
    for (QChar step : steps) {
        if (step == QLatin1Char('L')) {
            history.clear();
            history.setLoaded(picture());
            model = {{0, picture()}};
            QImage none(picture().size(), QImage::Format_Grayscale8);
            none.fill(0);
            written = {{0, none}};
        } else if (step == QLatin1Char('F')) {
            const FillPatch patch = fillNumber(++fills);
            QImage next = model[history.position()].copy();
            applyPatch(next, patch);
            model[history.position() + 1] = next;
            QImage touched = written[history.position()].copy();
            for (const Point &p : patch.targets)
                touched.scanLine(p.y)[p.x] = 255;
            written[history.position() + 1] = touched;
            QVERIFY(history.append(patch));
        } else if (step == QLatin1Char('U')) {
            QVERIFY(history.canUndo());
            QCOMPARE(history.previousImage(), model[history.position() - 1]);
            history.stepBack();
        } else {
            QVERIFY(history.canRedo());
            history.stepForward();
        }
        QCOMPARE(*history.currentImage(), model[history.position()]);
    }
    QCOMPARE(history.position(), position);
    QCOMPARE(history.last(), last);
    QCOMPARE(history.canUndo(), undo);
    QCOMPARE(history.canRedo(), redo);
    QCOMPARE(history.previousImage().isNull(), !undo);
    const QImage changed = history.changedSinceLoad();
    QCOMPARE(!changed.isNull(), changesKnown);
    if (changesKnown)
        QCOMPARE(changed, written[position]);

    // Walk a copy to both ends: exactly the held states are reached, each as it was.
    ImageHistory walker = history;
    while (walker.canUndo())
        walker.stepBack();
    QList<int> reached{walker.position()};
    QCOMPARE(*walker.currentImage(), model[walker.position()]);
    while (walker.canRedo()) {
        walker.stepForward();
        reached << walker.position();
        QCOMPARE(*walker.currentImage(), model[walker.position()]);
    }
    QCOMPARE(reached, held);
}

void TestImageHistory::everyFormatComesBack_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("RGB32") << int(QImage::Format_RGB32);
    QTest::newRow("16-bit RGBA") << int(QImage::Format_RGBA64);
    QTest::newRow("grey") << int(QImage::Format_Grayscale8);
    QTest::newRow("RGB888") << int(QImage::Format_RGB888);
    QTest::newRow("palette") << int(QImage::Format_Indexed8);
    QTest::newRow("one bit") << int(QImage::Format_Mono);
}

// Undo puts back the very stored values, whatever the depth.
void TestImageHistory::everyFormatComesBack()
{
    QFETCH(int, format);
    const QImage loaded = picture(QImage::Format(format));
    ImageHistory history;
    history.setLoaded(loaded);
    QVERIFY(history.append(fillNumber(1)));
    const QImage afterOne = *history.currentImage();
    QVERIFY(afterOne != loaded || format == QImage::Format_Mono);
    QVERIFY(history.append(fillNumber(2)));
    const QImage afterTwo = *history.currentImage();
    history.stepBack();
    QCOMPARE(*history.currentImage(), afterOne);
    history.stepBack();
    QCOMPARE(*history.currentImage(), loaded);
    history.stepForward();
    history.stepForward();
    QCOMPARE(*history.currentImage(), afterTwo);
}

// Eight fills on a large photo keep what they changed, not eight copies of it.
void TestImageHistory::statesCostTheirChange()
{
    QImage large(3000, 2000, QImage::Format_RGB32);
    large.fill(qRgb(40, 80, 120));
    ImageHistory history;
    history.setLoaded(large);
    large = QImage();
    const uchar *pixels = history.currentImage()->constBits();
    for (int n = 1; n <= 9; ++n) {
        FillPatch patch;
        for (int i = 0; i < 1000; ++i) {
            patch.targets.push_back({100 + n * 10 + i % 10, 200 + i / 10});
            patch.sources.push_back({2500 + i % 10, 1500 + i / 10});
        }
        QVERIFY(history.append(patch));
    }
    QCOMPARE(history.currentImage()->constBits(), pixels); // changed in place
    // Seven changes are needed to reach the oldest held state; one more is kept at
    // most, each less than 1000 pixels of two positions and a 4-byte value.
    QVERIFY(history.changeBytes() <= 8 * 1000 * (2 * sizeof(Point) + 4));
    QVERIFY(history.changeBytes() > 0);
}

void TestImageHistory::largeFillsStaySmall_data()
{
    QTest::addColumn<bool>("wholeRectangle");
    QTest::newRow("a disc over a fifth of the photo") << false;
    QTest::newRow("a whole rectangle over a fifth") << true;
}

// Eight fills of a fifth of a photo of noise, whose values do not compress, cost
// less than three copies of it, and every state comes back exactly.
void TestImageHistory::largeFillsStaySmall()
{
    QFETCH(bool, wholeRectangle);
    const QSize size(1000, 800);
    QImage photo(size, QImage::Format_RGB32);
    QRandomGenerator random(17);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            photo.setPixel(x, y, random.generate() | 0xff000000u);
    ImageHistory history;
    history.setLoaded(photo);
    std::vector<QImage> states{photo};
    const int side = 400; // 160,000 pixels a fill: a fifth of the photo
    for (int n = 1; n <= 8; ++n) {
        FillPatch patch;
        const QPoint corner(50 * n, 20 * n);
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const int dx = x - side / 2, dy = y - side / 2;
                if (!wholeRectangle && dx * dx + dy * dy > 226 * 226)
                    continue;
                patch.targets.push_back({corner.x() + x, corner.y() + y});
                // Stretches copied whole from below the rectangle, as fills copy texture.
                patch.sources.push_back({(corner.x() + x + 37 * (y / 16)) % size.width(), 790 - (y % 8)});
            }
        }
        QVERIFY(history.append(patch));
        states.push_back(history.currentImage()->copy());
    }
    const std::size_t copy = std::size_t(photo.sizeInBytes());
    QVERIFY2(history.changeBytes() < 3 * copy, qPrintable(QString::number(double(history.changeBytes()) / double(copy))));
    for (int state = 7; state >= 1; --state) {
        QVERIFY(history.stepBack());
        QCOMPARE(*history.currentImage(), states[std::size_t(state)]);
    }
    QCOMPARE(history.previousImage(), QImage()); // state 0 left the ring
    for (int state = 2; state <= 8; ++state) {
        QVERIFY(history.stepForward());
        QCOMPARE(*history.currentImage(), states[std::size_t(state)]);
    }
}

void TestImageHistory::clearReleasesEverything()
{
    ImageHistory history;
    history.setLoaded(picture());
    for (int i = 1; i <= 3; ++i)
        QVERIFY(history.append(fillNumber(i)));
    history.stepBack();
    history.clear();
    QCOMPARE(history.changeBytes(), std::size_t(0));
    QCOMPARE(history.position(), 0);
    QCOMPARE(history.last(), 0);
    QVERIFY(!history.currentImage());
    QVERIFY(history.previousImage().isNull());
    QVERIFY(!history.canUndo() && !history.canRedo());
}

void TestImageHistory::failedStepChangesNothing_data()
{
    QTest::addColumn<QChar>("step"); // 'F' append, 'U' undo, 'R' redo
    QTest::addColumn<bool>("dense");
    QTest::addColumn<bool>("shared"); // the image still shares its pixels, so writing copies them
    QTest::newRow("append, dense") << QChar(u'F') << true << false;
    QTest::newRow("append, sparse") << QChar(u'F') << false << false;
    QTest::newRow("append to a shared image") << QChar(u'F') << true << true;
    QTest::newRow("undo, dense") << QChar(u'U') << true << false;
    QTest::newRow("undo, sparse") << QChar(u'U') << false << false;
    QTest::newRow("undo of a shared image") << QChar(u'U') << false << true;
    QTest::newRow("redo, dense") << QChar(u'R') << true << false;
    QTest::newRow("redo, sparse") << QChar(u'R') << false << false;
}

// Memory running out at any step of an append, undo or redo leaves the image and
// the history as they were, and the same step then succeeds.
void TestImageHistory::failedStepChangesNothing()
{
    QFETCH(QChar, step);
    QFETCH(bool, dense);
    QFETCH(bool, shared);

    QImage photo(40, 30, QImage::Format_RGB32);
    QRandomGenerator random(5);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, random.generate() | 0xff000000u);
    // A block of 10 x 8, or scattered pixels, copied from the right half.
    FillPatch patch;
    for (int i = 0; i < 80; ++i) {
        const Point to = dense ? Point{2 + i % 10, 3 + i / 10} : Point{(i * 7) % 20, (i * 11) % 30};
        if (std::find(patch.targets.begin(), patch.targets.end(), to) == patch.targets.end()) {
            patch.targets.push_back(to);
            patch.sources.push_back({25 + i % 15, i % 30});
        }
    }
    std::sort(patch.targets.begin(), patch.targets.end(),
              [](const Point &a, const Point &b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });

    const auto prepared = [&] {
        ImageHistory history;
        history.setLoaded(photo.copy());
        if (step != QLatin1Char('F'))
            history.append(patch);
        if (step == QLatin1Char('R'))
            history.stepBack();
        return history;
    };
    const auto perform = [&](ImageHistory &history) {
        return step == QLatin1Char('F') ? history.append(patch)
             : step == QLatin1Char('U') ? history.stepBack()
                                        : history.stepForward();
    };

    ImageHistory expected = prepared();
    AllocationSteps::failAt(-1);
    QVERIFY(perform(expected));
    const int steps = AllocationSteps::taken();
    QVERIFY2(steps >= 3, qPrintable(QString::number(steps)));

    for (int failing = 0; failing < steps; ++failing) {
        ImageHistory history = prepared();
        // Without a sharer, an in-place write must not move the pixels either.
        const QImage sharer = shared ? *history.currentImage() : QImage();
        const QImage before = history.currentImage()->copy();
        const int position = history.position();
        const int last = history.last();
        AllocationSteps::failAt(failing);
        QVERIFY2(!perform(history), qPrintable(QStringLiteral("step %1 of %2").arg(failing).arg(steps)));
        AllocationSteps::failAt(-1);
        QCOMPARE(*history.currentImage(), before);
        if (shared)
            QCOMPARE(sharer, before);
        QCOMPARE(history.position(), position);
        QCOMPARE(history.last(), last);
        QVERIFY(perform(history));
        QCOMPARE(*history.currentImage(), *expected.currentImage());
        QCOMPARE(history.position(), expected.position());
        QCOMPARE(history.canUndo(), expected.canUndo());
        QCOMPARE(history.canRedo(), expected.canRedo());
    }
}

QTEST_GUILESS_MAIN(TestImageHistory)
#include "tst_imagehistory.moc"
