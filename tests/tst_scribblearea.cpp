// The canvas driven by real events: strokes and their mapping, the eraser, the
// mask's announcements, zoom and sizing, moving and resizing the source
// rectangle, the pen's outline, panning, and how the photo is drawn (smoothed
// below 1, sharp above, converted to sRGB, also the previous state and while the
// copies of a changed image are remade).

#include "enginetestsupport.h"
#include "maskgeometry.h"
#include "scribblearea.h"

#include <QColorSpace>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <cmath>

namespace {

// The event is built by hand so that it says what a drag says: no button caused the move, but the
// left one is held. sendEvent() delivers it before returning, so a test can look at the canvas
// straight afterwards. The modifiers travel in the event itself and must be passed again with each
// move of a Ctrl or Shift drag.
void moveWithLeftButton(QWidget *w, const QPoint &to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     modifiers);
    QCoreApplication::sendEvent(w, &move);
}

// The same move with no button held, which the canvas takes as pointing: it sets the cursor and
// the pen's outline, and nothing is painted.
void hover(QWidget *w, const QPoint &to)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
}

// Press, one move and release, the last two at the same point, so a stroke made here has a single
// straight segment. With from equal to to it still sends the move, unlike QTest::mouseClick().
void drag(QWidget *w, const QPoint &from, const QPoint &to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::mousePress(w, Qt::LeftButton, modifiers, from);
    moveWithLeftButton(w, to, modifiers);
    QTest::mouseRelease(w, Qt::LeftButton, modifiers, to);
}

// Sends a mouse event whose global position is given: while the view scrolls the
// canvas moves under the pointer, so its local position alone says little.
void sendMouse(QWidget *w, QEvent::Type type, const QPoint &local, const QPoint &global, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    // button is the one that changed and buttons the ones held after the event. A press therefore
    // names the button in both, a move has NoButton and the held one, and a release names it in
    // button and has none held.
    QMouseEvent event(type, QPointF(local), QPointF(global), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

// A pixel of an 8-bit map.
int valueAt(const QImage &map, int x, int y)
{
    // Reads one byte per pixel, so it fits single-channel maps such as selection() and exclusion()
    // but not the 32-bit mask(). The scan line is indexed without a range check: x and y must lie
    // inside the map.
    return map.constScanLine(y)[x];
}

// Black pixels of the canvas inside area, as drawn now.
int blackPixels(QWidget *w, const QRect &area)
{
    // grab() paints the widget into a pixmap at once, without waiting for the event loop, so the
    // count reflects the state at the call. Only exact black counts; the greys of a smoothed line
    // do not, which is why the tests compare counts with 0 or with each other and not with a
    // length.
    const QImage shot = w->grab(area).toImage();
    int count = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            count += QColor(shot.pixel(x, y)) == QColor(Qt::black);
    return count;
}

// Records the rectangles the canvas is asked to repaint.
class PaintRecorder : public QObject
{
public:
    // In the order of arrival, one bounding rectangle for each paint event. A test clears the list
    // when it wants to leave out what earlier events caused.
    QList<QRect> rects;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The cast is sound because the type has just been checked. Returning false afterwards
        // lets the event go on to the canvas, which paints as usual while it is being watched.
        if (event->type() == QEvent::Paint)
            rects << static_cast<QPaintEvent *>(event)->rect();
        return false;
    }
};

// Mean absolute difference per channel between two images of one size.
double meanDifference(const QImage &a, const QImage &b)
{
    // Both are brought to one 32-bit format first, so the source formats do not matter and alpha
    // plays no part. The loops run over the size of a, so b must be at least as large, and neither
    // may be empty because the sum is divided by the pixel count.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            sum += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    }
    // Three channels for each pixel, which gives a result in levels from 0 to 255. Two images of 2
    // x 1 that differ by 6 in the red of one pixel give 6 / (3 * 2 * 1) = 1.
    return sum / (3.0 * x.width() * x.height());
}

// Rings whose frequency rises from nothing at the centre to the pixel grid's limit
// at the corners: any reduction that does not average shows moiré on them.
QImage zonePlate(const QSize &size)
{
    QImage plate(size, QImage::Format_RGB32);
    const double cx = size.width() / 2.0;
    const double cy = size.height() / 2.0;
    // The distance from the centre to a corner, where the rings are finest. For 1600 x 1200 it is
    // the hypotenuse of 800 and 600, which is 1000.
    const double farthest = std::hypot(cx, cy);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const double r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            // The phase is pi * r² / (2 * farthest), so it grows by about pi * r / farthest from
            // one pixel to the next: nothing at the centre, and pi at a corner, where neighbours
            // alternate between light and dark. The cosine is spread over 0 to 255, and the centre
            // itself is white (127.5 + 127.5).
            const int v = qBound(0, int(127.5 + 127.5 * std::cos(M_PI * r2 / (2 * farthest))), 255);
            plate.setPixel(x, y, qRgb(v, v, v));
        }
    }
    return plate;
}

} // namespace

class TestScribbleArea : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function, and again for each row
    // of its data, so a test starts with a new view and canvas and cannot inherit a mask, a zoom
    // or a mode from the one before.
    void init();
    void cleanup();
    void setImageReusesOrReplacesTheMask();
    void clearReachesEveryStroke();
    void withoutAnImage();
    // Qt Test runs a function ending in _data first and then calls the function of the same name
    // without the suffix once for each row, which QFETCH reads by column name and type. Both names
    // must therefore stay in step, as must the columns.
    void strokeLandsUnderTheCursor_data();
    void strokeLandsUnderTheCursor();
    void pressAloneAndDot();
    void otherButtonsDoNotPaint();
    void erase_data();
    void erase();
    void ctrlDragOnTheFrameErases_data();
    void ctrlDragOnTheFrameErases();
    void strokeRepaintsOnlyItsSegment_data();
    void strokeRepaintsOnlyItsSegment();
    void wheelClamps_data();
    void wheelClamps();
    void sizing();
    void fillsTheViewportWhenScrollBarsGo_data();
    void fillsTheViewportWhenScrollBarsGo();
    void sourceRectFollowsTheStroke();
    void resizeAcrossTheOppositeSide();
    void moveAtZoomTwo();
    void pressBeyondACornerPaints();
    void hoverCursors();
    void frameIsDrawn();
    void penOutlineShowsWhereThePenPaints_data();
    void penOutlineShowsWhereThePenPaints();
    void penOutlineHidesAndDashes();
    void pan_data();
    void pan();
    void previousImageWhileBackslashIsHeld();
    void photoIsDrawnSmoothBelowOneAndSharpAbove_data();
    void photoIsDrawnSmoothBelowOneAndSharpAbove();
    void photoIsShownInSrgb_data();
    void photoIsShownInSrgb();
    void lassoAddsAndRemoves_data();
    void lassoAddsAndRemoves();
    void exclusionIsPaintedApart();
    void previousStateIsShownInSrgb_data();
    void previousStateIsShownInSrgb();
    void unchangedImageKeepsItsCopies();
    void changedAreaIsShownConvertedAtOnce_data();
    void changedAreaIsShownConvertedAtOnce();

private:
    // Owns the canvas once setWidget() has been called, so deleting the view deletes both.
    QScrollArea *view = nullptr;
    ScribbleArea *canvas = nullptr;
    // The canvas is handed the address of this member and tests write to the pixels in place.
    // After assigning a new image or changing its profile a test calls setImage() again, so that
    // the canvas looks at it afresh.
    QImage image;
};

void TestScribbleArea::init()
{
    // The view is made a little larger than the 640 x 480 photo, so at zoom 1 the picture is
    // centred with a margin on each side and viewOffsets() is not zero. Tests add the offsets to
    // turn image positions into widget positions.
    view = new QScrollArea;
    canvas = new ScribbleArea;
    canvas->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    view->setWidget(canvas);
    view->resize(700, 520);
    image = QImage(640, 480, QImage::Format_RGB32);
    // One flat colour, with no black, white or pure red in it, so that a test can tell the photo
    // from the frame, the pen's outline and the mask by the colour of a single pixel.
    image.fill(qRgb(40, 120, 200));
    canvas->setPenWidth(5);
    view->show();
    // The window has to be on screen before the image is set: offsets follow from the size of the
    // viewport, and paint events reach the canvas only once it is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(view));
    canvas->setImage(&image);
    canvas->setZoomFactor(1.0f);
    // The display copies' arrival repaints the whole canvas; tests that record
    // repaints start after it.
    QTRY_VERIFY(canvas->isDisplayReady());
}

void TestScribbleArea::cleanup()
{
    // The canvas goes with it as the view's child. Both pointers are stale from here until the
    // next init() sets them again.
    delete view;
}

// Shows an image of the same size and then one of another size over a painted mask. In the first
// case the mask is emptied and maskChanged(false) comes once; in the second the mask must take the
// new image's size.
void TestScribbleArea::setImageReusesOrReplacesTheMask()
{
    drag(canvas, canvas->viewOffsets() + QPoint(10, 10), canvas->viewOffsets() + QPoint(30, 10));
    QVERIFY(paintedPixels(canvas->mask()) > 0);
    QSignalSpy spy(canvas, &ScribbleArea::maskChanged);
    QImage same(640, 480, QImage::Format_RGB32);
    canvas->setImage(&same);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().at(0).toBool(), false);
    QCOMPARE(paintedPixels(canvas->mask()), 0);
    QImage other(100, 50, QImage::Format_RGB32);
    canvas->setImage(&other);
    QCOMPARE(canvas->mask().size(), QSize(100, 50));
    QCOMPARE(canvas->mask().format(), QImage::Format_ARGB32);
    // Puts the member image back before the two local images go out of scope, since the canvas was
    // handed their addresses and lives on until cleanup().
    canvas->setImage(&image);
}

// Clearing and the bounds look only where strokes went: every stroke, wherever
// and at whatever zoom, must be inside that area.
void TestScribbleArea::clearReachesEveryStroke()
{
    canvas->setPenWidth(40);
    const QPoint offsets = canvas->viewOffsets();
    drag(canvas, offsets + QPoint(0, 0), offsets + QPoint(3, 2)); // a fat dot cut by the corner
    canvas->setZoomFactor(0.5f);
    // Read again after the zoom: the half-size picture is centred elsewhere, and the offsets of
    // zoom 1 would put the stroke in the wrong place.
    const QPoint half = canvas->viewOffsets();
    // At zoom 0.5 the widget offset 318,238 is image pixel 636,476, three pixels short of the last
    // one in each direction. The wide pen reaches past the corner, so the bounds must end exactly
    // at 639,479 after clipping.
    drag(canvas, half + QPoint(318, 238), half + QPoint(300, 200));
    canvas->setPenWidth(5);
    // The first value comes from the canvas, which keeps track of where strokes went; the second
    // is worked out from the mask's pixels. If the tracked area missed part of a stroke, the two
    // would differ.
    QCOMPARE(canvas->maskBounds(), MaskGeometry::maskBounds(canvas->mask()));
    QCOMPARE(canvas->maskBounds().bottomRight(), QPoint(639, 479));
    QCOMPARE(canvas->maskBounds().topLeft(), QPoint(0, 0));
    canvas->clearMask();
    QCOMPARE(paintedPixels(canvas->mask()), 0);
    // A small stroke after clearing. The bounds must hold this stroke alone; an area still
    // remembered from the two earlier strokes must not widen them.
    drag(canvas, half + QPoint(100, 100), half + QPoint(110, 100));
    QCOMPARE(canvas->maskBounds(), MaskGeometry::maskBounds(canvas->mask()));
}

// Takes the image away after a stroke. The mask survives, a zoom set meanwhile is neither stored
// nor announced, and the canvas ends up with no size.
void TestScribbleArea::withoutAnImage()
{
    drag(canvas, canvas->viewOffsets() + QPoint(10, 10), canvas->viewOffsets() + QPoint(30, 10));
    // The spies start after the stroke, whose own announcement would otherwise be counted.
    QSignalSpy masks(canvas, &ScribbleArea::maskChanged);
    QSignalSpy zooms(canvas, &ScribbleArea::zoomFactorChanged);
    canvas->setImage(nullptr); // keeps mask and state, announces nothing
    QVERIFY(canvas->isMaskPainted());
    canvas->setZoomFactor(2.0f);
    QCOMPARE(zooms.count(), 0);
    QCOMPARE(canvas->zoomFactor(), 1.0f);
    QCOMPARE(canvas->size(), QSize(0, 0));
    QCOMPARE(masks.count(), 0);
}

// The points are chosen so that multiplying by the zoom gives whole numbers: 300,200 at 0.5 is
// 150,100, and 150,100 at 2 is 300,200. The way back to image pixels is then exact and the test
// can ask for one particular pixel.
void TestScribbleArea::strokeLandsUnderTheCursor_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<QPoint>("imagePoint");
    QTest::newRow("centred at 1") << 1.0f << QPoint(100, 60);
    QTest::newRow("centred at 0.5") << 0.5f << QPoint(300, 200);
    QTest::newRow("zoom 2 with scrolling") << 2.0f << QPoint(150, 100);
}

void TestScribbleArea::strokeLandsUnderTheCursor()
{
    QFETCH(float, zoom);
    QFETCH(QPoint, imagePoint);
    canvas->setZoomFactor(zoom);
    const QPoint offsets = canvas->viewOffsets();
    // A picture smaller than the viewport must be centred. Without this check the row could pass
    // with offsets of zero and would say nothing about how they enter the mapping.
    if (zoom < 1.0f)
        QVERIFY(offsets.x() > 0 && offsets.y() > 0);
    const QPoint widgetPoint = offsets + QPoint(int(imagePoint.x() * zoom), int(imagePoint.y() * zoom));
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, widgetPoint);
    const QImage mask = canvas->mask();
    // Opaque red in ARGB, the colour of a painted mask pixel; an unpainted one is 0, fully
    // transparent.
    QCOMPARE(mask.pixel(imagePoint), 0xffff0000u);
    // The two corners are inclusive, so this is a box of 7 x 7 pixels around the point. The 5-wide
    // pen fits with one pixel to spare on each side, while a dot drawn off its place or at the
    // widget's scale would stick out.
    QVERIFY(QRect(imagePoint - QPoint(3, 3), imagePoint + QPoint(3, 3)).contains(MaskGeometry::maskBounds(mask)));
}

// A press by itself leaves the mask alone. The release without a move in between paints the dot
// and announces it, once.
void TestScribbleArea::pressAloneAndDot()
{
    const QPoint at = canvas->viewOffsets() + QPoint(200, 200);
    QSignalSpy spy(canvas, &ScribbleArea::maskChanged);
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(paintedPixels(canvas->mask()), 0);
    QCOMPARE(spy.count(), 0);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(paintedPixels(canvas->mask()) > 0);
    QCOMPARE(spy.count(), 1);
    QVERIFY(canvas->isMaskPainted());
}

void TestScribbleArea::otherButtonsDoNotPaint()
{
    const QPoint from = canvas->viewOffsets() + QPoint(50, 50);
    // Each button makes a full press, move and release of 40 pixels. The move names the button as
    // held, so a canvas that painted for just any held button would leave a stroke here.
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        QTest::mousePress(canvas, button, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(40, 0)), canvas->mapToGlobal(QPointF(from)),
                         Qt::NoButton, button, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &move);
        QTest::mouseRelease(canvas, button, Qt::NoModifier, from + QPoint(40, 0));
    }
    QCOMPARE(paintedPixels(canvas->mask()), 0);
    QVERIFY(!canvas->isMaskPainted());
}

void TestScribbleArea::erase_data()
{
    // Strokes in image coordinates; the pen is 5 wide.
    QTest::addColumn<float>("zoom");
    // In the points below a negative x means there is nothing to look up. For erased it says more:
    // the eraser must then have left the mask exactly as it was.
    QTest::addColumn<QLine>("paint");
    QTest::addColumn<QLine>("erase");
    QTest::addColumn<QPoint>("erased"); // unpainted afterwards
    QTest::addColumn<QPoint>("kept");   // still painted afterwards
    QTest::addColumn<bool>("cleared");
    QTest::newRow("part of a stroke") << 1.0f << QLine(100, 100, 200, 100) << QLine(140, 100, 160, 100)
                                      << QPoint(150, 100) << QPoint(110, 100) << false;
    // The eraser starts 10 pixels before the stroke and ends 10 after it, which covers the
    // stroke's rounded ends too. One pixel left over would keep the mask painted and the test
    // would fail.
    QTest::newRow("all of it") << 1.0f << QLine(100, 100, 120, 100) << QLine(90, 100, 130, 100) << QPoint(110, 100)
                               << QPoint(-1, -1) << true;
    // At 0.5 the eraser runs from widget offset -20 to -10, left of the centred picture but still
    // on the canvas, since the margin there is wider than that.
    QTest::newRow("outside the image") << 0.5f << QLine(10, 10, 40, 10) << QLine(-40, 10, -20, 10)
                                       << QPoint(-1, -1) << QPoint(10, 10) << false;
    QTest::newRow("at zoom 2") << 2.0f << QLine(100, 100, 200, 100) << QLine(180, 100, 180, 100)
                               << QPoint(180, 100) << QPoint(150, 100) << false;
    // Started below the frame, whose band covers a thin mask at this zoom.
    QTest::newRow("all of it at zoom 0.25") << 0.25f << QLine(220, 200, 220, 200) << QLine(220, 280, 220, 196)
                                            << QPoint(220, 200) << QPoint(-1, -1) << true;
}

// Paints one line and erases along another, both mapped from image to widget coordinates. What
// follows depends on whether anything is left: a partial erase derives the rectangles again in
// silence, a complete one announces an empty mask.
void TestScribbleArea::erase()
{
    QFETCH(float, zoom);
    QFETCH(QLine, paint);
    QFETCH(QLine, erase);
    QFETCH(QPoint, erased);
    QFETCH(QPoint, kept);
    QFETCH(bool, cleared);
    canvas->setZoomFactor(zoom);
    const QPoint offsets = canvas->viewOffsets();
    // Truncates towards zero, as int() does, so 196 at 0.25 becomes 49. Negative positions are
    // allowed and give points left of or above the picture.
    const auto toWidget = [&](const QPoint &p) { return offsets + QPoint(int(p.x() * zoom), int(p.y() * zoom)); };
    drag(canvas, toWidget(paint.p1()), toWidget(paint.p2()));
    const QImage before = canvas->mask();
    if (erased.x() >= 0)
        QCOMPARE(before.pixel(erased), 0xffff0000u);

    // Created after the painting stroke, so the counts below belong to the eraser alone.
    QSignalSpy spy(canvas, &ScribbleArea::maskChanged);
    drag(canvas, toWidget(erase.p1()), toWidget(erase.p2()), Qt::ControlModifier);
    const QImage after = canvas->mask();
    if (erased.x() >= 0)
        QCOMPARE(after.pixel(erased), 0u);
    else
        QCOMPARE(after, before);
    if (kept.x() >= 0)
        QCOMPARE(after.pixel(kept), 0xffff0000u);
    QCOMPARE(canvas->isMaskPainted(), !cleared);
    // A partial erase emits nothing, because the mask is still painted; the signal comes only when
    // the eraser takes the last of it, with false as its argument.
    QCOMPARE(spy.count(), cleared ? 1 : 0);
    if (cleared) {
        QCOMPARE(spy.first().at(0).toBool(), false);
        QCOMPARE(paintedPixels(after), 0);
        // The checks below need a mask with something in it. Emptying a mask does not promise new
        // rectangles: sourceRectFollowsTheStroke() shows that clearing keeps the old ones.
        return;
    }
    // Derived afresh from what is left, as after a paint stroke.
    QCOMPARE(canvas->maskBounds(), MaskGeometry::maskBounds(after));
    QCOMPARE(canvas->sourceRect(), MaskGeometry::sourceRectAround(canvas->maskBounds(), image.size()));
}

void TestScribbleArea::ctrlDragOnTheFrameErases_data()
{
    // An index into handles(). The tests of this class rely on 0 being the top-left corner, 3 the
    // left side, 4 the right side, 6 the bottom side and 7 the bottom-right corner.
    QTest::addColumn<int>("handle"); // -1: the frame's bottom edge
    QTest::newRow("bottom edge") << -1;
    QTest::newRow("bottom-right handle") << 7;
    QTest::newRow("bottom handle") << 6;
}

// With Ctrl held a press on the frame or a handle must erase, and without it the same place must
// grab the frame. The test does the first, checks the mask and the rectangles, and then does the
// second at the same kind of place.
void TestScribbleArea::ctrlDragOnTheFrameErases()
{
    QFETCH(int, handle);
    const QPoint offsets = canvas->viewOffsets();
    drag(canvas, offsets + QPoint(300, 200), offsets + QPoint(300, 260));
    const QRect frame = canvas->widgetSourceRect();
    // Two pixels below the frame's bottom line is still within the band that grabs the frame,
    // straight under the stroke at x 300.
    const QPoint start = handle >= 0 ? canvas->handles()[handle].center() : QPoint(offsets.x() + 300, frame.bottom() + 2);
    // Hovering there with Ctrl shows the eraser, not the frame's cursor.
    QMouseEvent ctrlHover(QEvent::MouseMove, QPointF(start), canvas->mapToGlobal(QPointF(start)), Qt::NoButton,
                          Qt::NoButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(canvas, &ctrlHover);
    QCOMPARE(canvas->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(!canvas->penOutline().isNull());

    const QPoint target = offsets + QPoint(300, 240);
    QTest::mousePress(canvas, Qt::LeftButton, Qt::ControlModifier, start);
    moveWithLeftButton(canvas, target, Qt::ControlModifier);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::ControlModifier, target);
    const QImage mask = canvas->mask();
    QCOMPARE(mask.pixel(300, 240), 0u);
    // From the bottom edge the eraser goes straight up at x 300 and so crosses 300,255 on its way
    // to 300,240. From a handle the path may slant past that pixel, so it is not checked there.
    if (handle < 0)
        QCOMPARE(mask.pixel(300, 255), 0u);
    // Thirty pixels above where the eraser stopped, far out of reach of a 5-wide pen.
    QCOMPARE(mask.pixel(300, 210), 0xffff0000u);
    // Neither moved nor resized: derived afresh from what is left of the mask.
    QCOMPARE(canvas->sourceRect(), MaskGeometry::sourceRectAround(canvas->maskBounds(), image.size()));
    QCOMPARE(canvas->widgetSourceRect(), ViewGeometry::imageRectToWidget(canvas->sourceRect(), offsets, 1.0f));

    // Without Ctrl the handle or edge still grabs the frame.
    const QRect before = canvas->widgetSourceRect();
    const QPoint grab = handle >= 0 ? canvas->handles()[handle].center()
                                    : QPoint(before.left() + 20, before.bottom() + 2);
    const QImage kept = canvas->mask();
    drag(canvas, grab, grab + QPoint(0, 30));
    QCOMPARE(canvas->mask(), kept);
    // A handle puts the frame's bottom at the pointer itself. An edge moves the whole frame by the
    // pointer's travel, so its bottom goes down by 30 although it was grabbed two pixels below the
    // line.
    QCOMPARE(canvas->widgetSourceRect().bottom(), handle >= 0 ? grab.y() + 30 : before.bottom() + 30);
}

void TestScribbleArea::strokeRepaintsOnlyItsSegment_data()
{
    QTest::addColumn<QPoint>("step");
    QTest::newRow("right and down") << QPoint(30, 10);
    // Running backwards, the segment's end has smaller coordinates than its start. An area built
    // from the two points without sorting them would be inverted or empty here.
    QTest::newRow("left and up") << QPoint(-30, -10);
}

void TestScribbleArea::strokeRepaintsOnlyItsSegment()
{
    QFETCH(QPoint, step);
    canvas->setPenWidth(25);
    // Lets pending repaints happen before the recorder is installed, so they are not taken for the
    // stroke's.
    QCoreApplication::processEvents();
    PaintRecorder recorder;
    canvas->installEventFilter(&recorder);
    const QPoint start = canvas->viewOffsets() + QPoint(100, 100);
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, start);
    // Drops what the press caused; from here on the list holds the repaints of the one segment.
    recorder.rects.clear();
    moveWithLeftButton(canvas, start + step);
    QTRY_VERIFY(!recorder.rects.isEmpty());
    // Half the pen plus 2, at zoom 1: 14 pixels around the segment's box, whichever
    // way the segment runs.
    const QRect box(QPoint(qMin(0, step.x()), qMin(0, step.y())), QPoint(qMax(0, step.x()), qMax(0, step.y())));
    // For the step -30,-10 the box runs from -30,-10 to 0,0, which is 31 x 11 pixels with both
    // ends included. With 14 added on each side the area to repaint is 59 x 39.
    const QRect expected = box.translated(start).adjusted(-14, -14, 14, 14);
    // The repaint may arrive as several events, so their union is compared. It must equal the
    // expected area: too little would leave part of the stroke undrawn, and too much would repaint
    // the canvas for nothing.
    QRegion repainted;
    for (const QRect &r : recorder.rects)
        repainted += r;
    QCOMPARE(repainted, QRegion(expected));
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, start + step);
    canvas->removeEventFilter(&recorder);
    // With this attribute Qt repaints only newly uncovered parts when the widget is resized, which
    // goes with a canvas that asks for small areas.
    QVERIFY(canvas->testAttribute(Qt::WA_StaticContents));
}

void TestScribbleArea::wheelClamps_data()
{
    QTest::addColumn<float>("from");
    QTest::addColumn<QPoint>("turn");
    QTest::addColumn<float>("expected");
    QTest::newRow("towards the user at 0.3") << 0.3f << QPoint(0, -120) << 0.25f;
    QTest::newRow("away at 3.95") << 3.95f << QPoint(0, 120) << 4.0f;
    QTest::newRow("one notch") << 1.0f << QPoint(0, 120) << 1.12f;
    QTest::newRow("tilted wheel") << 1.0f << QPoint(-120, 0) << 0.88f;
}

void TestScribbleArea::wheelClamps()
{
    QFETCH(float, from);
    QFETCH(QPoint, turn);
    QFETCH(float, expected);
    canvas->setZoomFactor(from);
    const int scroll = view->verticalScrollBar()->value();
    // Only the angle is filled in; the pixel distance stays empty, as with an ordinary mouse
    // wheel.
    QWheelEvent wheel(QPointF(20, 20), canvas->mapToGlobal(QPointF(20, 20)), QPoint(), turn,
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(canvas, &wheel);
    // For floats QCOMPARE allows a tiny relative difference, so the rounding of 1 + 0.12 does no
    // harm.
    QCOMPARE(canvas->zoomFactor(), expected);
    // An event left unaccepted would go on to the scroll area, which would scroll as well as zoom.
    // The unchanged scroll bar below checks the same thing from the other side.
    QVERIFY(wheel.isAccepted());
    QCOMPARE(view->verticalScrollBar()->value(), scroll);
}

// Zoom by setZoomFactor(): the minimum size is the zoomed picture, and the canvas is that size or,
// if larger, the viewport's. Each of the four calls is announced, including the one that changes
// nothing and the one beyond the limit the wheel keeps to.
void TestScribbleArea::sizing()
{
    QSignalSpy spy(canvas, &ScribbleArea::zoomFactorChanged);
    canvas->setZoomFactor(2.0f);
    QCOMPARE(canvas->minimumSize(), QSize(1280, 960));
    QCOMPARE(canvas->size(), QSize(1280, 960));
    canvas->setZoomFactor(0.5f);
    QCOMPARE(canvas->minimumSize(), QSize(320, 240));
    QCOMPARE(canvas->size(), view->viewport()->size()); // shrinks back after a zoom-out
    canvas->setZoomFactor(0.5f); // announced also when unchanged
    canvas->setZoomFactor(5.0f); // not limited here
    QCOMPARE(spy.count(), 4);
    QCOMPARE(spy.last().at(0).toFloat(), 5.0f);
}

void TestScribbleArea::fillsTheViewportWhenScrollBarsGo_data()
{
    QTest::addColumn<int>("wheelTurn"); // 0: set the zoom directly
    QTest::addColumn<float>("zoom");
    // A turn of -1200 is ten notches at once: 2 - 1.2 = 0.8.
    QTest::newRow("back to 1") << 0 << 1.0f;
    QTest::newRow("wheel down to 0.8") << -1200 << 0.8f;
}

// At zoom 2 the scroll bars take a strip off the viewport. When the zoom goes back they disappear
// a little later and the viewport grows, and the canvas has to follow that second change too: its
// size, the centring and the frame's place on screen all depend on it.
void TestScribbleArea::fillsTheViewportWhenScrollBarsGo()
{
    QFETCH(int, wheelTurn);
    QFETCH(float, zoom);
    drag(canvas, canvas->viewOffsets() + QPoint(300, 200), canvas->viewOffsets() + QPoint(310, 210));
    canvas->setZoomFactor(2.0f);
    // The bars appear as events are processed, hence the repeated check. Without waiting, the zoom
    // could go back before they had ever been there and the test would prove nothing.
    QTRY_VERIFY(view->horizontalScrollBar()->isVisible() && view->verticalScrollBar()->isVisible());
    if (wheelTurn != 0) {
        QWheelEvent wheel(QPointF(20, 20), canvas->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, wheelTurn),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(canvas, &wheel);
    } else {
        canvas->setZoomFactor(zoom);
    }
    QCOMPARE(canvas->zoomFactor(), zoom);
    QTRY_VERIFY(!view->horizontalScrollBar()->isVisible() && !view->verticalScrollBar()->isVisible());
    QCOMPARE(canvas->size(), view->viewport()->size());
    // Centred in the whole viewport (up to the truncations of a fractional zoom),
    // with the frame where the picture is.
    const QSize shown = ViewGeometry::zoomedSize(image.size(), zoom);
    const QSize margins = view->viewport()->size() - shown;
    // Twice the offset is compared with the whole margin, which avoids halving an odd number: a
    // margin of 57 gives an offset of 28, and 56 is within 2 of 57.
    QVERIFY(qAbs(2 * canvas->viewOffsets().x() - margins.width()) <= 2);
    QVERIFY(qAbs(2 * canvas->viewOffsets().y() - margins.height()) <= 2);
    QCOMPARE(canvas->widgetSourceRect(),
             ViewGeometry::imageRectToWidget(canvas->sourceRect(), canvas->viewOffsets(), zoom));
}

// The chain from mask to bounds, from bounds to source rectangle and from there to the frame on
// screen, which at zoom 1 is the source rectangle shifted by the offsets.
void TestScribbleArea::sourceRectFollowsTheStroke()
{
    const QPoint offsets = canvas->viewOffsets();
    drag(canvas, offsets + QPoint(105, 50), offsets + QPoint(105, 52));
    const QRect bounds = canvas->maskBounds();
    QCOMPARE(bounds, MaskGeometry::maskBounds(canvas->mask()));
    QCOMPARE(canvas->sourceRect(), MaskGeometry::sourceRectAround(bounds, image.size()));
    QCOMPARE(canvas->widgetSourceRect(), canvas->sourceRect().translated(offsets));

    // Clearing keeps the rectangles; the next stroke derives them afresh, forgetting a move.
    const QRect frame = canvas->widgetSourceRect();
    // Dragging the top edge 20 pixels to the right moves the frame. The next line makes sure it
    // really moved, since otherwise the return to the derived rectangle at the end would show
    // nothing.
    drag(canvas, QPoint(frame.left() + 20, frame.top()), QPoint(frame.left() + 40, frame.top()));
    QVERIFY(canvas->sourceRect() != MaskGeometry::sourceRectAround(bounds, image.size()));
    canvas->clearMask();
    QCOMPARE(canvas->maskBounds(), bounds);
    drag(canvas, offsets + QPoint(105, 50), offsets + QPoint(105, 52));
    QCOMPARE(canvas->sourceRect(), MaskGeometry::sourceRectAround(bounds, image.size()));
}

// Drags the left handle 50 pixels past the right side. During the drag the rectangle stays
// inverted, so the fixed side keeps its value; the release exchanges the two sides and carries the
// result over to the source rectangle and the handles.
void TestScribbleArea::resizeAcrossTheOppositeSide()
{
    const QPoint offsets = canvas->viewOffsets();
    drag(canvas, offsets + QPoint(300, 200), offsets + QPoint(300, 202));
    const QRect frame = canvas->widgetSourceRect();
    const QPoint handle3 = canvas->handles()[3].center();
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, handle3);
    const int beyond = frame.right() + 50;
    moveWithLeftButton(canvas, QPoint(beyond, handle3.y()));
    // The left side is now greater than the right one. Code that reads this rectangle during a
    // drag must not count on a positive width.
    QCOMPARE(canvas->widgetSourceRect().left(), beyond); // inverted while dragging
    QCOMPARE(canvas->widgetSourceRect().right(), frame.right());
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(beyond, handle3.y()));
    QCOMPARE(canvas->widgetSourceRect().left(), frame.right());
    QCOMPARE(canvas->widgetSourceRect().right(), beyond);
    QCOMPARE(canvas->sourceRect().left(), frame.right() - offsets.x());
    QCOMPARE(canvas->sourceRect().right(), beyond - offsets.x());
    // The handles are placed again from the sorted rectangle, so the right one ends at the new
    // right side.
    QCOMPARE(canvas->handles()[4].right(), beyond);
}

void TestScribbleArea::moveAtZoomTwo()
{
    canvas->setZoomFactor(2.0f);
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
    const QRect before = canvas->sourceRect();
    const QRect frame = canvas->widgetSourceRect();
    // Beside the middle of the top side and two pixels inside the line, where a press takes hold
    // of the whole frame and does not resize it.
    const QPoint onTopEdge(frame.center().x() + 20, frame.top() + 2);
    const int painted = paintedPixels(canvas->mask());
    drag(canvas, onTopEdge, onTopEdge + QPoint(3, 0));
    // Three widget pixels at zoom 2 are one and a half image pixels, and the half is dropped: the
    // source rectangle moves by 1.
    QCOMPARE(canvas->sourceRect(), before.translated(1, 0));
    QCOMPARE(paintedPixels(canvas->mask()), painted); // a move paints nothing
}

// Along a side the frame can be grabbed from a few pixels outside; hoverCursors() does so at 4.
// Diagonally beyond a corner, 3 pixels out each way, a press already belongs to the pen and leaves
// a dot.
void TestScribbleArea::pressBeyondACornerPaints()
{
    const QPoint offsets = canvas->viewOffsets();
    drag(canvas, offsets + QPoint(300, 200), offsets + QPoint(300, 202));
    const QRect frame = canvas->widgetSourceRect();
    const QRect sourceBefore = canvas->sourceRect();
    const QPoint beyond = frame.topLeft() - QPoint(3, 3);
    const int before = paintedPixels(canvas->mask());
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, beyond);
    QVERIFY(paintedPixels(canvas->mask()) > before);
    QVERIFY(canvas->sourceRect() != sourceBefore); // derived afresh from the new stroke
}

// The cursor must announce what a press would do at the same place: resize on a handle, move along
// a side, and paint inside the frame, where the arrow is shown even on top of the stroke.
void TestScribbleArea::hoverCursors()
{
    const QPoint offsets = canvas->viewOffsets();
    drag(canvas, offsets + QPoint(300, 200), offsets + QPoint(300, 260));
    const QRect frame = canvas->widgetSourceRect();
    hover(canvas, canvas->handles()[0].center());
    QCOMPARE(canvas->cursor().shape(), Qt::SizeFDiagCursor);
    hover(canvas, canvas->handles()[6].center());
    QCOMPARE(canvas->cursor().shape(), Qt::SizeVerCursor);
    hover(canvas, QPoint(frame.left() + 30, frame.bottom() + 4));
    QCOMPARE(canvas->cursor().shape(), Qt::SizeAllCursor);
    hover(canvas, frame.center() + QPoint(0, 3));
    QCOMPARE(canvas->cursor().shape(), Qt::ArrowCursor);
}

void TestScribbleArea::frameIsDrawn()
{
    const QPoint offsets = canvas->viewOffsets();
    drag(canvas, offsets + QPoint(300, 200), offsets + QPoint(300, 202));
    const QRect frame = canvas->widgetSourceRect();
    const QImage shot = canvas->grab().toImage();
    QCOMPARE(QColor(shot.pixel(canvas->handles()[7].center())), QColor(Qt::black));
    // The frame line: black dashes over white along the top edge.
    bool white = false, black = false;
    // Starts 10 pixels in, past the corner handle, and looks at 30 pixels, enough to meet both a
    // dash and a gap.
    for (int x = frame.left() + 10; x < frame.left() + 40; ++x) {
        white |= QColor(shot.pixel(x, frame.top())) == QColor(Qt::white);
        black |= QColor(shot.pixel(x, frame.top())) == QColor(Qt::black);
    }
    QVERIFY(white && black);
    // The one-pixel black border just outside the centred image.
    QCOMPARE(QColor(shot.pixel(offsets.x() - 1, offsets.y() + 100)), QColor(Qt::black));
    QCOMPARE(QColor(shot.pixel(offsets.x() + 5, offsets.y() + 100)), QColor(40, 120, 200));
}

// The pointer has to be on the picture at each zoom; at 0.25 that is only 160 x 120 widget pixels.
// At 4 the point 406,301 lies inside image pixel 101,75, not on its corner, so an outline drawn
// round the raw pointer would miss the dot's edges, which fall on multiples of 4.
void TestScribbleArea::penOutlineShowsWhereThePenPaints_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<QPoint>("pointer"); // widget offset from the image's corner
    QTest::newRow("0.25") << 0.25f << QPoint(41, 37);
    QTest::newRow("1") << 1.0f << QPoint(203, 151);
    QTest::newRow("4") << 4.0f << QPoint(406, 301);
}

void TestScribbleArea::penOutlineShowsWhereThePenPaints()
{
    QFETCH(float, zoom);
    QFETCH(QPoint, pointer);
    canvas->setPenWidth(24);
    canvas->setZoomFactor(zoom);
    const QPoint offsets = canvas->viewOffsets();
    const QPoint at = offsets + pointer;
    hover(canvas, at);
    // Taken before the click, because a press hides the outline.
    const QRectF outline = canvas->penOutline();
    QVERIFY(!outline.isNull());

    // The circle runs along the edge of the dot a click there paints.
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, at);
    const QRect dot = MaskGeometry::maskBounds(canvas->mask());
    const double z = zoom;
    // right() and bottom() name the last painted pixel, so one is added to reach its outer edge. A
    // dot over columns 90 to 113 at zoom 4 spans 360 to 456 on screen before the offset, which is
    // 96 and not 92.
    const QRectF dotOnScreen(QPointF(dot.left() * z + offsets.x(), dot.top() * z + offsets.y()),
                             QPointF((dot.right() + 1) * z + offsets.x(), (dot.bottom() + 1) * z + offsets.y()));
    QVERIFY2(qAbs(outline.left() - dotOnScreen.left()) < 1e-6 && qAbs(outline.top() - dotOnScreen.top()) < 1e-6
                 && qAbs(outline.width() - dotOnScreen.width()) < 1e-6
                 && qAbs(outline.height() - dotOnScreen.height()) < 1e-6,
             qPrintable(QStringLiteral("outline %1,%2 %3x%4, dot %5,%6 %7x%8")
                            .arg(outline.left()).arg(outline.top()).arg(outline.width()).arg(outline.height())
                            .arg(dotOnScreen.left()).arg(dotOnScreen.top()).arg(dotOnScreen.width())
                            .arg(dotOnScreen.height())));

    // Drawn in black beside white, on any photo; gone when the pointer leaves.
    canvas->clearMask();
    hover(canvas, at);
    const QRect area = outline.toAlignedRect().adjusted(-2, -2, 2, 2);
    QVERIFY(blackPixels(canvas, area) > 0);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(canvas, &leave);
    QVERIFY(canvas->penOutline().isNull());
    QCOMPARE(blackPixels(canvas, area), 0);
}

// Walks the outline through its states at one place: solid, dashed while Ctrl is held, solid
// again, and then hidden in turn beside the picture, during a press, on a handle and on the
// frame's side.
void TestScribbleArea::penOutlineHidesAndDashes()
{
    // A wide pen gives a long circle, so that the difference between dashes and a full line is
    // clear in a count of pixels.
    canvas->setPenWidth(100);
    const QPoint offsets = canvas->viewOffsets();
    const QPoint at = offsets + QPoint(200, 200);
    hover(canvas, at);
    const QRect area = canvas->penOutline().toAlignedRect().adjusted(-2, -2, 2, 2);
    const int solid = blackPixels(canvas, area);
    // The pointer does not move here: the key alone must change the outline, and its place must
    // stay the same.
    QTest::keyPress(canvas, Qt::Key_Control, Qt::ControlModifier);
    QCOMPARE(canvas->penOutline().toAlignedRect().adjusted(-2, -2, 2, 2), area);
    const int dashed = blackPixels(canvas, area);
    // Dashes leave gaps, so fewer black pixels than three quarters of the full circle are asked
    // for, but more than none, which would mean that the outline had vanished.
    QVERIFY2(dashed > 0 && dashed < solid * 3 / 4, qPrintable(QStringLiteral("%1 of %2").arg(dashed).arg(solid)));
    QTest::keyRelease(canvas, Qt::Key_Control, Qt::NoModifier);
    QCOMPARE(blackPixels(canvas, area), solid);

    // None beside the picture, nor while painting, nor where a press grabs the frame.
    hover(canvas, offsets - QPoint(10, 10));
    QVERIFY(canvas->penOutline().isNull());
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(canvas->penOutline().isNull());
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(!canvas->penOutline().isNull());
    // The click above has painted a dot, so there is a frame to point at now.
    hover(canvas, canvas->handles()[4].center());
    QVERIFY(canvas->penOutline().isNull());
    hover(canvas, QPoint(canvas->widgetSourceRect().center().x() + 20, canvas->widgetSourceRect().top()));
    QVERIFY(canvas->penOutline().isNull());
}

void TestScribbleArea::pan_data()
{
    QTest::addColumn<bool>("withSpace");
    QTest::newRow("middle button") << false;
    QTest::newRow("left button with Space") << true;
}

void TestScribbleArea::pan()
{
    QFETCH(bool, withSpace);
    drag(canvas, canvas->viewOffsets() + QPoint(300, 200), canvas->viewOffsets() + QPoint(300, 202));
    canvas->setZoomFactor(2.0f);
    QScrollBar *across = view->horizontalScrollBar();
    QScrollBar *down = view->verticalScrollBar();
    QTRY_VERIFY(across->isVisible() && down->isVisible());
    // Away from both ends of the scroll bars, so the moves below are not cut short by a limit in
    // either direction.
    across->setValue(300);
    down->setValue(250);
    const QImage mask = canvas->mask();
    const QRect source = canvas->sourceRect();

    // Grabbed on the frame's edge: the pan wins, the frame stays.
    const QRect frame = canvas->widgetSourceRect();
    const QPoint grab(frame.center().x(), frame.top());
    const QPoint globalGrab = canvas->mapToGlobal(grab);
    const Qt::MouseButton button = withSpace ? Qt::LeftButton : Qt::MiddleButton;
    if (withSpace) {
        // With Space held the left button pans and does not paint; the open hand says so before
        // anything is pressed.
        QTest::keyPress(canvas, Qt::Key_Space);
        QCOMPARE(canvas->cursor().shape(), Qt::OpenHandCursor);
    }
    sendMouse(canvas, QEvent::MouseButtonPress, grab, globalGrab, button, button);
    QCOMPARE(canvas->cursor().shape(), Qt::ClosedHandCursor);
    // The local position stays the same on purpose, as it does when the picture moves along with
    // the hand. The distance comes from the global position: 300 - 40 = 260 across and 250 - 25 =
    // 225 down.
    sendMouse(canvas, QEvent::MouseMove, grab, globalGrab + QPoint(40, 25), Qt::NoButton, button);
    QCOMPARE(across->value(), 260); // the picture follows the hand
    QCOMPARE(down->value(), 225);
    sendMouse(canvas, QEvent::MouseMove, grab, globalGrab + QPoint(-10, -30), Qt::NoButton, button);
    // Measured from the press, not from the move before: 300 + 10 = 310, and 250 + 30 = 280 down.
    // Adding up the steps from changing local positions would let the picture drift away from the
    // hand.
    QCOMPARE(across->value(), 310);
    QCOMPARE(down->value(), 280);
    sendMouse(canvas, QEvent::MouseButtonRelease, grab, globalGrab + QPoint(-10, -30), button, Qt::NoButton);
    if (withSpace) {
        QCOMPARE(canvas->cursor().shape(), Qt::OpenHandCursor);
        QTest::keyRelease(canvas, Qt::Key_Space);
    }
    QVERIFY(canvas->cursor().shape() != Qt::OpenHandCursor && canvas->cursor().shape() != Qt::ClosedHandCursor);
    QCOMPARE(canvas->mask(), mask);
    QCOMPARE(canvas->sourceRect(), source);
}

// Backslash shows the state before the last change for as long as it is held: the photo alone,
// without mask, frame or painting. With no earlier state the source returns a null image and the
// screen must not change.
void TestScribbleArea::previousImageWhileBackslashIsHeld()
{
    QImage previous(image.size(), QImage::Format_RGB32);
    previous.fill(qRgb(250, 240, 10));
    bool hasPrevious = false;
    // The canvas asks this function when it needs the image, so setting hasPrevious later is
    // enough. It refers to local variables, so the key has to be up again before the test returns.
    canvas->setPreviousImageSource([&] { return hasPrevious ? previous : QImage(); });
    const QPoint offsets = canvas->viewOffsets();
    drag(canvas, offsets + QPoint(300, 200), offsets + QPoint(300, 260));
    const QImage shown = canvas->grab().toImage();
    const QPoint painted = offsets + QPoint(300, 230);
    const QPoint handle = canvas->handles()[7].center();

    // Without an earlier state the key changes nothing.
    QTest::keyPress(canvas, Qt::Key_Backslash);
    QCOMPARE(canvas->grab().toImage(), shown);
    QTest::keyRelease(canvas, Qt::Key_Backslash);

    hasPrevious = true;
    QTest::keyPress(canvas, Qt::Key_Backslash);
    // Holding a key down makes the system send further releases and presses marked as repeats. If
    // such a release counted as letting go, the earlier state would flicker or disappear.
    for (QEvent::Type type : {QEvent::KeyRelease, QEvent::KeyPress}) { // a held key repeats
        QKeyEvent repeat(type, Qt::Key_Backslash, Qt::NoModifier, QStringLiteral("\\"), true);
        QCoreApplication::sendEvent(canvas, &repeat);
    }
    const QImage before = canvas->grab().toImage();
    QCOMPARE(QColor(before.pixel(painted)), QColor(250, 240, 10)); // no mask
    QCOMPARE(QColor(before.pixel(handle)), QColor(250, 240, 10));  // no frame
    // Nothing is painted on the earlier state.
    const QImage mask = canvas->mask();
    drag(canvas, offsets + QPoint(100, 100), offsets + QPoint(150, 100));
    QCOMPARE(canvas->mask(), mask);
    QTest::keyRelease(canvas, Qt::Key_Backslash);
    const QImage after = canvas->grab().toImage();
    // Red again at the same pixel: the mask was hidden, not cleared, while the key was down.
    QCOMPARE(QColor(after.pixel(painted)), QColor(Qt::red));
    QCOMPARE(QColor(after.pixel(handle)), QColor(Qt::black));
}

void TestScribbleArea::photoIsDrawnSmoothBelowOneAndSharpAbove_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<double>("tolerance"); // mean difference from the reference, in levels
    QTest::newRow("0.25") << 0.25f << 3.0;
    QTest::newRow("0.5") << 0.5f << 3.0;
    // Halving and then averaging differs from averaging at once on the finest
    // rings; drawn without averaging the difference is over 20.
    QTest::newRow("0.3, between two levels") << 0.3f << 10.0;
    QTest::newRow("0.9") << 0.9f << 3.0;
    QTest::newRow("2, pixels stay sharp") << 2.0f << 0.5;
}

void TestScribbleArea::photoIsDrawnSmoothBelowOneAndSharpAbove()
{
    QFETCH(float, zoom);
    QFETCH(double, tolerance);
    // Larger than the view and full of fine rings, which bring out a reduction that skips pixels.
    // The new size also makes the canvas replace its mask, as the last line of the test checks.
    image = zonePlate(QSize(1600, 1200));
    canvas->setImage(&image);
    canvas->setZoomFactor(zoom);
    // The comparison is meant for the finished display copies, so it waits until those for the new
    // image are there.
    QTRY_VERIFY(canvas->isDisplayReady());
    const QRect shown = ViewGeometry::shownImage(image.size(), canvas->viewOffsets(), zoom)
                            .intersected(canvas->rect());
    const QImage screen = canvas->grab(shown).toImage();
    // Below 1 the reference is the photo area-averaged to the size it is shown at;
    // above, each photo pixel repeated.
    const QImage reference = image.scaled(ViewGeometry::zoomedSize(image.size(), zoom), Qt::IgnoreAspectRatio,
                                          zoom < 1.0f ? Qt::SmoothTransformation : Qt::FastTransformation)
                                 .copy(QRect(shown.topLeft() - canvas->viewOffsets(), screen.size()));
    const double difference = meanDifference(screen, reference);
    QVERIFY2(difference < tolerance, qPrintable(QString::number(difference)));
    QCOMPARE(canvas->mask().size(), image.size());
}

void TestScribbleArea::photoIsShownInSrgb_data()
{
    QTest::addColumn<int>("space"); // 0: no profile
    QTest::addColumn<float>("zoom");
    QTest::newRow("Adobe RGB") << int(QColorSpace::AdobeRgb) << 1.0f;
    QTest::newRow("Display P3, reduced") << int(QColorSpace::DisplayP3) << 0.5f;
    QTest::newRow("ProPhoto RGB, enlarged") << int(QColorSpace::ProPhotoRgb) << 2.0f;
    QTest::newRow("no profile") << 0 << 1.0f;
}

void TestScribbleArea::photoIsShownInSrgb()
{
    QFETCH(int, space);
    QFETCH(float, zoom);
    // Four flat quadrants of saturated and mid colours.
    const QRgb colours[4] = {qRgb(20, 200, 40), qRgb(230, 30, 60), qRgb(40, 60, 220), qRgb(150, 120, 90)};
    image = QImage(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            image.setPixel(x, y, colours[(y >= 150) * 2 + (x >= 200)]);
    if (space)
        image.setColorSpace(QColorSpace(QColorSpace::NamedColorSpace(space)));
    // A deep copy. A plain assignment would share the pixels and blur what the comparison at the
    // end is meant to show.
    const QImage original = image.copy();
    const QImage expected = space ? image.convertedToColorSpace(QColorSpace(QColorSpace::SRgb)) : image;

    canvas->setImage(&image);
    canvas->setZoomFactor(zoom);
    QTRY_VERIFY(canvas->isDisplayReady());
    const QImage screen = canvas->grab().toImage();
    const QPoint offsets = canvas->viewOffsets();
    // The centres of the quadrants, far from the borders, so that averaging at 0.5 mixes in no
    // neighbouring colour.
    for (const QPoint &at : {QPoint(100, 75), QPoint(300, 75), QPoint(100, 225), QPoint(300, 225)}) {
        const QRgb want = expected.pixel(at);
        const QRgb got = screen.pixel(offsets + QPoint(int(at.x() * zoom), int(at.y() * zoom)));
        // The largest difference in a single channel. Two levels leave room for rounding in the
        // conversion, while leaving the conversion out would be further off on colours this
        // strong.
        const int off = qMax(qMax(qAbs(qRed(want) - qRed(got)), qAbs(qGreen(want) - qGreen(got))),
                             qAbs(qBlue(want) - qBlue(got)));
        QVERIFY2(off <= 2, qPrintable(QStringLiteral("%1: %2 for %3").arg(QString::number(got, 16),
                                                                           QString::number(off),
                                                                           QString::number(want, 16))));
    }
    // The photo itself, which fills and saves read, keeps its values and profile.
    QCOMPARE(image, original);
    QCOMPARE(image.colorSpace(), original.colorSpace());
}

void TestScribbleArea::lassoAddsAndRemoves_data()
{
    QTest::addColumn<float>("zoom");
    QTest::newRow("100 %") << 1.0f;
    QTest::newRow("200 %") << 2.0f;
}

// Shift + drag around a triangle selects what it encloses, outline included, and
// nothing else; Ctrl + Shift + drag around part of it takes that part away. The
// outline shows while it is drawn; the pen paints nothing meanwhile.
void TestScribbleArea::lassoAddsAndRemoves()
{
    QFETCH(float, zoom);
    canvas->setZoomFactor(zoom);
    const QPoint o = canvas->viewOffsets();
    const auto toWidget = [&](int x, int y) { return o + QPoint(int(x * zoom), int(y * zoom)); };
    const QPolygon triangle{QPoint(100, 50), QPoint(180, 50), QPoint(100, 130)};
    QSignalSpy changes(canvas, &ScribbleArea::maskChanged);

    QTest::mousePress(canvas, Qt::LeftButton, Qt::ShiftModifier, toWidget(100, 50));
    moveWithLeftButton(canvas, toWidget(180, 50), Qt::ShiftModifier);
    // The outline is kept in image coordinates, so the expected points are the same at both zooms.
    // The third corner arrives with the release, which closes the shape and empties the outline.
    QCOMPARE(canvas->lassoOutline(), (QPolygon{QPoint(100, 50), QPoint(180, 50)}));
    QCOMPARE(paintedPixels(canvas->mask()), 0);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::ShiftModifier, toWidget(100, 130));
    QVERIFY(canvas->lassoOutline().isEmpty());
    QCOMPARE(changes.count(), 1);
    QVERIFY(canvas->isMaskPainted());

    // Inside: x - 100 + y - 50 <= 80, within a pixel of the outline at the slope.
    const QImage mask = canvas->mask();
    for (int y = 40; y < 140; ++y) {
        for (int x = 90; x < 190; ++x) {
            const int d = (x - 100) + (y - 50);
            // The slanted side is where d is 80. Pixels up to 79 must be painted and those from 82
            // on must not; 80 and 81 are left open because the outline's own width falls there. In
            // column 140 that means row 89 in and row 92 out.
            const bool in = x >= 100 && y >= 50 && d <= 79;
            const bool out = x < 100 || y < 50 || d >= 82;
            const bool isPainted = mask.pixel(x, y) != 0;
            if (in)
                QVERIFY2(isPainted, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            else if (out)
                QVERIFY2(!isPainted, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
    }
    // Both corners are included: the outline's own pixels belong to the selection.
    QCOMPARE(canvas->maskBounds(), QRect(QPoint(100, 50), QPoint(180, 130)));
    QCOMPARE(canvas->sourceRect(), MaskGeometry::sourceRectAround(canvas->maskBounds(), image.size()));

    // Ctrl + Shift round the top-left corner square takes it out.
    const Qt::KeyboardModifiers removing = Qt::ShiftModifier | Qt::ControlModifier;
    QTest::mousePress(canvas, Qt::LeftButton, removing, toWidget(90, 40));
    moveWithLeftButton(canvas, toWidget(120, 40), removing);
    moveWithLeftButton(canvas, toWidget(120, 70), removing);
    // The release gives the fourth corner of a square from 90,40 to 120,70, which starts outside
    // the triangle and cuts off its right-angled corner.
    QTest::mouseRelease(canvas, Qt::LeftButton, removing, toWidget(90, 70));
    const QImage after = canvas->mask();
    for (int y = 50; y <= 70; ++y)
        for (int x = 100; x <= 120; ++x)
            QVERIFY(after.pixel(x, y) == 0);
    QVERIFY(after.pixel(130, 60) != 0);
    // Unchanged although a corner is gone: the top side still has pixels up to 180 and the left
    // side down to 130, and these alone fix the bounds.
    QCOMPARE(canvas->maskBounds(), QRect(QPoint(100, 50), QPoint(180, 130)));

    // Taking everything away leaves an empty mask, as the eraser does.
    QTest::mousePress(canvas, Qt::LeftButton, removing, toWidget(80, 30));
    moveWithLeftButton(canvas, toWidget(200, 30), removing);
    moveWithLeftButton(canvas, toWidget(200, 150), removing);
    QTest::mouseRelease(canvas, Qt::LeftButton, removing, toWidget(80, 150));
    QVERIFY(!canvas->isMaskPainted());
    // One signal for the triangle and one for the removal of the last of it. Taking away the
    // corner in between announced nothing, as with a partial erase.
    QCOMPARE(changes.count(), 2);
    QCOMPARE(changes.last().at(0).toBool(), false);
}

// In exclusion mode strokes and the lasso paint and erase the exclusion, shown in
// green, and leave the selection and its source rectangle alone; the exclusion
// stays when the image is shown again (after a fill, undo or redo) and goes only
// when cleared.
void TestScribbleArea::exclusionIsPaintedApart()
{
    const QPoint o = canvas->viewOffsets();
    drag(canvas, o + QPoint(300, 200), o + QPoint(340, 200));
    // A snapshot to compare with after each step in exclusion mode; neither a stroke nor the lasso
    // nor the eraser may change it.
    const QImage selection = canvas->selection();
    const QRect source = canvas->sourceRect();
    QSignalSpy excluded(canvas, &ScribbleArea::exclusionChanged);
    // Null, not an empty map of the image's size, as long as nothing is excluded. Callers have to
    // check for that before they read pixels.
    QVERIFY(canvas->exclusion().isNull());

    canvas->setExclusionMode(true);
    drag(canvas, o + QPoint(100, 100), o + QPoint(160, 100));
    QCOMPARE(excluded.count(), 1);
    QVERIFY(canvas->isExclusionPainted());
    QCOMPARE(canvas->selection(), selection);
    QCOMPARE(canvas->sourceRect(), source);
    QImage exclusion = canvas->exclusion();
    QCOMPARE(exclusion.size(), image.size());
    QCOMPARE(valueAt(exclusion, 130, 100), 255);
    QCOMPARE(valueAt(exclusion, 130, 120), 0);
    // This pixel lies on the selection's stroke; a value here would mean that the two maps had
    // been mixed.
    QCOMPARE(valueAt(exclusion, 320, 200), 0);
    // Shown translucent green over the photo, apart from the selection's red.
    const QColor shown = canvas->grab(QRect(o + QPoint(130, 100), QSize(1, 1))).toImage().pixelColor(0, 0);
    // The green is laid over the photo and lets it through, so the exact colour is not asked for:
    // only more green than the photo has, and too little red for the selection's colour.
    QVERIFY2(shown.green() > image.pixelColor(130, 100).green() && shown.red() < 100, qPrintable(shown.name()));

    // The lasso adds to the exclusion; Ctrl + drag erases it, not the selection.
    QTest::mousePress(canvas, Qt::LeftButton, Qt::ShiftModifier, o + QPoint(400, 300));
    moveWithLeftButton(canvas, o + QPoint(440, 300), Qt::ShiftModifier);
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::ShiftModifier, o + QPoint(400, 340));
    // The triangle's slanted side is where the distances from 400,300 add up to 40; 410,305 gives
    // 15 and is well inside.
    QCOMPARE(valueAt(canvas->exclusion(), 410, 305), 255);
    QCOMPARE(canvas->selection(), selection);
    drag(canvas, o + QPoint(90, 100), o + QPoint(170, 100), Qt::ControlModifier);
    QCOMPARE(valueAt(canvas->exclusion(), 130, 100), 0);
    QCOMPARE(canvas->selection(), selection);

    canvas->setExclusionMode(false);
    // Showing the image again empties the selection's mask but keeps the exclusion, which the next
    // two lines check together.
    canvas->setImage(&image);
    QVERIFY(!canvas->isMaskPainted());
    QCOMPARE(valueAt(canvas->exclusion(), 410, 305), 255);
    canvas->clearExclusion();
    QVERIFY(canvas->exclusion().isNull());
    QCOMPARE(excluded.last().at(0).toBool(), false);
    // With the mode off, the same stroke that went into the exclusion before goes into the
    // selection.
    drag(canvas, o + QPoint(100, 100), o + QPoint(160, 100));
    QVERIFY(canvas->exclusion().isNull());
    QCOMPARE(valueAt(canvas->selection(), 130, 100), 255);
}

void TestScribbleArea::previousStateIsShownInSrgb_data()
{
    QTest::addColumn<int>("space"); // 0: no profile
    QTest::addColumn<float>("zoom");
    QTest::newRow("Adobe RGB") << int(QColorSpace::AdobeRgb) << 1.0f;
    QTest::newRow("ProPhoto RGB, reduced") << int(QColorSpace::ProPhotoRgb) << 0.5f;
    QTest::newRow("no profile") << 0 << 1.0f;
}

void TestScribbleArea::previousStateIsShownInSrgb()
{
    QFETCH(int, space);
    QFETCH(float, zoom);
    // Deliberately another pixel format than the photo, with 16 bits for each channel: an earlier
    // state must be converted for the screen whatever its depth. Its colour is unlike the photo's,
    // so the two cannot be confused.
    QImage previous(image.size(), QImage::Format_RGBX64);
    previous.fill(QColor(30, 200, 60));
    if (space) {
        image.setColorSpace(QColorSpace(QColorSpace::NamedColorSpace(space)));
        previous.setColorSpace(image.colorSpace());
    }
    // init() showed the image before it had a profile, so it is shown again after the profile has
    // been attached.
    canvas->setImage(&image);
    canvas->setZoomFactor(zoom);
    QTRY_VERIFY(canvas->isDisplayReady());
    canvas->setPreviousImageSource([&] { return previous; });
    // The colour is flat, so one pixel can stand for the whole picture, and it need not be the one
    // that is read from the screen.
    const QRgb want = (space ? previous.convertedToColorSpace(QColorSpace(QColorSpace::SRgb)) : previous).pixel(5, 5);
    QTest::keyPress(canvas, Qt::Key_Backslash);
    const QRgb got = canvas->grab().toImage().pixel(canvas->viewOffsets() + QPoint(100, 100));
    QTest::keyRelease(canvas, Qt::Key_Backslash);
    const int off = qMax(qMax(qAbs(qRed(want) - qRed(got)), qAbs(qGreen(want) - qGreen(got))),
                         qAbs(qBlue(want) - qBlue(got)));
    QVERIFY2(off <= 2, qPrintable(QString::number(got, 16) + QLatin1Char(' ') + QString::number(want, 16)));
    QCOMPARE(previous.colorSpace(), image.colorSpace()); // the state itself is left as it was
}

// imageAboutToChange() comes before a possible write and setImage() after it. The canvas then
// finds out whether the pixels really changed: if not, the copies stay ready with no wait; if so,
// they are remade, even for a single pixel.
void TestScribbleArea::unchangedImageKeepsItsCopies()
{
    const QPoint offsets = canvas->viewOffsets();
    drag(canvas, offsets + QPoint(10, 10), offsets + QPoint(30, 10));
    QSignalSpy spy(canvas, &ScribbleArea::maskChanged);
    // A fill that changed nothing: the mask goes, the copies stay.
    canvas->imageAboutToChange();
    canvas->setImage(&image);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(paintedPixels(canvas->mask()), 0);
    QVERIFY(canvas->isDisplayReady());
    // Changed in place: remade.
    canvas->imageAboutToChange();
    image.setPixel(5, 5, qRgb(1, 2, 3));
    canvas->setImage(&image);
    // Checked without running the event loop in between, so the new copies cannot have arrived
    // yet.
    QVERIFY(!canvas->isDisplayReady());
    QTRY_VERIFY(canvas->isDisplayReady());
    // A job stopped for a change that did not come is started again.
    canvas->setZoomFactor(0.5f);
    canvas->imageAboutToChange();
    canvas->setImage(&image);
    QTRY_VERIFY(canvas->isDisplayReady());
}

void TestScribbleArea::changedAreaIsShownConvertedAtOnce_data()
{
    QTest::addColumn<int>("space"); // 0: no profile
    QTest::addColumn<float>("zoom");
    QTest::newRow("Adobe RGB, reduced") << int(QColorSpace::AdobeRgb) << 0.5f;
    QTest::newRow("Display P3") << int(QColorSpace::DisplayP3) << 1.0f;
    QTest::newRow("no profile, reduced") << 0 << 0.5f;
}

// Writes a new colour into the masked area and looks at the screen before the copies are remade.
// The new area must be shown at once, converted like the rest, and the surroundings must keep
// their colour.
void TestScribbleArea::changedAreaIsShownConvertedAtOnce()
{
    QFETCH(int, space);
    QFETCH(float, zoom);
    const QColor before(40, 120, 200);
    const QColor filled(230, 40, 30);
    if (space)
        image.setColorSpace(QColorSpace(QColorSpace::NamedColorSpace(space)));
    canvas->setImage(&image);
    canvas->setZoomFactor(zoom);
    QTRY_VERIFY(canvas->isDisplayReady());
    const QPoint offsets = canvas->viewOffsets();
    const auto shown = [&](const QPoint &at) { return offsets + QPoint(int(at.x() * zoom), int(at.y() * zoom)); };
    drag(canvas, shown(QPoint(200, 200)), shown(QPoint(300, 200)));
    const QRect bounds = canvas->maskBounds();
    QVERIFY(bounds.contains(QPoint(250, 200)));

    // A fill writes under the mask, in place; the window then shows the image again.
    canvas->imageAboutToChange();
    // constBits() does not detach the image, so this is the address of the pixels as they are.
    // setPixel() would move them to new memory if another QImage still shared them; the same
    // address afterwards shows that after imageAboutToChange() nothing held on to them.
    const uchar *pixels = image.constBits();
    // bottom() and right() belong to the rectangle, hence the <= in both loops.
    for (int y = bounds.top(); y <= bounds.bottom(); ++y)
        for (int x = bounds.left(); x <= bounds.right(); ++x)
            image.setPixel(x, y, filled.rgb());
    QVERIFY(image.constBits() == pixels);
    canvas->setImage(&image);
    QVERIFY(!canvas->isDisplayReady());
    // Drawn while the copies are still being made; waiting first would test the ordinary drawing
    // instead. setImage() has emptied the mask, so no red lies over the filled area.
    const QImage screen = canvas->grab().toImage();
    // Two pixels stand for the filled and the untouched colour, and go through the same conversion
    // as the photo, so no converted values have to be written down.
    QImage expected(2, 1, QImage::Format_RGB32);
    expected.setPixel(0, 0, filled.rgb());
    expected.setPixel(1, 0, before.rgb());
    if (space) {
        expected.setColorSpace(image.colorSpace());
        expected.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    }
    const QPoint inside = shown(QPoint(250, 200));
    // Outside the stroke's bounds, and so untouched by the fill, but still on the photo.
    const QPoint outside = shown(QPoint(450, 350));
    for (const auto &[at, want] : {std::pair{inside, expected.pixel(0, 0)}, std::pair{outside, expected.pixel(1, 0)}}) {
        const QRgb got = screen.pixel(at);
        const int off = qMax(qMax(qAbs(qRed(want) - qRed(got)), qAbs(qGreen(want) - qGreen(got))),
                             qAbs(qBlue(want) - qBlue(got)));
        QVERIFY2(off <= 2, qPrintable(QString::number(got, 16) + QLatin1Char(' ') + QString::number(want, 16)));
    }
    QTRY_VERIFY(canvas->isDisplayReady());
}

// Supplies main() with an application object, which widgets need, and runs the slots declared
// above. The generated file is included below because a class with Q_OBJECT is defined in a source
// file and not in a header.
QTEST_MAIN(TestScribbleArea)
#include "tst_scribblearea.moc"
