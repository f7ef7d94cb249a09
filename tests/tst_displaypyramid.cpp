// The display jobs against a photo that the history changes in place: no job may
// make such a change copy the photo, the copies of the state before stay shown
// with the changed area converted over them, and the copies that arrive are
// those of the last state.

#include "displaycopies.h"
#include "displaypyramid.h"

#include <QColorSpace>
#include <QtTest>

class TestDisplayPyramid : public QObject
{
    Q_OBJECT

private slots:
    void inPlaceChangesCopyNothing_data();
    void inPlaceChangesCopyNothing();
    void resumeAfterAChangeThatDidNotHappen();
};

namespace {

// Writes through bits(), as the history's undo and redo do: a photo whose pixels
// are shared is copied first.
void changeInPlace(QImage &photo, const QRect &area, int step)
{
    uchar *bits = photo.bits();
    const int bytesPerPixel = photo.depth() / 8;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        uchar *row = bits + qsizetype(y) * photo.bytesPerLine() + qsizetype(area.left()) * bytesPerPixel;
        for (int x = 0; x < area.width() * bytesPerPixel; ++x)
            row[x] = uchar(row[x] + 41 * step + x);
    }
}

QImage photoOf(QImage::Format format, int space)
{
    QImage photo(1500, 1000, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    photo = photo.convertToFormat(format);
    if (space)
        photo.setColorSpace(QColorSpace(QColorSpace::NamedColorSpace(space)));
    return photo;
}

} // namespace

void TestDisplayPyramid::inPlaceChangesCopyNothing_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<int>("space"); // 0: no profile
    QTest::addColumn<float>("zoom");
    QTest::newRow("Adobe RGB, 16 bits, reduced") << QImage::Format_RGBX64 << int(QColorSpace::AdobeRgb) << 0.3f;
    QTest::newRow("Adobe RGB, at 1") << QImage::Format_RGB32 << int(QColorSpace::AdobeRgb) << 1.0f;
    // The on-screen copy is made from the photo itself.
    QTest::newRow("no profile, at 0.7") << QImage::Format_RGB32 << 0 << 0.7f;
}

void TestDisplayPyramid::inPlaceChangesCopyNothing()
{
    QFETCH(QImage::Format, format);
    QFETCH(int, space);
    QFETCH(float, zoom);
    QImage photo = photoOf(format, space);
    const bool converted = space != 0;
    DisplayPyramid pyramid;
    pyramid.rebuild(photo, zoom);
    QTRY_VERIFY(pyramid.isReady());
    const QSize firstLevel = pyramid.level(1).size();

    const uchar *pixels = photo.constBits();
    const QRect changed(200, 100, 300, 150);
    // Undo and redo in quick succession, with no event handled in between: each
    // change comes while the job for the state before is under way.
    for (int step = 1; step <= 12; ++step) {
        pyramid.cancel();
        changeInPlace(photo, changed, step);
        QVERIFY2(photo.constBits() == pixels, "the photo was copied");
        pyramid.refresh(photo, zoom, changed);
        QVERIFY(pyramid.isBuilding());
        QVERIFY(!pyramid.isReady());
        // Meanwhile the copies before are shown, with the changed area over them.
        QVERIFY(!pyramid.isCurrent());
        QCOMPARE(pyramid.level(1).size(), firstLevel);
        QCOMPARE(pyramid.patchRect(), changed);
        QCOMPARE(pyramid.patch(), converted ? DisplayCopies::toScreen(photo.copy(changed)) : QImage());
    }
    QSignalSpy ready(&pyramid, &DisplayPyramid::ready);
    QTRY_VERIFY(pyramid.isReady());
    QCOMPARE(ready.count(), 1);
    QVERIFY(pyramid.isCurrent());
    QVERIFY(!pyramid.patchRect().isValid());

    // The copies of the last state, as if built from it at once.
    const std::vector<QImage> want = DisplayCopies::buildLevels(photo, DisplayPyramid::SmallestExtent);
    QCOMPARE(pyramid.levelCount(), int(want.size()));
    for (int level = 0; level < pyramid.levelCount(); ++level)
        QCOMPARE(pyramid.level(level), want[std::size_t(level)]);
    QCOMPARE(pyramid.onScreen(zoom).isNull(), zoom >= 1.0f);

    // Also a change right after the copies for a zoom were asked for.
    pyramid.showAt(photo, zoom / 2);
    pyramid.cancel();
    changeInPlace(photo, changed, 13);
    QVERIFY2(photo.constBits() == pixels, "the photo was copied");
}

void TestDisplayPyramid::resumeAfterAChangeThatDidNotHappen()
{
    QImage photo = photoOf(QImage::Format_RGBX64, int(QColorSpace::DisplayP3));
    DisplayPyramid pyramid;
    pyramid.rebuild(photo, 0.4f);
    pyramid.cancel();
    QVERIFY(!pyramid.isBuilding());
    // Nothing changed (a fill that was cancelled): the copies are still made.
    pyramid.resume(photo, 0.4f);
    QTRY_VERIFY(pyramid.isReady());
    QCOMPARE(pyramid.level(0), DisplayCopies::toScreen(photo));
    QVERIFY(!pyramid.onScreen(0.4f).isNull());
    // With every copy there, nothing more to start.
    pyramid.resume(photo, 0.4f);
    QVERIFY(!pyramid.isBuilding());
}

QTEST_GUILESS_MAIN(TestDisplayPyramid)
#include "tst_displaypyramid.moc"
