// The window's frame: commands and their enabling, menus and tool bars, zoom and
// Fit to Window with the zoom in the status bar, the marker size control and its keys, the earlier state under backslash, opening a
// file named on the command line, and the desktop entry.

#include "guitestsupport.h"
#include "roundbutton.h"
#include "startup.h"
#include "viewgeometry.h"

#include <QAccessible>
#include <QColorSpace>
#include <QDesktopServices>
#include <QDialog>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QToolBar>
#include <QWidgetAction>

// Drives the application's main window through its actions, canvas, key presses and file calls,
// and compares what the user would see with literal expectations or with a second window. Tests
// that need a window construct their own WindowFixture, so enabling, zoom and mask start afresh,
// while the temporary folder and the image.png in it are shared by the whole run. Table-driven
// tests take their rows from the slot of the same name ending in _data. Work that finishes later,
// such as a fill, a layout pass or the converted display image, is awaited with the QTRY macros
// before its result is read.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the tests by these slots: initTestCase runs once before the others, and a slot
    // ending in _data is called first to fill the table for its namesake. Renaming one of a pair
    // leaves the test without rows, and its QFETCH calls then fail.
    void initTestCase();
    void enablingAtStart();
    void actionTable_data();
    void actionTable();
    void menus();
    void toolBars();
    void markerSize();
    void markerSizeKeys_data();
    void markerSizeKeys();
    void maskDrivesClearAndVelmend();
    void previousStateUnderBackslash_data();
    void previousStateUnderBackslash();
    void zoomIn();
    void zoomOut();
    void normalViewAndWheelLimit();
    void resizeKeepsZoomAndActions();
    void fitToWindowCommand();
    void fitToWindow_data();
    void fitToWindow();
    void zoomInTheStatusBar();
    void wideGamutPhotoIsShownConvertedAndSavedAsItWas();
    void helpOpensTheWebAddress();
    void aboutDialog();
    void openFromTheCommandLine_data();
    void openFromTheCommandLine();
    void desktopEntryOpensReadableImages();
    void waitCursorEndsWithOpenAndSave_data();
    void waitCursorEndsWithOpenAndSave();

private:
    // Lives as long as the test object and deletes its contents when destroyed. Files written by
    // one test stay for the later ones, so no test may create missing.png: several rows count on
    // that name not existing.
    QTemporaryDir dir;
};

// A failure here makes Qt Test skip the remaining tests, which suits a folder or picture that
// nearly all of them load.
void TestMainWindow::initTestCase()
{
    QVERIFY(dir.isValid());
    writeTestImage(dir.filePath(QStringLiteral("image.png")));
}

void TestMainWindow::enablingAtStart()
{
    WindowFixture f;
    // The action's name is passed as the failure message, since the line number alone would not
    // tell which one of the loop failed.
    for (const char *name : {"openAct", "exitAct", "aboutAct", "helpAct"})
        QVERIFY2(f.action(name)->isEnabled(), name);
    // These commands work on a photo, a mask or a history, and a window that has loaded nothing
    // has none of them.
    for (const char *name : {"saveAsAct", "undoAct", "redoAct", "clearAct", "velmendAct", "multiScaleAct", "zoomInAct",
                             "zoomOutAct", "normalSizeAct", "fitToWindowAct"})
        QVERIFY2(!f.action(name)->isEnabled(), name);
    QVERIFY(!f.child<RoundButton>("markerSizeButton")->isEnabled());
    QCOMPARE(f.window->statusBar()->currentMessage(), QStringLiteral("Ready"));
    QCOMPARE(f.window->minimumSize(), QSize(640, 480));
    // Closing a window with this attribute also deletes it, so it has to be created with new, and
    // a pointer to it must not be used after the close.
    QVERIFY(f.window->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(f.window->acceptDrops());
    QCOMPARE(f.window->findChild<QScrollArea *>()->widget(), f.canvas());
}

void TestMainWindow::actionTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tip");
    // Holds a QKeySequence::StandardKey as a number, or -1 for an action that has no shortcut.
    // Zero would not do as the mark for none, being itself a value of that enumeration.
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("icon");
    QTest::newRow("open") << "openAct" << "&Open..." << "Open an existing file" << int(QKeySequence::Open) << true;
    QTest::newRow("save as") << "saveAsAct" << "Save &As..." << "Save the image under a new name"
                             << int(QKeySequence::SaveAs) << true;
    QTest::newRow("exit") << "exitAct" << "E&xit" << "Exit the application" << int(QKeySequence::Quit) << false;
    QTest::newRow("undo") << "undoAct" << "U&ndo" << "Undo the last action" << int(QKeySequence::Undo) << true;
    QTest::newRow("redo") << "redoAct" << "&Redo" << "Redo the previously undone action" << int(QKeySequence::Redo)
                          << true;
    QTest::newRow("clear") << "clearAct" << "&Clear Selection" << "Clear Selection" << -1 << true;
    QTest::newRow("velmend") << "velmendAct" << "&Velmend" << "Velmend" << -1 << true;
    QTest::newRow("velmend multi-scale") << "multiScaleAct" << "Velmend &Multi-Scale"
                                         << "Fill large areas keeping their structure" << -1 << true;
    QTest::newRow("zoom in") << "zoomInAct" << "&Zoom In" << "Zoom In" << int(QKeySequence::ZoomIn) << true;
    QTest::newRow("normal") << "normalSizeAct" << "&Normal View" << "Normal View" << -1 << true;
    QTest::newRow("zoom out") << "zoomOutAct" << "&Zoom Out" << "Zoom Out" << int(QKeySequence::ZoomOut) << true;
    QTest::newRow("about") << "aboutAct" << "&About" << "Show the application's About box" << -1 << true;
    QTest::newRow("help") << "helpAct" << "&Help" << "Show the application's Help"
                          << int(QKeySequence::HelpContents) << true;
}

void TestMainWindow::actionTable()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, tip);
    QFETCH(int, key);
    QFETCH(bool, icon);
    WindowFixture f;
    QAction *action = f.action(name.toLatin1().constData());
    QVERIFY(action);
    QCOMPARE(action->text(), text);
    QCOMPARE(action->statusTip(), tip);
    QCOMPARE(!action->icon().isNull(), icon);
    // The bindings of a standard key differ between platforms and can be several, so the whole
    // list is asked of Qt here instead of being written out in the table.
    const QList<QKeySequence> keys = key < 0 ? QList<QKeySequence>()
                                             : QKeySequence::keyBindings(QKeySequence::StandardKey(key));
    QCOMPARE(action->shortcuts(), keys);
}

namespace {

// Turns a menu's or tool bar's actions into a list that one comparison can check for content and
// order. Separators become "|" and embedded widgets "widget", as neither can be told by its text;
// for example Undo, Redo and a separator give "U&ndo", "&Redo", "|".
QStringList entries(const QList<QAction *> &actions)
{
    QStringList names;
    for (QAction *a : actions) {
        if (a->isSeparator())
            names << QStringLiteral("|");
        else if (qobject_cast<QWidgetAction *>(a))
            names << QStringLiteral("widget");
        else
            names << a->text();
    }
    return names;
}

} // namespace

void TestMainWindow::menus()
{
    WindowFixture f;
    const QStringList bar = entries(f.window->menuBar()->actions());
    // The menus' texts include their & mnemonics, so a changed access key fails here as well as a
    // changed word.
    QCOMPARE(bar, (QStringList{"&File", "&Edit", "&View", "|", "&Help"}));
    QCOMPARE(entries(f.child<QMenu>("fileMenu")->actions()),
             (QStringList{"&Open...", "Open &Recent", "Save &As...", "Load Selection...", "Save Selection As...", "|",
                          "E&xit"}));
    QCOMPARE(entries(f.child<QMenu>("editMenu")->actions()),
             (QStringList{"U&ndo", "&Redo", "|", "&Clear Selection", "&Velmend", "Velmend &Multi-Scale",
                          "E&xclude From Source", "Clear E&xclusion", "|", "&Grow Selection", "Shrin&k Selection", "|",
                          "&Copy", "&Paste"}));
    QCOMPARE(entries(f.child<QMenu>("viewMenu")->actions()),
             (QStringList{"&Zoom In", "&Normal View", "&Zoom Out", "|", "Fit to &Window"}));
    QCOMPARE(entries(f.child<QMenu>("helpMenu")->actions()), (QStringList{"&About", "&Help"}));
}

void TestMainWindow::toolBars()
{
    WindowFixture f;
    const QList<QToolBar *> bars = f.window->findChildren<QToolBar *>();
    QStringList titles;
    for (QToolBar *bar : bars)
        titles << bar->windowTitle();
    // This comparison comes before the indexing below: it returns from the test on a mismatch, so
    // bars[0] to bars[3] are reached only when the four bars exist in this order.
    QCOMPARE(titles, (QStringList{"File", "Edit", "View", "Help"}));
    QCOMPARE(entries(bars[0]->actions()), (QStringList{"&Open...", "Save &As..."}));
    QCOMPARE(entries(bars[1]->actions()),
             (QStringList{"U&ndo", "&Redo", "|", "&Clear Selection", "|", "&Velmend", "|", "widget",
                          "Velmend &Multi-Scale", "E&xclude From Source"}));
    // Index 7 counts the separators too: Undo 0, Redo 1, separator 2, Clear 3, separator 4,
    // Velmend 5, separator 6, widget 7. An action inserted before the button shifts it, and the
    // number must follow the list above.
    QCOMPARE(bars[1]->widgetForAction(bars[1]->actions().at(7)), f.child<RoundButton>("markerSizeButton"));
    QCOMPARE(entries(bars[2]->actions()), (QStringList{"&Zoom In", "&Normal View", "&Zoom Out", "Fit to &Window"}));
    QCOMPARE(entries(bars[3]->actions()), (QStringList{"&About", "&Help"}));
    for (QToolBar *bar : bars)
        QCOMPARE(f.window->toolBarArea(bar), Qt::TopToolBarArea);
}

void TestMainWindow::markerSize()
{
    WindowFixture f;
    auto *slider = f.child<QSlider>("markerSizeSlider");
    auto *button = f.child<RoundButton>("markerSizeButton");
    QCOMPARE(slider->value(), 25);
    QCOMPARE(button->shownValue(), QStringLiteral("25"));
    // Slider, button and canvas each hold the size, so the starting value is checked in all three:
    // a default changed in one place alone would show here.
    QCOMPARE(f.canvas()->penWidth(), 25);
    QCOMPARE(button->toolTip(), QStringLiteral("Marker size"));
    QCOMPARE(button->popupMode(), QToolButton::InstantPopup);
    QCOMPARE(slider->orientation(), Qt::Vertical);
    // The slider's own range does the limiting: 2 becomes 5 and 250 becomes 100, and the button
    // and canvas must receive the limited value, not the requested one.
    slider->setValue(2);
    QCOMPARE(slider->value(), 5);
    slider->setValue(250);
    QCOMPARE(slider->value(), 100);
    QCOMPARE(button->shownValue(), QStringLiteral("100"));
    QCOMPARE(f.canvas()->penWidth(), 100);
}

// One key press changes the size by 5 within 5 to 100. From 97, one press would give 102 and stops
// at 100, and the second changes nothing; from 8, one press would give 3 and stops at 5.
void TestMainWindow::markerSizeKeys_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("expected");
    const int wider = Qt::Key_BracketRight;
    const int narrower = Qt::Key_BracketLeft;
    QTest::newRow("wider") << 25 << QList<int>{wider} << 30;
    QTest::newRow("narrower") << 25 << QList<int>{narrower, narrower} << 15;
    QTest::newRow("up to 100") << 97 << QList<int>{wider, wider} << 100;
    QTest::newRow("down to 5") << 8 << QList<int>{narrower, narrower} << 5;
    // The press beyond the limit must not be remembered: 100 stays 100, and the next narrower
    // press gives 95 at once.
    QTest::newRow("back from the limit") << 100 << QList<int>{wider, narrower} << 95;
}

void TestMainWindow::markerSizeKeys()
{
    QFETCH(int, start);
    QFETCH(QList<int>, keys);
    QFETCH(int, expected);
    WindowFixture f;
    f.window->show();
    // Keys sent to the window handle reach a focus widget or a shortcut only in an active window,
    // so the test waits for activation before sending them.
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window));
    auto *slider = f.child<QSlider>("markerSizeSlider");
    slider->setValue(start);
    // Through the window, to whichever widget has the focus at start.
    for (int key : keys)
        QTest::keyClick(f.window->windowHandle(), Qt::Key(key));
    // Canvas, slider and button are compared with the same number, because a key that changed the
    // pen alone would leave the controls showing an old size.
    QCOMPARE(f.canvas()->penWidth(), expected);
    QCOMPARE(slider->value(), expected);
    QCOMPARE(f.child<RoundButton>("markerSizeButton")->shownValue(), QString::number(expected));
    slider->setValue(40); // the slider still sets it
    QCOMPARE(f.canvas()->penWidth(), 40);
}

void TestMainWindow::maskDrivesClearAndVelmend()
{
    WindowFixture f;
    f.window->loadFile(dir.filePath(QStringLiteral("image.png")));
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window));
    QSignalSpy spy(f.canvas(), &ScribbleArea::maskChanged);
    // The photo does not start at the canvas's corner. Adding this offset to a photo position
    // gives the canvas position for the mouse, as long as the zoom is 100 %.
    const QPoint offsets = f.canvas()->viewOffsets();
    paintStroke(f.canvas(), offsets + QPoint(20, 20), offsets + QPoint(40, 30));
    QCOMPARE(spy.count(), 1);
    // Besides reading the argument, takeFirst() empties the spy, so the next counts start again
    // from zero.
    QCOMPARE(spy.takeFirst().at(0).toBool(), true);
    QVERIFY(f.action("clearAct")->isEnabled());
    QVERIFY(f.action("velmendAct")->isEnabled());
    QVERIFY(f.action("multiScaleAct")->isEnabled());
    paintStroke(f.canvas(), offsets + QPoint(50, 50), offsets + QPoint(60, 60));
    QCOMPARE(spy.count(), 0); // only the first segment into a cleared mask announces it

    f.action("clearAct")->trigger();
    // One signal for the whole clearing, carrying false; the three mask commands follow it and are
    // disabled again.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.takeFirst().at(0).toBool(), false);
    QVERIFY(!f.action("clearAct")->isEnabled());
    QVERIFY(!f.action("velmendAct")->isEnabled());
    QVERIFY(!f.action("multiScaleAct")->isEnabled());
    f.canvas()->clearMask(); // also on a clear mask
    // Clearing an empty mask still emits the signal, so a receiver must cope with being told false
    // twice in a row.
    QCOMPARE(spy.count(), 1);

    // Erasing the last painted pixel clears the mask as Clear Selection does.
    spy.clear();
    paintStroke(f.canvas(), offsets + QPoint(50, 50), offsets + QPoint(60, 60));
    QVERIFY(f.action("clearAct")->isEnabled());
    QVERIFY(f.action("multiScaleAct")->isEnabled());
    // With Control held the drag erases. It runs from (45, 45) to (65, 65), over both ends of the
    // stroke from (50, 50) to (60, 60), so that no painted pixel is left.
    QTest::mousePress(f.canvas(), Qt::LeftButton, Qt::ControlModifier, offsets + QPoint(45, 45));
    // QTest::mouseMove() takes no modifiers, so the move is built by hand with the left button and
    // Control held; without them it would not count as part of the erasing drag.
    QMouseEvent erase(QEvent::MouseMove, QPointF(offsets + QPoint(65, 65)),
                      f.canvas()->mapToGlobal(QPointF(offsets + QPoint(65, 65))), Qt::NoButton, Qt::LeftButton,
                      Qt::ControlModifier);
    QCoreApplication::sendEvent(f.canvas(), &erase);
    QTest::mouseRelease(f.canvas(), Qt::LeftButton, Qt::ControlModifier, offsets + QPoint(65, 65));
    // Two signals since the spy was cleared: true from the new stroke and false from the erasing
    // that emptied the mask.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.last().at(0).toBool(), false);
    QVERIFY(!f.action("clearAct")->isEnabled());
    QVERIFY(!f.action("velmendAct")->isEnabled());
    QVERIFY(!f.action("multiScaleAct")->isEnabled());
}

namespace {

// The title, the history's place and every action's enabled state, to compare.
QStringList windowState(const WindowFixture &f)
{
    // The history enters as its position and last index, so a step that is added or undone shows
    // even when no action changes its enabling.
    QStringList state{f.window->windowTitle(),
                      QStringLiteral("history %1 of %2")
                          .arg(f.window->imageHistory().position())
                          .arg(f.window->imageHistory().last())};
    // Each named action adds its name with on or off, so a failed comparison of two lists points
    // at the action that differs.
    for (QAction *action : f.window->findChildren<QAction *>()) {
        // Actions without an object name, such as separators, could not be told apart in the list
        // and are left out.
        if (!action->objectName().isEmpty())
            state << action->objectName() + (action->isEnabled() ? QLatin1String(" on") : QLatin1String(" off"));
    }
    return state;
}

} // namespace

// The two rows cover a window that has an earlier state to show and one that has none, where the
// key must change nothing on screen.
void TestMainWindow::previousStateUnderBackslash_data()
{
    QTest::addColumn<bool>("afterAFill");
    QTest::newRow("after a fill") << true;
    QTest::newRow("just loaded") << false;
}

void TestMainWindow::previousStateUnderBackslash()
{
    QFETCH(bool, afterAFill);
    WindowFixture f;
    // A constant source gives the fill the same seed in each run, so the check that the pixel has
    // changed does not depend on chance.
    f.window->setFillSeedSource([] { return 7u; });
    const QString path = dir.filePath(QStringLiteral("image.png"));
    // Read straight from the file, this is the earlier state that the held key must bring back,
    // independent of anything the window keeps.
    const QImage original(path);
    f.window->show();
    f.window->loadFile(path);
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window));
    const QPoint offsets = f.canvas()->viewOffsets();
    const QPoint filled(30, 30);
    if (afterAFill) {
        paintStroke(f.canvas(), offsets + filled, offsets + filled + QPoint(10, 0));
        f.action("velmendAct")->trigger();
        // The fill goes on after trigger() has returned, so the test polls, for up to 30 seconds,
        // while the event loop keeps running.
        QTRY_VERIFY_WITH_TIMEOUT(!f.window->isFillRunning(), 30000);
        // The fill has to change this pixel. If it kept its colour, the later check could not tell
        // the earlier state from the current one.
        QVERIFY(f.window->currentImage()->pixel(filled) != original.pixel(filled));
        // The window gets the keyboard back once the progress dialog has gone.
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window));
    }
    // A mask and its frame on the current state.
    paintStroke(f.canvas(), offsets + QPoint(60, 40), offsets + QPoint(60, 60));
    // Picture and window state are both taken before the key goes down, with the mask in place, to
    // compare with while it is held and after its release.
    const QImage current = f.canvas()->grab().toImage();
    const QStringList state = windowState(f);

    // Through the window, to whichever widget has the focus: no click needed.
    QTest::keyPress(f.window->windowHandle(), Qt::Key_Backslash);
    const QImage shown = f.canvas()->grab().toImage();
    // Looking at the earlier state is not an undo: title, history position and enabled actions
    // stay as they were.
    QCOMPARE(windowState(f), state);
    if (afterAFill) {
        // Canvas positions carry the offset and photo positions do not, hence offsets + filled on
        // one side and filled alone on the other.
        QCOMPARE(shown.pixel(offsets + filled), original.pixel(filled));
        // The stroke runs from (60, 40) to (60, 60), so (60, 50) is in its middle, where a mask
        // still drawn would change the colour.
        QCOMPARE(shown.pixel(offsets + QPoint(60, 50)), original.pixel(60, 50)); // no mask
        // The handles are given in canvas coordinates, so the offset is subtracted to find the
        // photo's pixel beneath the frame.
        const QPoint handle = f.canvas()->handles()[0].center();
        QCOMPARE(shown.pixel(handle), original.pixel(handle - offsets)); // no frame
    } else {
        QCOMPARE(shown, current);
    }
    QTest::keyRelease(f.window->windowHandle(), Qt::Key_Backslash);
    QCOMPARE(f.canvas()->grab().toImage(), current);
    QCOMPARE(windowState(f), state);
}

void TestMainWindow::zoomIn()
{
    WindowFixture f;
    f.window->loadFile(dir.filePath(QStringLiteral("image.png")));
    QAction *in = f.action("zoomInAct");
    int steps = 0;
    while (in->isEnabled() && steps < 100) {
        in->trigger();
        ++steps;
        // Each step adds 0.12. In float, 25 of them from 1.0 come to 3.999998 and not 4.0, which
        // is still below the limit, so the command stays enabled for one more step.
        if (steps == 25)
            QCOMPARE(f.canvas()->zoomFactor(), 3.999998f);
    }
    // The 26th step therefore ends at about 4.12, and only then is the command disabled. A change
    // in how the zoom is summed or compared with its limit would change this count.
    QCOMPARE(steps, 26);
    QVERIFY(qAbs(f.canvas()->zoomFactor() - 4.12f) < 0.001f);
    QVERIFY(f.action("zoomOutAct")->isEnabled());
    QVERIFY(f.action("normalSizeAct")->isEnabled());
}

void TestMainWindow::zoomOut()
{
    WindowFixture f;
    f.window->loadFile(dir.filePath(QStringLiteral("image.png")));
    QAction *out = f.action("zoomOutAct");
    // Seven steps of 0.12 down from 1.0. The command is still enabled at 0.28, so the last step
    // goes to 0.16, and there it is disabled.
    const QList<float> expected = {0.88f, 0.76f, 0.64f, 0.52f, 0.40f, 0.28f, 0.16f};
    for (float z : expected) {
        QVERIFY(out->isEnabled());
        out->trigger();
        // The values are sums of rounded floats, so they are compared with a tolerance far smaller
        // than a step.
        QVERIFY2(qAbs(f.canvas()->zoomFactor() - z) < 0.0001f, qPrintable(QString::number(f.canvas()->zoomFactor())));
    }
    QVERIFY(!out->isEnabled());
    QVERIFY(f.action("zoomInAct")->isEnabled());
}

void TestMainWindow::normalViewAndWheelLimit()
{
    WindowFixture f;
    f.window->loadFile(dir.filePath(QStringLiteral("image.png")));
    // A photo is loaded at 100 %, so there is nothing yet for Normal View to do.
    QVERIFY(!f.action("normalSizeAct")->isEnabled());
    f.action("zoomInAct")->trigger();
    QVERIFY(f.action("normalSizeAct")->isEnabled());
    f.action("normalSizeAct")->trigger();
    QCOMPARE(f.canvas()->zoomFactor(), 1.0f);
    QVERIFY(!f.action("normalSizeAct")->isEnabled());
    QVERIFY(f.action("zoomInAct")->isEnabled() && f.action("zoomOutAct")->isEnabled());

    // One notch from 3.95 would give 4.07 with a step of 0.12. The wheel cuts that to exactly 4.0,
    // whereas the Zoom In command may step past the limit.
    f.canvas()->setZoomFactor(3.95f);
    QWheelEvent up(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(f.canvas(), &up);
    QCOMPARE(f.canvas()->zoomFactor(), 4.0f);
    QVERIFY(!f.action("zoomInAct")->isEnabled());
    QVERIFY(f.action("zoomOutAct")->isEnabled());
    // An event left unaccepted would go on to the scroll area, which would scroll the photo in
    // addition to the zoom.
    QVERIFY(up.isAccepted());
}

void TestMainWindow::resizeKeepsZoomAndActions()
{
    WindowFixture f;
    f.window->resize(800, 600); // before any image: nothing changes
    QVERIFY(!f.action("zoomInAct")->isEnabled());
    f.window->loadFile(dir.filePath(QStringLiteral("image.png")));
    f.action("zoomInAct")->trigger();
    const float zoom = f.canvas()->zoomFactor();
    f.window->show();
    f.window->resize(1000, 760);
    // The canvas's minimum size is the zoomed photo cut to whole pixels: at 1.12, 120 by 90 gives
    // 134.4 by 100.8, so 134 by 100. The layout follows the resize later, hence the waiting form.
    QTRY_COMPARE(f.canvas()->minimumSize(), QSize(int(120 * double(zoom)), int(90 * double(zoom))));
    QCOMPARE(f.canvas()->zoomFactor(), zoom);
    // The canvas fills the viewport even when the zoomed photo is narrower than it.
    QVERIFY(f.canvas()->width() >= f.window->findChild<QScrollArea *>()->viewport()->width());
    QVERIFY(f.action("zoomInAct")->isEnabled() && f.action("normalSizeAct")->isEnabled());
}

void TestMainWindow::fitToWindowCommand()
{
    WindowFixture f;
    QAction *fit = f.action("fitToWindowAct");
    QCOMPARE(fit->text(), QStringLiteral("Fit to &Window"));
    QCOMPARE(fit->statusTip(), QStringLiteral("Fit the image to the window"));
    // Control and 0 is written out here because Qt has no standard key for fitting, which is also
    // why the command is missing from the table of actions.
    QCOMPARE(fit->shortcuts(), QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_0)});
    QVERIFY(!fit->icon().isNull());
    f.window->loadFile(dir.filePath(QStringLiteral("image.png")));
    QVERIFY(fit->isEnabled());
    // A file that cannot be read leaves no image to fit, as it leaves none to save.
    f.window->loadFile(dir.filePath(QStringLiteral("missing.png")));
    QVERIFY(!fit->isEnabled());
    QCOMPARE(fit->isEnabled(), f.action("saveAsAct")->isEnabled());
}

void TestMainWindow::fitToWindow_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("small photo stays at 100 %") << QSize(120, 90);
    QTest::newRow("wide photo") << QSize(3000, 1700);
    QTest::newRow("tall photo") << QSize(1200, 2400);
    // At 25 % this photo would still measure 1050 by 750. The fit must show it whole all the same,
    // even if that takes a zoom below the limit of the other commands.
    QTest::newRow("too large for 25 %") << QSize(4200, 3000);
}

void TestMainWindow::fitToWindow()
{
    QFETCH(QSize, size);
    // Each row overwrites the same fit.png, which works because the photo is loaded anew in a new
    // window.
    const QString path = writeTestImage(dir.filePath(QStringLiteral("fit.png")), size);
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window));
    f.window->loadFile(path);
    auto *area = f.window->findChild<QScrollArea *>();
    QTest::keyClick(f.window, Qt::Key_0, Qt::ControlModifier);
    const float zoom = f.canvas()->zoomFactor();
    // maximumViewportSize() is the room there would be without scroll bars. The current viewport
    // could be smaller by the bars of the zoom before, and the fit would then come out too small.
    QCOMPARE(zoom, ViewGeometry::fitZoom(size, area->maximumViewportSize()));
    QVERIFY(zoom <= 1.0f);
    // The three large photos have to be shrunk; the 120 by 90 one must not be enlarged to fill the
    // window.
    if (size.width() > 1000)
        QVERIFY(zoom < 1.0f);

    // Whole and centred, without scroll bars.
    QTRY_VERIFY(!area->horizontalScrollBar()->isVisible() && !area->verticalScrollBar()->isVisible());
    QTRY_COMPARE(f.canvas()->size(), area->viewport()->size());
    const QRect shown = ViewGeometry::shownImage(size, f.canvas()->viewOffsets(), zoom);
    QVERIFY(f.canvas()->rect().contains(shown));
    // The margins are worked out from the photo's fractional size on screen, which
    // the whole-pixel rectangle truncates: they may differ by two pixels.
    QVERIFY(qAbs(shown.left() - (f.canvas()->width() - 1 - shown.right())) <= 2);
    QVERIFY(qAbs(shown.top() - (f.canvas()->height() - 1 - shown.bottom())) <= 2);
    QCOMPARE(f.child<QLabel>("zoomLabel")->text(), QStringLiteral("%1 %").arg(qRound(zoom * 100.0)));

    // The zoom commands go on from there with their own steps and limits.
    QCOMPARE(f.action("zoomOutAct")->isEnabled(), zoom > ViewGeometry::MinimumZoom);
    QCOMPARE(f.action("normalSizeAct")->isEnabled(), zoom != 1.0f);
    f.action("zoomInAct")->trigger();
    // The step starts from the fitted value, for example 0.30 to 0.42, and does not jump to the
    // series that starts at 100 %.
    QVERIFY(qAbs(f.canvas()->zoomFactor() - (zoom + 0.12f)) < 0.0001f);
    QTest::keyClick(f.window, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(f.canvas()->zoomFactor(), zoom);
    QWheelEvent down(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(f.canvas(), &down);
    // The wheel takes the same step of 0.12 but stops at the minimum, unlike the Zoom Out command,
    // which may end below it.
    QCOMPARE(f.canvas()->zoomFactor(), qMax(ViewGeometry::MinimumZoom, float(zoom - 0.12f)));
}

void TestMainWindow::zoomInTheStatusBar()
{
    WindowFixture f;
    auto *label = f.child<QLabel>("zoomLabel");
    QVERIFY(label);
    // The value is what a screen reader reads first; what it is, after.
    QCOMPARE(label->accessibleDescription(), QStringLiteral("Zoom"));
    QCOMPARE(f.child<RoundButton>("markerSizeButton")->accessibleName(), QStringLiteral("Marker size"));
    // The label's visibility and position checked below mean something only once the window is
    // shown and laid out.
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window));
    f.window->loadFile(dir.filePath(QStringLiteral("image.png")));
    QCOMPARE(label->text(), QStringLiteral("100 %"));
    // An accessible name set on the label would be read in place of the percentage; QLabel offers
    // its text only when there is none.
    QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), QStringLiteral("100 %"));
    // A permanent widget: at the right, beside the messages, which keep their place.
    QCOMPARE(f.window->statusBar()->currentMessage(), QStringLiteral("File loaded"));
    QVERIFY(label->isVisible());
    // Status bar messages are shown at the left and permanent widgets at the right, so the label
    // starting in the right half shows that it was added as a permanent one.
    QVERIFY(label->geometry().left() > f.window->statusBar()->width() / 2);
    for (int i = 0; i < 6; ++i)
        f.action("zoomOutAct")->trigger();
    // Six steps of 0.12 from 1.0 leave 0.28, and the message beside it must not have been replaced
    // by the zooming.
    QCOMPARE(label->text(), QStringLiteral("28 %"));
    QCOMPARE(f.window->statusBar()->currentMessage(), QStringLiteral("File loaded"));
    f.action("normalSizeAct")->trigger();
    QCOMPARE(label->text(), QStringLiteral("100 %"));
}

void TestMainWindow::wideGamutPhotoIsShownConvertedAndSavedAsItWas()
{
    QImage photo(200, 150, QImage::Format_RGB32);
    photo.fill(qRgb(30, 210, 50));
    // This only labels the pixels with a colour space; their numbers stay 30, 210, 50. The same
    // numbers mean another colour in sRGB, which is what the test relies on.
    photo.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    const QString path = dir.filePath(QStringLiteral("adobe.png"));
    QVERIFY(photo.save(path));
    // Read back from disk, so later comparisons start from what the PNG holds, and the next check
    // makes sure the colour space survived the saving.
    const QImage opened(path);
    QCOMPARE(opened.colorSpace(), QColorSpace(QColorSpace::AdobeRgb));

    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window));
    f.window->loadFile(path);
    // The picture for the screen becomes ready some time after loadFile() has returned; grabbing
    // the canvas earlier could catch another one.
    QTRY_VERIFY(f.canvas()->isDisplayReady());
    const QRgb want = opened.convertedToColorSpace(QColorSpace(QColorSpace::SRgb)).pixel(0, 0);
    // The photo is one flat colour, so its middle, (100, 75) of 200 by 150, stands for all of it
    // and keeps clear of the edges.
    const QRgb got = f.canvas()->grab().toImage().pixel(f.canvas()->viewOffsets() + QPoint(100, 75));
    // Two levels a channel are allowed for rounding in the conversion and the painting.
    QVERIFY2(qAbs(qRed(want) - qRed(got)) <= 2 && qAbs(qGreen(want) - qGreen(got)) <= 2
                 && qAbs(qBlue(want) - qBlue(got)) <= 2,
             qPrintable(QString::number(got, 16) + QLatin1Char(' ') + QString::number(want, 16)));
    // Conversion must move red by more than 10 levels. With a smaller shift, a photo shown
    // unconverted could pass the tolerance of 2 above.
    QVERIFY(qAbs(qRed(want) - qRed(opened.pixel(0, 0))) > 10); // the conversion shows

    const QString saved = dir.filePath(QStringLiteral("adobe-saved.png"));
    QVERIFY(f.window->saveFile(saved));
    const QImage back(saved);
    QCOMPARE(back.colorSpace(), opened.colorSpace());
    // Both sides are brought to one pixel format, so that a difference in storage alone does not
    // count as a difference in the picture.
    QCOMPARE(back.convertToFormat(QImage::Format_RGB32), opened.convertToFormat(QImage::Format_RGB32));
    // The conversion is for display only: the image that is edited and saved keeps the file's own
    // numbers and colour space.
    QCOMPARE(*f.window->currentImage(), opened);
}

// Receives the addresses that would otherwise open a browser and keeps them for the test. Qt calls
// the handler by slot name, so open() has to stay a slot taking a QUrl, and the class needs
// Q_OBJECT.
class UrlCatcher : public QObject
{
    Q_OBJECT
public slots:
    void open(const QUrl &url) { urls << url; }

public:
    QList<QUrl> urls;
};

void TestMainWindow::helpOpensTheWebAddress()
{
    WindowFixture f;
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    f.action("helpAct")->trigger();
    // The handler applies to the whole process and the catcher is a local, so it is removed before
    // the checks, which can leave the test early.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(catcher.urls.size(), 1);
    QVERIFY(catcher.urls.first().host().endsWith(QLatin1String("example.com")));
    // The About box links to the same address.
    auto *about = f.window->findChild<QDialog *>(QStringLiteral("aboutDlg"));
    bool linked = false;
    for (QLabel *label : about->findChildren<QLabel *>())
        linked |= label->text().contains(catcher.urls.first().toString());
    QVERIFY(linked);
}

void TestMainWindow::aboutDialog()
{
    WindowFixture f;
    f.window->show();
    auto *about = f.window->findChild<QDialog *>(QStringLiteral("aboutDlg"));
    // The dialog exists, hidden, before its first use, and the action merely shows it.
    QVERIFY(about && !about->isVisible());
    f.action("aboutAct")->trigger();
    // These checks run while the dialog is open, so the action has to return at once; a dialog run
    // with exec() would hold the test here.
    QVERIFY(about->isVisible());
    QVERIFY(about->isModal());
    QVERIFY(!(about->windowFlags() & Qt::WindowContextHelpButtonHint));
    QCOMPARE(about->layout()->sizeConstraint(), QLayout::SetFixedSize);
    QStringList texts;
    for (QLabel *label : about->findChildren<QLabel *>())
        texts << label->text();
    QVERIFY(std::any_of(texts.begin(), texts.end(),
                        [](const QString &t) { return t.startsWith(QLatin1String("<b>Velmend 3.0</b> <br>")); }));
    QVERIFY(texts.join(QLatin1Char(' ')).contains(QLatin1String("mailto:")));
    auto *ok = about->findChild<QPushButton *>();
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    ok->click();
    QVERIFY(!about->isVisible());
    f.action("aboutAct")->trigger(); // the same dialog again
    QVERIFY(about->isVisible());
    // Showing it a second time must reuse the dialog; one created per use would pile up as
    // children of the window.
    QCOMPARE(f.window->findChildren<QDialog *>(QStringLiteral("aboutDlg")).size(), 1);
}

// The first argument is the program's own name and is not a file. A file URL has to arrive as the
// plain local path, and an unknown option must not keep the file after it from opening.
void TestMainWindow::openFromTheCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("opened"); // what File > Open is given; empty: nothing
    const QString image = dir.filePath(QStringLiteral("image.png"));
    const QString missing = dir.filePath(QStringLiteral("missing.png"));
    QTest::newRow("no file") << QStringList{"velmend"} << QString();
    QTest::newRow("a file") << QStringList{"velmend", image} << image;
    QTest::newRow("a file URL") << QStringList{"velmend", QUrl::fromLocalFile(image).toString()} << image;
    QTest::newRow("an unknown option") << QStringList{"velmend", "--verbose", image} << image;
    QTest::newRow("an unreadable file") << QStringList{"velmend", missing} << missing;
}

// Opens the same file in two windows, one from the arguments and one through the Open command, and
// requires equal results. So the expected outcome, a warning for a missing file included, need not
// be spelled out here.
void TestMainWindow::openFromTheCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, opened);
    WindowFixture started;
    Startup::openFromArguments(*started.window, arguments);

    WindowFixture byMenu;
    // With no file expected the second window stays untouched, so the first must then look like a
    // window just started.
    if (!opened.isEmpty()) {
        // The queued name answers the command's file dialog, so it has to be there before the
        // action is triggered.
        byMenu.prompts->fileNames.enqueue(opened);
        byMenu.action("openAct")->trigger();
    }
    QCOMPARE(started.prompts->warnings, byMenu.prompts->warnings);
    QCOMPARE(started.window->windowFilePath(), byMenu.window->windowFilePath());
    // Whether there is an image is compared first: once both agree, the pointer of the second
    // window can be followed whenever the first has one.
    QCOMPARE(started.window->currentImage() != nullptr, byMenu.window->currentImage() != nullptr);
    if (started.window->currentImage())
        QCOMPARE(*started.window->currentImage(), *byMenu.window->currentImage());
    QCOMPARE(windowState(started), windowState(byMenu));
    // Ties the comparison to a known result, as two windows that both failed would also be equal.
    // Only the missing.png row may warn; the empty name does not end that way and so expects no
    // warning.
    QCOMPARE(started.prompts->warnings.isEmpty(), !opened.endsWith(QLatin1String("missing.png")));
}

void TestMainWindow::desktopEntryOpensReadableImages()
{
    // QSettings would take the ; of the type list for a comment.
    QFile file(QStringLiteral(VELMEND_DESKTOP_ENTRY));
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QMap<QString, QString> entry;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Lines without an equals sign, such as the group header and empty ones, are passed over.
        // The split is at the first sign, so a value may contain others; a repeated key keeps its
        // last value.
        if (equals > 0)
            entry.insert(line.left(equals), line.mid(equals + 1));
    }
    // In a desktop entry %f stands for a single file, which the desktop puts in as one argument.
    QCOMPARE(entry.value(QStringLiteral("Exec")), QStringLiteral("velmend %f"));
    // The list may end with a semicolon, and the empty part after it would otherwise be looked up
    // as a type.
    const QStringList types = entry.value(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QVERIFY(types.contains(QStringLiteral("image/jpeg")) && types.contains(QStringLiteral("image/png")));
    // Asks the Qt that runs the test, so the answer includes its image plugins. A type the entry
    // promises but no plugin reads would offer the application for files it cannot open.
    const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    for (const QString &type : types)
        QVERIFY2(readable.contains(type.toLatin1()), qPrintable(type));
}

// Expands to a main() that creates the application object widgets need and runs the tests. It
// needs only the class declaration, so member definitions may follow it.
QTEST_MAIN(TestMainWindow)
void TestMainWindow::waitCursorEndsWithOpenAndSave_data()
{
    QTest::addColumn<QString>("step");   // "open" or "save"
    QTest::addColumn<QString>("name");   // in the test's folder
    // Stands for two things in the test: that no warning is shown and, in the save rows, what
    // saveFile() returns.
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("photo opened") << "open" << "image.png" << true;
    QTest::newRow("missing photo") << "open" << "missing.png" << false;
    QTest::newRow("photo saved") << "save" << "saved-cursor.png" << true;
    QTest::newRow("save without a suffix") << "save" << "no-suffix" << false;
}

// The wait cursor shown while a photo is decoded or encoded is gone after
// every outcome, so a failure cannot leave the window looking busy for good.
void TestMainWindow::waitCursorEndsWithOpenAndSave()
{
    QFETCH(QString, step);
    QFETCH(QString, name);
    QFETCH(bool, succeeds);
    writeTestImage(dir.filePath(QStringLiteral("image.png")));
    WindowFixture f;
    if (step == QLatin1String("save"))
        f.window->loadFile(dir.filePath(QStringLiteral("image.png")));
    // The override cursor belongs to the whole application and is kept as a stack; null means the
    // stack is empty. Checked here, it also covers the loading that prepares a save row.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    if (step == QLatin1String("open"))
        f.window->loadFile(dir.filePath(name));
    else
        QCOMPARE(f.window->saveFile(dir.filePath(name)), succeeds);
    // A failed step has to warn the user, so the two failing rows are known to have gone through
    // the error path before the cursor is checked.
    QCOMPARE(f.prompts->warnings.isEmpty(), succeeds);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

#include "tst_mainwindow.moc"
