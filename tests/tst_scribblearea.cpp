// The canvas driven by real events: strokes and their mapping, the mask's
// announcements, zoom and sizing, and moving and resizing the source rectangle.

#include "enginetestsupport.h"
#include "scribblearea.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

namespace {

void moveWithLeftButton(QWidget *w, const QPoint &to)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
}

void hover(QWidget *w, const QPoint &to)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
}

void drag(QWidget *w, const QPoint &from, const QPoint &to)
{
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
    moveWithLeftButton(w, to);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, to);
}

// Records the rectangles the canvas is asked to repaint.
class PaintRecorder : public QObject
{
public:
    QList<QRect> rects;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            rects << static_cast<QPaintEvent *>(event)->rect();
        return false;
    }
};

} // namespace

class TestScribbleArea : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void setImageReusesOrReplacesTheMask();
    void withoutAnImage();
    void strokeLandsUnderTheCursor_data();
    void strokeLandsUnderTheCursor();
    void pressAloneAndDot();
    void otherButtonsDoNotPaint();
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

private:
    QScrollArea *view = nullptr;
    ScribbleArea *canvas = nullptr;
    QImage image;
};

void TestScribbleArea::init()
{
    view = new QScrollArea;
    canvas = new ScribbleArea;
    canvas->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    view->setWidget(canvas);
    view->resize(700, 520);
    image = QImage(640, 480, QImage::Format_RGB32);
    image.fill(qRgb(40, 120, 200));
    canvas->setPenWidth(5);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    canvas->setImage(&image);
    canvas->setZoomFactor(1.0f);
}

void TestScribbleArea::cleanup()
{
    delete view;
}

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
    canvas->setImage(&image);
}

void TestScribbleArea::withoutAnImage()
{
    drag(canvas, canvas->viewOffsets() + QPoint(10, 10), canvas->viewOffsets() + QPoint(30, 10));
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
    if (zoom < 1.0f)
        QVERIFY(offsets.x() > 0 && offsets.y() > 0);
    const QPoint widgetPoint = offsets + QPoint(int(imagePoint.x() * zoom), int(imagePoint.y() * zoom));
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, widgetPoint);
    const QImage mask = canvas->mask();
    QCOMPARE(mask.pixel(imagePoint), 0xffff0000u);
    QVERIFY(QRect(imagePoint - QPoint(3, 3), imagePoint + QPoint(3, 3)).contains(MaskGeometry::maskBounds(mask)));
}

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

void TestScribbleArea::strokeRepaintsOnlyItsSegment_data()
{
    QTest::addColumn<QPoint>("step");
    QTest::newRow("right and down") << QPoint(30, 10);
    QTest::newRow("left and up") << QPoint(-30, -10);
}

void TestScribbleArea::strokeRepaintsOnlyItsSegment()
{
    QFETCH(QPoint, step);
    canvas->setPenWidth(25);
    QCoreApplication::processEvents();
    PaintRecorder recorder;
    canvas->installEventFilter(&recorder);
    const QPoint start = canvas->viewOffsets() + QPoint(100, 100);
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, start);
    recorder.rects.clear();
    moveWithLeftButton(canvas, start + step);
    QTRY_VERIFY(!recorder.rects.isEmpty());
    // Half the pen plus 2, at zoom 1: 14 pixels around the segment's box, whichever
    // way the segment runs.
    const QRect box(QPoint(qMin(0, step.x()), qMin(0, step.y())), QPoint(qMax(0, step.x()), qMax(0, step.y())));
    const QRect expected = box.translated(start).adjusted(-14, -14, 14, 14);
    QRegion repainted;
    for (const QRect &r : recorder.rects)
        repainted += r;
    QCOMPARE(repainted, QRegion(expected));
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, start + step);
    canvas->removeEventFilter(&recorder);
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
    QWheelEvent wheel(QPointF(20, 20), canvas->mapToGlobal(QPointF(20, 20)), QPoint(), turn,
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(canvas, &wheel);
    QCOMPARE(canvas->zoomFactor(), expected);
    QVERIFY(wheel.isAccepted());
    QCOMPARE(view->verticalScrollBar()->value(), scroll);
}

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
    QTest::newRow("back to 1") << 0 << 1.0f;
    QTest::newRow("wheel down to 0.8") << -1200 << 0.8f;
}

void TestScribbleArea::fillsTheViewportWhenScrollBarsGo()
{
    QFETCH(int, wheelTurn);
    QFETCH(float, zoom);
    drag(canvas, canvas->viewOffsets() + QPoint(300, 200), canvas->viewOffsets() + QPoint(310, 210));
    canvas->setZoomFactor(2.0f);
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
    QVERIFY(qAbs(2 * canvas->viewOffsets().x() - margins.width()) <= 2);
    QVERIFY(qAbs(2 * canvas->viewOffsets().y() - margins.height()) <= 2);
    QCOMPARE(canvas->widgetSourceRect(),
             ViewGeometry::imageRectToWidget(canvas->sourceRect(), canvas->viewOffsets(), zoom));
}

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
    drag(canvas, QPoint(frame.left() + 20, frame.top()), QPoint(frame.left() + 40, frame.top()));
    QVERIFY(canvas->sourceRect() != MaskGeometry::sourceRectAround(bounds, image.size()));
    canvas->clearMask();
    QCOMPARE(canvas->maskBounds(), bounds);
    drag(canvas, offsets + QPoint(105, 50), offsets + QPoint(105, 52));
    QCOMPARE(canvas->sourceRect(), MaskGeometry::sourceRectAround(bounds, image.size()));
}

void TestScribbleArea::resizeAcrossTheOppositeSide()
{
    const QPoint offsets = canvas->viewOffsets();
    drag(canvas, offsets + QPoint(300, 200), offsets + QPoint(300, 202));
    const QRect frame = canvas->widgetSourceRect();
    const QPoint handle3 = canvas->handles()[3].center();
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, handle3);
    const int beyond = frame.right() + 50;
    moveWithLeftButton(canvas, QPoint(beyond, handle3.y()));
    QCOMPARE(canvas->widgetSourceRect().left(), beyond); // inverted while dragging
    QCOMPARE(canvas->widgetSourceRect().right(), frame.right());
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(beyond, handle3.y()));
    QCOMPARE(canvas->widgetSourceRect().left(), frame.right());
    QCOMPARE(canvas->widgetSourceRect().right(), beyond);
    QCOMPARE(canvas->sourceRect().left(), frame.right() - offsets.x());
    QCOMPARE(canvas->sourceRect().right(), beyond - offsets.x());
    QCOMPARE(canvas->handles()[4].right(), beyond);
}

void TestScribbleArea::moveAtZoomTwo()
{
    canvas->setZoomFactor(2.0f);
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
    const QRect before = canvas->sourceRect();
    const QRect frame = canvas->widgetSourceRect();
    const QPoint onTopEdge(frame.center().x() + 20, frame.top() + 2);
    const int painted = paintedPixels(canvas->mask());
    drag(canvas, onTopEdge, onTopEdge + QPoint(3, 0));
    QCOMPARE(canvas->sourceRect(), before.translated(1, 0));
    QCOMPARE(paintedPixels(canvas->mask()), painted); // a move paints nothing
}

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
    for (int x = frame.left() + 10; x < frame.left() + 40; ++x) {
        white |= QColor(shot.pixel(x, frame.top())) == QColor(Qt::white);
        black |= QColor(shot.pixel(x, frame.top())) == QColor(Qt::black);
    }
    QVERIFY(white && black);
    // The one-pixel black border just outside the centred image.
    QCOMPARE(QColor(shot.pixel(offsets.x() - 1, offsets.y() + 100)), QColor(Qt::black));
    QCOMPARE(QColor(shot.pixel(offsets.x() + 5, offsets.y() + 100)), QColor(40, 120, 200));
}

QTEST_MAIN(TestScribbleArea)
#include "tst_scribblearea.moc"
