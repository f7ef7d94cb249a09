// The document without a window: loading, fills as states, undo and redo with
// the signals a window follows, and saving any state with the opened file's
// metadata.

#include "phototestsupport.h"
#include "photodocument.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Runs the document through its public calls, with signal spies in place of the window. The first
// test follows one photo from load through fill, undo, redo and save; the second fails a load over
// a good image.
class TestPhotoDocument : public QObject
{
    Q_OBJECT

private slots:
    void statesAndSignals();
    void failedLoadLeavesNoImage();
};

void TestPhotoDocument::statesAndSignals()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString original = dir.filePath(QStringLiteral("phone.jpg"));
    QVERIFY(writePhoneJpeg(original, gradientPicture(QSize(48, 32), QImage::Format_RGB32), 1));

    PhotoDocument document;
    // Connected before the load, so that the load's own signals are caught too.
    QSignalSpy images(&document, &PhotoDocument::imageChanged);
    QSignalSpy history(&document, &PhotoDocument::historyChanged);
    QString reason;
    QVERIFY2(document.load(original, &reason), qPrintable(reason));
    QVERIFY(document.currentImage());
    // A copy of the image, not the pointer, so the loaded state can still be compared after the
    // document has moved on.
    const QImage loaded = *document.currentImage();
    QVERIFY(!images.isEmpty());
    QVERIFY(!document.canUndo());

    const QImage mask = discMask(loaded.size(), QPoint(20, 16), 5);
    RecordingObserver observer;
    FillRequest request = editorRequest(loaded, mask, 3);
    // The document gets only the patch and must build the filled state from it.
    request.produceImage = false;
    const FillResult fill = fillRegion(request, observer);
    QCOMPARE(fill.outcome, FillOutcome::Filled);
    // Drops what the load emitted, so the counts below start at the append.
    images.clear();
    history.clear();
    QVERIFY(document.append(fill.patch));
    QCOMPARE(images.count(), 1);
    QCOMPARE(history.count(), 1);
    const QImage filled = *document.currentImage();
    QVERIFY(filled != loaded);

    QVERIFY(document.undo());
    QCOMPARE(*document.currentImage(), loaded);
    QVERIFY(!document.undo()); // nothing before the loaded state
    QVERIFY(document.redo());
    QCOMPARE(*document.currentImage(), filled);
    // One each from append, undo and redo; the refused undo adds none.
    QCOMPARE(history.count(), 3);

    const QString saved = dir.filePath(QStringLiteral("saved.png"));
    ImageFile::WriteReport report;
    QVERIFY2(document.save(saved, &reason, &report), qPrintable(reason));
    // Images in different formats compare as unequal, and the PNG reader chooses its own format.
    QCOMPARE(QImage(saved).convertToFormat(filled.format()), filled);
    QCOMPARE(SavedTags(saved).values.value(QStringLiteral("Exif.Image.Make")), QStringLiteral("Fjordphone"));
    document.setPath(dir.filePath(QStringLiteral("./phone.jpg")));
    QCOMPARE(document.path(), QFileInfo(original).canonicalFilePath());
}

void TestPhotoDocument::failedLoadLeavesNoImage()
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.png"));
    QVERIFY(gradientPicture(QSize(8, 8), QImage::Format_RGB32).save(good));
    PhotoDocument document;
    QString reason;
    // Loaded first, so that the failing load has an image to clear.
    QVERIFY(document.load(good, &reason));
    QVERIFY(!document.load(dir.filePath(QStringLiteral("missing.png")), &reason));
    QCOMPARE(reason, QStringLiteral("no such file"));
    QVERIFY(!document.currentImage());
    QVERIFY(!document.canUndo() && !document.canRedo());
}

QTEST_GUILESS_MAIN(TestPhotoDocument)
#include "tst_photodocument.moc"
