// Pure canvas geometry: view offsets, the fit zoom, pyramid levels, stroke mapping, rectangle mapping both ways,
// handles, frame bands, and the mask's derived rectangles.

#include "maskgeometry.h"
#include "viewgeometry.h"

#include <QtTest>

using namespace ViewGeometry;

// Checks the canvas arithmetic with fixed numbers and paints no window. Qt Test runs each slot
// named with a _data suffix before the slot it is named after, then calls that slot once per row.
// QFETCH finds the values by column name, so names and types must agree between the two. Slots
// without a table run once. There are no fields, so no test depends on another having run first.
class TestViewGeometry : public QObject
{
    Q_OBJECT

private slots:
    void offsets_data();
    void offsets();
    void fitZoom_data();
    void fitZoom();
    void pyramidLevel_data();
    void pyramidLevel();
    void strokePoints_data();
    void strokePoints();
    void sourceRectToWidget_data();
    void sourceRectToWidget();
    void sourceRectFromWidget_data();
    void sourceRectFromWidget();
    void handles();
    void hitTest_data();
    void hitTest();
    void dragAcrossTheOppositeSide();
    void maskRectangles_data();
    void maskRectangles();
    void emptyMask();
};

void TestViewGeometry::offsets_data()
{
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<QSize>("image");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("centred") << QSize(800, 600) << QSize(640, 480) << 1.0f << QPoint(80, 60);
    // Half of the 161-pixel margin is 80.5, and the fraction is dropped to give 80.
    QTest::newRow("odd margin truncates") << QSize(801, 601) << QSize(640, 480) << 1.0f << QPoint(80, 60);
    QTest::newRow("zoomed out") << QSize(800, 600) << QSize(640, 480) << 0.5f << QPoint(240, 180);
    // Shown at 1280x960, the image leaves negative margins, which become 0 instead of a negative
    // offset.
    QTest::newRow("larger than the canvas") << QSize(800, 600) << QSize(640, 480) << 2.0f << QPoint(0, 0);
    // Each axis is handled on its own: x centres at (1000 - 640) / 2 = 180, while y, short by 180
    // pixels, stays at 0.
    QTest::newRow("one axis only") << QSize(1000, 300) << QSize(640, 480) << 1.0f << QPoint(180, 0);
}

void TestViewGeometry::offsets()
{
    QFETCH(QSize, canvas);
    QFETCH(QSize, image);
    QFETCH(float, zoom);
    QFETCH(QPoint, expected);
    QCOMPARE(viewOffsets(canvas, image, zoom), expected);
}

void TestViewGeometry::fitZoom_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("viewport");
    QTest::addColumn<double>("expected");
    QTest::newRow("small image is not enlarged") << QSize(640, 480) << QSize(1598, 900) << 1.0;
    QTest::newRow("exactly the viewport") << QSize(1598, 900) << QSize(1598, 900) << 1.0;
    // The two ratios are close: 1598 / 6000 is about 0.2663 and 900 / 3400 about 0.2647. The
    // smaller one is expected, since the larger would make the image overflow the other axis.
    QTest::newRow("width decides") << QSize(6000, 3400) << QSize(1598, 900) << 900.0 / 3400;
    QTest::newRow("height decides") << QSize(3400, 6000) << QSize(1598, 900) << 900.0 / 6000;
    QTest::newRow("below the zoom commands' limit") << QSize(12000, 8400) << QSize(1598, 900) << 900.0 / 8400;
    QTest::newRow("a pixel too wide") << QSize(1599, 900) << QSize(1598, 900) << 1598.0 / 1599;
    QTest::newRow("odd sizes") << QSize(7777, 3333) << QSize(1001, 777) << 1001.0 / 7777;
    // With no area to fit into, the zoom falls back to 1 instead of 0.
    QTest::newRow("empty viewport") << QSize(640, 480) << QSize(0, 0) << 1.0;
}

void TestViewGeometry::fitZoom()
{
    QFETCH(QSize, image);
    QFETCH(QSize, viewport);
    QFETCH(double, expected);
    // The namespace is spelled out because the slot of the same name hides the function inside
    // this class.
    const float zoom = ViewGeometry::fitZoom(image, viewport);
    // The function's result is held as a float but the expected ratio is a double, so an exact
    // comparison would fail on fractions such as 900 / 3400.
    QVERIFY2(qAbs(zoom - expected) < 1e-6, qPrintable(QString::number(zoom, 'g', 9)));
    if (viewport.isEmpty())
        return;
    // The whole image fits as the canvas will size it, and it touches a side.
    const QSize shown = zoomedSize(image, zoom);
    QVERIFY2(shown.width() <= viewport.width() && shown.height() <= viewport.height(),
             qPrintable(QStringLiteral("%1x%2").arg(shown.width()).arg(shown.height())));
    // One pixel of slack allows for rounding to whole pixels. At zoom 1 the check is skipped,
    // because a small image may touch neither side.
    if (expected < 1.0)
        QVERIFY(shown.width() >= viewport.width() - 1 || shown.height() >= viewport.height() - 1);
}

void TestViewGeometry::pyramidLevel_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<int>("levels");
    QTest::addColumn<int>("expected");
    QTest::newRow("enlarged") << 2.0f << 6 << 0;
    QTest::newRow("1") << 1.0f << 6 << 0;
    QTest::newRow("just below 1") << 0.88f << 6 << 0;
    // The expected level counts the whole halvings in the zoom, so exactly 0.5 already gives 1,
    // while 0.88 stays at 0.
    QTest::newRow("one half") << 0.5f << 6 << 1;
    QTest::newRow("just below a half") << 0.49f << 6 << 1;
    QTest::newRow("one quarter") << 0.25f << 6 << 2;
    // 0.107 lies between 1/8 and 1/16, which makes three whole halvings.
    QTest::newRow("fit of a large photo") << 0.107f << 6 << 3;
    // A zoom of 0.01 would call for level 6, but with 3 levels the last index is 2.
    QTest::newRow("fewer levels than wanted") << 0.01f << 3 << 2;
    // The result is 0 here too, not -1, so a caller must check for an empty pyramid before using
    // it as an index.
    QTest::newRow("no levels") << 0.25f << 0 << 0;
}

void TestViewGeometry::pyramidLevel()
{
    QFETCH(float, zoom);
    QFETCH(int, levels);
    QFETCH(int, expected);
    QCOMPARE(ViewGeometry::pyramidLevel(zoom, levels), expected);
}

void TestViewGeometry::strokePoints_data()
{
    QTest::addColumn<QPoint>("widget");
    QTest::addColumn<QPoint>("offsets");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<QPoint>("expected");
    // (180 - 80) / 2 = 50. Dividing first would give 90 - 80 = 10.
    QTest::newRow("offset subtracted before dividing") << QPoint(180, 100) << QPoint(80, 60) << 2.0f << QPoint(50, 20);
    QTest::newRow("halves round up") << QPoint(3, 5) << QPoint(0, 0) << 2.0f << QPoint(2, 3);
    QTest::newRow("zoom 0.3") << QPoint(10, 10) << QPoint(0, 0) << 0.3f << QPoint(33, 33);
    // Points outside the image keep their negative coordinates; nothing is clamped.
    QTest::newRow("left of the image") << QPoint(5, 5) << QPoint(20, 20) << 1.0f << QPoint(-15, -15);
    // Halves go towards positive infinity, not away from zero: -2 / 4 = -0.5 gives 0 and -6 / 4 =
    // -1.5 gives -1.
    QTest::newRow("negative halves round up too") << QPoint(-2, -6) << QPoint(0, 0) << 4.0f << QPoint(0, -1);
    QTest::newRow("below a negative half") << QPoint(-3, -7) << QPoint(0, 0) << 4.0f << QPoint(-1, -2);
}

void TestViewGeometry::strokePoints()
{
    QFETCH(QPoint, widget);
    QFETCH(QPoint, offsets);
    QFETCH(float, zoom);
    QFETCH(QPoint, expected);
    QCOMPARE(widgetToImage(widget, offsets, zoom), expected);
}

void TestViewGeometry::sourceRectToWidget_data()
{
    QTest::addColumn<QRect>("image");
    QTest::addColumn<QPoint>("offsets");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("identity") << QRect(50, 35, 110, 31) << QPoint() << 1.0f << QRect(50, 35, 110, 31);
    QTest::newRow("offsets") << QRect(50, 35, 110, 31) << QPoint(80, 60) << 1.0f << QRect(130, 95, 110, 31);
    QTest::newRow("zoom 2") << QRect(10, 10, 5, 5) << QPoint(1, 2) << 2.0f << QRect(21, 22, 10, 10);
    // Position and size are scaled and truncated separately: 1.5 becomes 1 and 2.5 becomes 2.
    // Scaling the far edge instead, from 8 to 4, would make the width 3.
    QTest::newRow("zoom 0.5 truncates") << QRect(3, 3, 5, 5) << QPoint() << 0.5f << QRect(1, 1, 2, 2);
}

void TestViewGeometry::sourceRectToWidget()
{
    QFETCH(QRect, image);
    QFETCH(QPoint, offsets);
    QFETCH(float, zoom);
    QFETCH(QRect, expected);
    QCOMPARE(imageRectToWidget(image, offsets, zoom), expected);
}

void TestViewGeometry::sourceRectFromWidget_data()
{
    QTest::addColumn<QRect>("widget");
    QTest::addColumn<QPoint>("offsets");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("identity") << QRect(50, 35, 110, 31) << QPoint() << 1.0f << QRect(50, 35, 110, 31);
    // A move by 3 widget pixels at zoom 2 moves the source by 1 image pixel.
    QTest::newRow("zoom 2, moved by 3") << QRect(23, 20, 10, 10) << QPoint() << 2.0f << QRect(11, 10, 5, 5);
    // -1.5 becomes -1, where rounding down would give -2.
    QTest::newRow("left of the image truncates toward 0") << QRect(-3, -3, 10, 10) << QPoint() << 2.0f
                                                          << QRect(-1, -1, 5, 5);
}

void TestViewGeometry::sourceRectFromWidget()
{
    QFETCH(QRect, widget);
    QFETCH(QPoint, offsets);
    QFETCH(float, zoom);
    QFETCH(QRect, expected);
    QCOMPARE(widgetRectToImage(widget, offsets, zoom), expected);
}

void TestViewGeometry::handles()
{
    // The arguments are the frame's inclusive edges and the handle size. Handles lie inside the
    // frame, so the right column starts at 199 - 8 + 1 = 192. Indices run row by row, skipping the
    // centre: 0 to 2 on top, 3 and 4 at the sides, 5 to 7 below.
    const Handles h = handleRects(100, 50, 199, 109, 8);
    const QList<QPoint> corners = {{100, 50}, {150, 50},  {192, 50},  {100, 80},
                                   {192, 80}, {100, 102}, {150, 102}, {192, 102}};
    for (int i = 0; i < HandleCount; ++i) {
        QCOMPARE(h[i].topLeft(), corners[i]);
        QCOMPARE(h[i].size(), QSize(8, 8));
    }
    QCOMPARE(handleCursor(0), Qt::SizeFDiagCursor);
    QCOMPARE(handleCursor(4), Qt::SizeHorCursor);
    QCOMPARE(handleCursor(6), Qt::SizeVerCursor);
    QCOMPARE(handleCursor(5), Qt::SizeBDiagCursor);
}

void TestViewGeometry::hitTest_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("handle");
    QTest::addColumn<bool>("edge");
    // The frame (100, 50)-(199, 109).
    QTest::newRow("corner handle wins over the band") << QPoint(101, 51) << 0 << true;
    QTest::newRow("side handle") << QPoint(196, 85) << 4 << true;
    QTest::newRow("top band") << QPoint(130, 45) << -1 << true;
    // The band reaches 5 pixels outwards, so 109 + 5 = 114 is the last row that counts.
    QTest::newRow("inside the band below the bottom") << QPoint(130, 114) << -1 << true;
    QTest::newRow("just beyond the band") << QPoint(130, 115) << -1 << false;
    // Although only 3 pixels off on both axes, this point misses: the bands do not cover the area
    // diagonally outside a corner.
    QTest::newRow("beyond a corner") << QPoint(97, 47) << -1 << false;
    QTest::newRow("inside the frame") << QPoint(150, 75) << -1 << false;
}

void TestViewGeometry::hitTest()
{
    QFETCH(QPoint, point);
    QFETCH(int, handle);
    QFETCH(bool, edge);
    const QRect frame(QPoint(100, 50), QPoint(199, 109));
    QCOMPARE(handleAt(handleRects(100, 50, 199, 109, 8), point), handle);
    QCOMPARE(onFrameEdge(frame, point), edge);
}

void TestViewGeometry::dragAcrossTheOppositeSide()
{
    const QRect frame(QPoint(100, 50), QPoint(200, 109));
    // Handle 3 is the left side, so only the left edge follows the mouse and y = 70 is ignored.
    // The edge may pass the right one, leaving the rectangle inverted until it is normalized.
    const QRect dragged = dragHandle(frame, 3, QPoint(250, 70));
    QCOMPARE(dragged.left(), 250);
    QCOMPARE(dragged.right(), 200);
    const QRect released = normalizedFrame(dragged);
    QCOMPARE(released.left(), 200);
    QCOMPARE(released.right(), 250);
    QCOMPARE(released.top(), 50);
    QCOMPARE(normalizedFrame(frame), frame);
}

void TestViewGeometry::maskRectangles_data()
{
    QTest::addColumn<QRect>("painted");
    QTest::addColumn<QRect>("source");
    // Takes inclusive corners, unlike the QRect constructor with four numbers, which expects a
    // width and height.
    const auto r = [](int l, int t, int rr, int b) { return QRect(QPoint(l, t), QPoint(rr, b)); };
    QTest::newRow("grow is at least 50") << r(100, 40, 109, 60) << r(50, 35, 159, 65);
    // The sideways growth is half the width, with a minimum of 50: 220 - 200 = 20, and 619 + 200 =
    // 819 is cut to 640. Vertically it is 5 here.
    QTest::newRow("400 wide grows by 200") << r(220, 100, 619, 120) << r(20, 95, 640, 125);
    QTest::newRow("touching the right edge") << r(600, 200, 639, 210) << r(550, 195, 640, 215);
    QTest::newRow("top rows and a left column") << r(30, 0, 30, 3) << r(0, 0, 80, 8);
    // 479 + 5 = 484 is cut to the image height, 480, not to the last row, 479.
    QTest::newRow("bottom edge") << r(300, 470, 310, 479) << r(250, 465, 360, 480);
}

void TestViewGeometry::maskRectangles()
{
    QFETCH(QRect, painted);
    QFETCH(QRect, source);
    QImage mask(640, 480, QImage::Format_ARGB32);
    // A new QImage holds uninitialized pixels, and leftovers could widen the bounds found below.
    mask.fill(0);
    for (int y = painted.top(); y <= painted.bottom(); ++y)
        for (int x = painted.left(); x <= painted.right(); ++x)
            mask.setPixel(x, y, 0xffff0000u);
    const QRect bounds = MaskGeometry::maskBounds(mask);
    QCOMPARE(bounds, painted);
    QCOMPARE(MaskGeometry::sourceRectAround(bounds, mask.size()), source);
}

void TestViewGeometry::emptyMask()
{
    QImage mask(64, 48, QImage::Format_ARGB32);
    mask.fill(0);
    const QRect bounds = MaskGeometry::maskBounds(mask);
    // With nothing painted, the bounds are inverted, left and top far above right and bottom, so
    // callers can recognise an empty mask.
    QCOMPARE(bounds, QRect(QPoint(1000000, 1000000), QPoint(-1000000, -1000000)));
    // The negative width leaves the minimum growth of 50, giving 1000000 - 50 = 999950. The limits
    // at 0 and the image size do not change these values, so the result stays inverted.
    QCOMPARE(MaskGeometry::sourceRectAround(bounds, mask.size()), QRect(QPoint(999950, 999995), QPoint(-999950, -999995)));
}

// No GUI application is created, which suffices because QImage works without one.
QTEST_GUILESS_MAIN(TestViewGeometry)
#include "tst_viewgeometry.moc"
