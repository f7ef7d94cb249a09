// Fills from the window: the worker thread, the progress dialog, Cancel at every
// stage, the window kept blocked for the whole run, and the new history state.

#include "allocationsteps.h"
#include "enginetestsupport.h"
#include "imagefile.h"
#include "maskgeometry.h"
#include "fillschedule.h"
#include "guitestsupport.h"
#include "phototestsupport.h"
#include "startup.h"

#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSemaphore>
#include <QSlider>
#include <QStatusBar>

Q_DECLARE_METATYPE(FillMethod)

namespace {

struct FillFixture : WindowFixture
{
    explicit FillFixture(const QString &imagePath)
    {
        window->setFillSeedSource([] { return 4242u; });
        window->show();
        window->loadFile(imagePath);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }
    QProgressDialog *dialog() const { return child<QProgressDialog>("progressDialog"); }
    void paintMask()
    {
        const QPoint o = canvas()->viewOffsets();
        paintStroke(canvas(), o + QPoint(40, 30), o + QPoint(60, 45));
    }
    void startAndWait(const char *actionName = "velmendAct")
    {
        action(actionName)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!window->isFillRunning(), 30000);
    }
    // Keyboard focus back on the window once the dialog has gone, as a window
    // manager would give it.
    void activate()
    {
        window->activateWindow();
        QTRY_COMPARE(QGuiApplication::focusWindow(), window->windowHandle());
    }
    void pressCancel() const { dialog()->findChild<QPushButton *>()->click(); }
    // Presses Cancel as the user would, on the GUI thread, while the worker waits.
    void cancelFromWorker()
    {
        QMetaObject::invokeMethod(dialog(), [this] { pressCancel(); }, Qt::BlockingQueuedConnection);
    }
};

} // namespace

class TestFillRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void completedRun();
    void editorAndEngineAgree_data();
    void editorAndEngineAgree();
    void windowMovesOnDuringARun();
    void cancelBeforeTheFirstVisit();
    void cancelInTheMiddle_data();
    void cancelInTheMiddle();
    void cancelBeforeTheLastVisit();
    void windowStaysBlocked();
    void twoRunsInARow();
    void everyStateIsSavedWithTheMetadata();
    void jpegSavesKeepTheOriginalsBlocks();
    void selectionRoundTripDrivesABatch();
    void exclusionSteersBothMethods_data();
    void exclusionSteersBothMethods();
    void runningOutOfMemoryIsReported_data();
    void runningOutOfMemoryIsReported();

private:
    QString imagePath;
    QTemporaryDir dir;
};

void TestFillRun::initTestCase()
{
    VELMEND_REQUIRE_PHOTOS();
    Startup::configureApplication();
    QVERIFY(dir.isValid());
    imagePath = dir.filePath(QStringLiteral("coffee.png"));
    QVERIFY(loadPhoto(QStringLiteral("coffee.png")).copy(180, 120, 200, 150).save(imagePath));
}

void TestFillRun::completedRun()
{
    FillFixture f(imagePath);
    f.paintMask();
    const QImage before = *f.window->currentImage();
    QSignalSpy progress(f.window, &MainWindow::progress);
    f.action("velmendAct")->trigger();
    QVERIFY(f.dialog()->isVisible());
    QVERIFY(f.dialog()->isModal());
    QCOMPARE(f.dialog()->labelText(), QStringLiteral("Velmending..."));
    QVERIFY(!(f.dialog()->windowFlags() & Qt::WindowContextHelpButtonHint));
    QTRY_VERIFY_WITH_TIMEOUT(!f.window->isFillRunning(), 30000);

    QVERIFY(!f.dialog()->isVisible());
    QVERIFY(progress.count() >= 100);
    QCOMPARE(progress.first().at(0).toInt(), 0);
    QCOMPARE(f.window->imageHistory().position(), 1);
    QVERIFY(*f.window->currentImage() != before);
    QVERIFY(!f.canvas()->isMaskPainted());
    QVERIFY(!f.action("velmendAct")->isEnabled());
    QVERIFY(f.window->isWindowModified());
    QVERIFY(f.action("undoAct")->isEnabled());
    QVERIFY(!f.action("redoAct")->isEnabled());

    f.action("undoAct")->trigger();
    QCOMPARE(*f.window->currentImage(), before);
    QVERIFY(f.window->isWindowModified()); // undo keeps the mark
    QVERIFY(f.action("redoAct")->isEnabled());
}

namespace {

void addFillActions()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<FillMethod>("method");
    QTest::newRow("Velmend") << "velmendAct" << FillMethod::Exact;
    QTest::newRow("Velmend Multi-Scale") << "multiScaleAct" << FillMethod::MultiScale;
}

} // namespace

void TestFillRun::editorAndEngineAgree_data()
{
    addFillActions();
}

void TestFillRun::editorAndEngineAgree()
{
    // The editor's fill gives exactly what the engine (and so velmend-fill) gives
    // for the canvas's mask, rectangles, method and the same seed.
    QFETCH(QString, action);
    QFETCH(FillMethod, method);
    FillFixture f(imagePath);
    f.paintMask();
    FillRequest request;
    request.image = *f.window->currentImage();
    request.mask = f.canvas()->mask();
    request.maskBounds = f.canvas()->maskBounds();
    request.sourceRect = f.canvas()->sourceRect();
    request.seed = 4242;
    request.method = method;
    f.startAndWait(qPrintable(action));
    QCOMPARE(f.window->imageHistory().position(), 1);
    RecordingObserver observer;
    QCOMPARE(*f.window->currentImage(), fillRegion(request, observer).image);
    // The other method gives another image: the action chose its own.
    request.method = method == FillMethod::Exact ? FillMethod::MultiScale : FillMethod::Exact;
    QVERIFY(*f.window->currentImage() != fillRegion(request, observer).image);
}

// The worker reads only the request built before it started: resizing the
// window and repainting the canvas while it runs changes nothing in the result,
// and (under ThreadSanitizer) nothing of ours races with it.
void TestFillRun::windowMovesOnDuringARun()
{
    FillFixture f(imagePath);
    const QPoint o = f.canvas()->viewOffsets();
    paintStroke(f.canvas(), o + QPoint(20, 20), o + QPoint(150, 110));
    const FillRequest request = [&] {
        FillRequest r;
        r.image = *f.window->currentImage();
        r.mask = f.canvas()->mask();
        r.maskBounds = f.canvas()->maskBounds();
        r.sourceRect = f.canvas()->sourceRect();
        r.seed = 4242;
        return r;
    }();
    f.action("velmendAct")->trigger();
    int steps = 0;
    while (f.window->isFillRunning()) {
        f.window->resize(400 + 40 * (steps % 8), 300 + 30 * (steps % 5));
        f.canvas()->repaint();
        QCoreApplication::processEvents();
        ++steps;
    }
    QVERIFY(steps > 0);
    RecordingObserver observer;
    QCOMPARE(*f.window->currentImage(), fillRegion(request, observer).image);
}

void TestFillRun::cancelBeforeTheFirstVisit()
{
    FillFixture f(imagePath);
    f.paintMask();
    QSemaphore atSetUp;
    QSemaphore proceed;
    const QScopeGuard release([&] { proceed.release(); });
    f.window->setFillStartHook([&] {
        atSetUp.release();
        proceed.acquire();
    });
    QSignalSpy progress(f.window, &MainWindow::progress);
    f.action("velmendAct")->trigger();
    QTRY_COMPARE(atSetUp.available(), 1);
    f.pressCancel();
    QVERIFY(!f.dialog()->isVisible()); // hidden at once
    // A value the worker sent before it saw the cancel must not bring it back.
    QTest::qWait(100);
    emit f.window->progress(1);
    QCoreApplication::processEvents();
    QVERIFY(!f.dialog()->isVisible());
    proceed.release();
    QTRY_VERIFY_WITH_TIMEOUT(!f.window->isFillRunning(), 30000);
    QCOMPARE(progress.count(), 1); // the test's own: the worker reported no visit
    QCOMPARE(f.window->imageHistory().position(), 0);
    QVERIFY(!f.canvas()->isMaskPainted());
    QVERIFY(f.window->isWindowModified()); // as after any run
    QVERIFY(!f.action("undoAct")->isEnabled());
}

void TestFillRun::cancelInTheMiddle_data()
{
    addFillActions();
}

void TestFillRun::cancelInTheMiddle()
{
    QFETCH(QString, action);
    FillFixture f(imagePath);
    f.paintMask();
    QList<int> seen;
    int canceledAt = -1;
    connect(f.window, &MainWindow::progress, f.window, [&](int value) {
        seen << value;
        if (value >= 50 && canceledAt < 0) {
            canceledAt = value;
            f.cancelFromWorker();
        }
    }, Qt::DirectConnection);
    f.startAndWait(qPrintable(action));
    QVERIFY(canceledAt >= 50 && canceledAt < 100);
    QCOMPARE(seen.last(), canceledAt); // no visit started after the cancel
    QCOMPARE(f.window->imageHistory().position(), 0);
    QCOMPARE(f.window->imageHistory().last(), 0);
}

void TestFillRun::cancelBeforeTheLastVisit()
{
    // A dot: under 100 visits, each reporting. A cancel while the last one is
    // reported comes after that visit's poll, so the visit runs; the poll after
    // the loop still discards the run.
    FillFixture f(imagePath);
    f.child<QSlider>("markerSizeSlider")->setValue(5);
    QTest::mouseClick(f.canvas(), Qt::LeftButton, Qt::NoModifier, f.canvas()->viewOffsets() + QPoint(20, 15));
    const qint64 visits = FillSchedule::visitCount(paintedPixels(f.canvas()->mask()));
    QVERIFY(visits < 100);
    QList<int> seen;
    connect(f.window, &MainWindow::progress, f.window, [&](int value) {
        seen << value;
        if (seen.size() == visits)
            f.cancelFromWorker();
    }, Qt::DirectConnection);
    f.startAndWait();
    QCOMPARE(seen.size(), int(visits));
    QCOMPARE(f.window->imageHistory().position(), 0);
}

void TestFillRun::windowStaysBlocked()
{
    FillFixture f(imagePath);
    f.paintMask();
    f.startAndWait();
    // Ctrl+Z works while no run is active...
    f.activate();
    QTest::keyClick(f.window, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.window->imageHistory().position(), 0);
    f.action("redoAct")->trigger();

    // ... and not during one. A short stroke gives between 100 and 199 visits, so
    // the values run past 100 before the last visit.
    f.child<QSlider>("markerSizeSlider")->setValue(5);
    const QPoint o = f.canvas()->viewOffsets();
    paintStroke(f.canvas(), o + QPoint(120, 90), o + QPoint(127, 90));
    const qint64 visits = FillSchedule::visitCount(paintedPixels(f.canvas()->mask()));
    QVERIFY2(visits > 100 && visits < 200, qPrintable(QString::number(visits)));
    QSemaphore atHundred;
    QSemaphore proceed;
    // A failing check must not leave the worker waiting for ever.
    const QScopeGuard release([&] { proceed.release(); });
    connect(f.window, &MainWindow::progress, f.window, [&](int value) {
        if (value == 100) {
            atHundred.release();
            proceed.acquire();
        }
    }, Qt::DirectConnection);
    f.action("velmendAct")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(atHundred.available(), 1, 30000);
    QTRY_COMPARE(f.dialog()->value(), 100);
    QVERIFY(f.dialog()->isVisible());
    QVERIFY(f.window->isFillRunning());

    // Cancel hides the dialog at once, while the worker has not yet polled.
    f.pressCancel();
    QVERIFY(!f.dialog()->isVisible());
    f.activate();
    QTest::keyClick(f.window, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.window->imageHistory().position(), 1);
    for (QAction *action : f.window->findChildren<QAction *>(QRegularExpression(QStringLiteral("Act$"))))
        QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
    QVERIFY(!f.window->close());
    QTest::mouseClick(f.canvas(), Qt::LeftButton, Qt::NoModifier, o + QPoint(5, 5));
    QCOMPARE(f.canvas()->mask().pixel(5, 5), 0u);

    proceed.release();
    QTRY_VERIFY_WITH_TIMEOUT(!f.window->isFillRunning(), 30000);
    QCOMPARE(f.window->imageHistory().position(), 1); // cancelled
    QVERIFY(f.action("undoAct")->isEnabled());
    QVERIFY(f.action("openAct")->isEnabled());
    f.activate();
    QTest::keyClick(f.window, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.window->imageHistory().position(), 0);
}

void TestFillRun::twoRunsInARow()
{
    FillFixture f(imagePath);
    f.paintMask();
    auto cancelAtTen = connect(f.window, &MainWindow::progress, f.window, [&](int value) {
        if (value == 10)
            f.cancelFromWorker();
    }, Qt::DirectConnection);
    f.startAndWait();
    QCOMPARE(f.window->imageHistory().position(), 0);
    disconnect(cancelAtTen);

    f.paintMask();
    f.action("velmendAct")->trigger();
    QCOMPARE(f.dialog()->value(), -1); // an empty bar
    QTRY_VERIFY_WITH_TIMEOUT(!f.window->isFillRunning(), 30000);
    QCOMPARE(f.window->imageHistory().position(), 1); // no cancel pending
}

// The photo's metadata belongs to the document: whichever state is current, Save
// As writes it, and says so in the status bar when the format cannot carry it.
void TestFillRun::everyStateIsSavedWithTheMetadata()
{
    const QString phone = dir.filePath(QStringLiteral("phone.jpg"));
    QVERIFY(writePhoneJpeg(phone, loadPhoto(QStringLiteral("coffee.png")).copy(180, 120, 150, 200), 6));

    FillFixture f(phone);
    QCOMPARE(f.window->currentImage()->size(), QSize(200, 150)); // upright
    for (int run = 0; run < 2; ++run) {
        f.paintMask();
        f.startAndWait();
    }
    f.action("undoAct")->trigger();
    QCOMPARE(f.window->imageHistory().position(), 1);
    const QString saved = dir.filePath(QStringLiteral("state1.png"));
    QVERIFY(f.window->saveFile(saved));
    QCOMPARE(f.window->statusBar()->currentMessage(), QStringLiteral("File saved"));
    const SavedTags tags(saved);
    QCOMPARE(tags.values.value(QStringLiteral("Exif.Image.Model")), QStringLiteral("FP 7 Pro"));
    QCOMPARE(tags.values.value(QStringLiteral("Exif.GPSInfo.GPSLatitude")), QStringLiteral("69/1 38/1 1234/100"));
    QCOMPARE(tags.values.value(QStringLiteral("Exif.Image.Orientation")), QStringLiteral("1"));
    QCOMPARE(QImage(saved), *f.window->currentImage());

    QVERIFY(f.window->saveFile(dir.filePath(QStringLiteral("state1.bmp"))));
    QCOMPARE(f.window->statusBar()->currentMessage(), QStringLiteral("File saved without the photo's metadata"));
}

// Save As to a JPEG keeps the opened JPEG's blocks wherever the fill changed
// nothing, and back at the opened state writes the very file that was opened.
void TestFillRun::jpegSavesKeepTheOriginalsBlocks()
{
    const QString camera = dir.filePath(QStringLiteral("camera.jpg"));
    QVERIFY(loadPhoto(QStringLiteral("coffee.png")).copy(180, 120, 200, 150).save(camera, "jpg", 92));
    FillFixture f(camera);
    const QImage opened = *f.window->currentImage();
    f.paintMask();
    const QImage mask = f.canvas()->mask();
    f.startAndWait();

    const QString filled = dir.filePath(QStringLiteral("camera-filled.jpg"));
    QVERIFY(f.window->saveFile(filled));
    QImage saved;
    QVERIFY(ImageFile::read(filled, &saved));
    QCOMPARE(changedOutside(saved, opened, nearTouchedMcus(mask)), 0);
    // Inside the mask the file holds the fill, within JPEG's error, not the original.
    const QImage filledImage = *f.window->currentImage();
    const auto distance = [&](const QImage &a, const QImage &b) {
        qint64 sum = 0;
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x)
                if (mask.pixel(x, y))
                    sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
        return sum;
    };
    QVERIFY(distance(saved, filledImage) * 3 < distance(opened, filledImage));

    f.action("undoAct")->trigger();
    const QString undone = dir.filePath(QStringLiteral("camera-undone.jpg"));
    QVERIFY(f.window->saveFile(undone));
    QFile original(camera), copy(undone);
    QVERIFY(original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), original.readAll());
}

// A selection painted in the window, saved, grown, shrunk and loaded again, drives
// velmend-fill to the very pixels the window's own fill gives.
void TestFillRun::selectionRoundTripDrivesABatch()
{
    FillFixture f(imagePath);
    QVERIFY(!f.action("saveSelectionAct")->isEnabled());
    f.paintMask();
    const QImage painted = f.canvas()->selection();
    const QRect bounds = f.canvas()->maskBounds();
    const QRect source = f.canvas()->sourceRect();
    const QString saved = dir.filePath(QStringLiteral("selection.png"));
    f.prompts->fileNames << saved;
    f.action("saveSelectionAct")->trigger();
    const QImage file(saved);
    QCOMPARE(file.format(), QImage::Format_Grayscale8);
    QCOMPARE(file.convertToFormat(QImage::Format_Alpha8).reinterpretAsFormat(QImage::Format_Grayscale8),
             painted.copy().reinterpretAsFormat(QImage::Format_Grayscale8));

    // Grown and shrunk by the menu: larger, then back to hold at least what was painted.
    f.action("growSelectionAct")->trigger();
    QVERIFY(f.canvas()->maskBounds().contains(bounds.adjusted(-4, -4, 4, 4)));
    QCOMPARE(f.canvas()->sourceRect(),
             MaskGeometry::sourceRectAround(f.canvas()->maskBounds(), f.window->currentImage()->size()));
    f.action("shrinkSelectionAct")->trigger();
    QCOMPARE(f.canvas()->maskBounds(), bounds);

    // A map of another size is refused, naming both sizes; the selection stays.
    const QString small = dir.filePath(QStringLiteral("small.png"));
    QVERIFY(QImage(10, 8, QImage::Format_Grayscale8).save(small));
    f.prompts->fileNames << small;
    f.action("loadSelectionAct")->trigger();
    QCOMPARE(f.prompts->warnings.size(), 1);
    QVERIFY2(f.prompts->reasons.first().contains(QStringLiteral("10x8")) && f.prompts->reasons.first().contains(QStringLiteral("200x150")),
             qPrintable(f.prompts->reasons.first()));
    QCOMPARE(f.canvas()->maskBounds(), bounds);

    f.action("clearAct")->trigger();
    QVERIFY(!f.action("velmendAct")->isEnabled());
    f.prompts->fileNames << saved;
    f.action("loadSelectionAct")->trigger();
    QCOMPARE(f.canvas()->selection(), painted);
    QCOMPARE(f.canvas()->maskBounds(), bounds);
    QCOMPARE(f.canvas()->sourceRect(), source);
    QVERIFY(f.action("velmendAct")->isEnabled());

    const QString output = dir.filePath(QStringLiteral("batch.png"));
    QProcess tool;
    tool.start(QStringLiteral(VELMEND_FILL_TOOL),
               {QStringLiteral("--quiet"), QStringLiteral("--seed"), QStringLiteral("4242"), imagePath, saved, output});
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 0);
    f.startAndWait();
    QCOMPARE(f.window->currentImage()->convertToFormat(QImage::Format_RGB32),
             QImage(output).convertToFormat(QImage::Format_RGB32));
}

void TestFillRun::exclusionSteersBothMethods_data()
{
    addFillActions();
}

// A block of a colour found nowhere else, half under the stroke: the fill carries
// it into the hole, unless the rest of it is painted as excluded; cleared, the
// exclusion steers nothing any more.
void TestFillRun::exclusionSteersBothMethods()
{
    QFETCH(QString, action);
    QImage scene = QImage(imagePath).convertToFormat(QImage::Format_RGB32);
    const QRect block(40, 20, 24, 40);
    for (int y = block.top(); y <= block.bottom(); ++y)
        for (int x = block.left(); x <= block.right(); ++x)
            scene.setPixel(x, y, qRgb(255, 0, 255));
    const QString scenePath = dir.filePath(QStringLiteral("scene.png"));
    QVERIFY(scene.save(scenePath));
    FillFixture f(scenePath);
    const QPoint o = f.canvas()->viewOffsets();
    const auto strokeAcrossTheBlock = [&] {
        f.canvas()->setPenWidth(20);
        paintStroke(f.canvas(), o + QPoint(62, 30), o + QPoint(62, 50));
    };
    // Filled pixels of the block's colour: those under the stroke, which the fill
    // wrote, that took it.
    const auto filledAcross = [&] {
        strokeAcrossTheBlock();
        const QImage hole = f.canvas()->selection();
        f.startAndWait(qPrintable(action));
        const QImage after = f.window->currentImage()->convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x)
                count += hole.constScanLine(y)[x] && after.pixel(x, y) == qRgb(255, 0, 255);
        return count;
    };

    QVERIFY2(filledAcross() > 10, "the fixture must carry the block in");
    f.action("undoAct")->trigger();

    f.action("excludeAct")->trigger();
    QVERIFY(f.action("excludeAct")->isChecked());
    QTest::mousePress(f.canvas(), Qt::LeftButton, Qt::ShiftModifier, o + QPoint(36, 16));
    for (const QPoint corner : {QPoint(68, 16), QPoint(68, 64)}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(o + corner), f.canvas()->mapToGlobal(QPointF(o + corner)),
                         Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
        QCoreApplication::sendEvent(f.canvas(), &move);
    }
    QTest::mouseRelease(f.canvas(), Qt::LeftButton, Qt::ShiftModifier, o + QPoint(36, 64));
    QVERIFY(f.action("clearExclusionAct")->isEnabled());
    f.action("excludeAct")->trigger();
    QCOMPARE(filledAcross(), 0);

    // The exclusion stays through undo; cleared, the block is copied again.
    f.action("undoAct")->trigger();
    QVERIFY(f.canvas()->isExclusionPainted());
    f.action("clearExclusionAct")->trigger();
    QVERIFY(!f.action("clearExclusionAct")->isEnabled());
    QVERIFY(filledAcross() > 10);
}

void TestFillRun::runningOutOfMemoryIsReported_data()
{
    QTest::addColumn<QString>("failing"); // the command whose history change runs out of memory
    QTest::addColumn<QString>("message");
    QTest::newRow("keeping a fill") << "velmendAct" << "There is not enough memory to fill the selection.";
    QTest::newRow("undo") << "undoAct" << "There is not enough memory to undo the fill.";
    QTest::newRow("redo") << "redoAct" << "There is not enough memory to redo the fill.";
}

// The photo and the history stay as they were, the user is told why, and the
// command works once memory is there again.
void TestFillRun::runningOutOfMemoryIsReported()
{
    QFETCH(QString, failing);
    QFETCH(QString, message);
    const QByteArray failingAction = failing.toLatin1();
    FillFixture f(imagePath);
    f.paintMask();
    if (failing != QLatin1String("velmendAct")) {
        f.startAndWait();
        if (failing == QLatin1String("redoAct"))
            f.action("undoAct")->trigger();
        f.paintMask();
    }
    const QImage before = *f.window->currentImage();
    const int position = f.window->imageHistory().position();
    const bool undo = f.action("undoAct")->isEnabled();
    const bool redo = f.action("redoAct")->isEnabled();

    AllocationSteps::failAt(0);
    if (failing == QLatin1String("velmendAct"))
        f.startAndWait();
    else
        f.action(failingAction.constData())->trigger();
    AllocationSteps::failAt(-1);

    QCOMPARE(f.prompts->warnings, QStringList{QStringLiteral("Velmend|") + message});
    QCOMPARE(*f.window->currentImage(), before);
    QCOMPARE(f.window->imageHistory().position(), position);
    QCOMPARE(f.action("undoAct")->isEnabled(), undo);
    QCOMPARE(f.action("redoAct")->isEnabled(), redo);

    if (failing == QLatin1String("velmendAct")) {
        f.paintMask();
        f.startAndWait();
    } else {
        f.action(failingAction.constData())->trigger();
    }
    QVERIFY(*f.window->currentImage() != before);
    QCOMPARE(f.prompts->warnings.size(), 1);
}

QTEST_MAIN(TestFillRun)
#include "tst_fillrun.moc"
