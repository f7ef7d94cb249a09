// Opening and saving: the dialogs, the unsaved-changes question, read and write
// errors, titles, drops, every image format, orientation and large images.

#include "guitestsupport.h"
#include "roundbutton.h"
#include "startup.h"

#include <QBuffer>
#include <QClipboard>
#include <QImageWriter>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QStatusBar>
#include <QWindow>

namespace {

// A 3 x 2 GIF in one colour; Qt reads GIF but cannot write it.
const unsigned char TinyGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x03, 0x00, 0x02, 0x00, 0xf0, 0x00, 0x00, 0x20,
                                 0x60, 0xa0, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2c,
                                 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x02, 0x00, 0x00, 0x02, 0x02, 0x84, 0x5f, 0x00,
                                 0x3b};

// Delivers the pair of events a real drop produces. The enter event must be accepted whatever the
// data holds, so a refused payload shows later, as a picture that stays the same. A failed QVERIFY
// here leaves only this helper: the drop is not sent, but the calling test runs on. The events
// only point at the data, which stays the caller's to delete.
void drop(QWidget *target, QMimeData *data)
{
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropped);
}

// Marks the window modified the way a fill run does.
void modify(WindowFixture &f)
{
    // Only the flag changes and no pixel is painted, so a test can still tell by its size which
    // file is open.
    f.window->setWindowModified(true);
}

} // namespace

// Tests build their own windows but share the temporary directory, the clipboard and the recent
// files list, which outlives a window. A function ending in _data supplies the rows for the test
// of the same name, and the test runs from the start for each row.
class TestFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void openCancelledChangesNothing();
    void openLoads();
    void modifiedQuestion_data();
    void modifiedQuestion();
    void failedRead_data();
    void failedRead();
    void failedReadStopsFills();
    void save();
    void failedWrite_data();
    void failedWrite();
    void failedWriteKeepsTheOldFile();
    void closeIsGuarded();
    void drops();
    void titleResolvesLinks();
    void formats_data();
    void formats();
    void photosOpenUpright();
    void largePhotoOpens();
    void warningsShowTextLiterally();
    void recentFiles();
    void copyAndPaste();

private:
    QString path(const QString &name) const { return dir.filePath(name); }
    // Deleted with everything in it when the test object goes, so files that tests leave behind
    // need no clean-up.
    QTemporaryDir dir;
};

void TestFiles::initTestCase()
{
    // Qt Test runs initTestCase before the other slots, so the application is configured before
    // the first window exists.
    Startup::configureApplication();
    QVERIFY(dir.isValid());
    // first.png gets the helper's default size, which the tests expect to be 120 x 90. second.png
    // is 60 x 40, so the size alone tells which of the two is open.
    writeTestImage(path(QStringLiteral("first.png")));
    writeTestImage(path(QStringLiteral("second.png")), QSize(60, 40));
    // Plain text under an image suffix: the name passes for a picture, and reading can fail only
    // on the content.
    QFile text(path(QStringLiteral("notes.png")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("this is not an image");
    QBuffer jpeg;
    jpeg.open(QIODevice::WriteOnly);
    // Encoded in memory from first.png, which must therefore exist by now.
    QVERIFY(QImage(path(QStringLiteral("first.png"))).save(&jpeg, "jpg"));
    QFile cut(path(QStringLiteral("cut.jpg")));
    QVERIFY(cut.open(QIODevice::WriteOnly));
    // Half of the bytes keep the start of the JPEG intact, so it is recognised as one and the data
    // runs out during decoding.
    cut.write(jpeg.data().left(jpeg.data().size() / 2));
}

void TestFiles::openCancelledChangesNothing()
{
    WindowFixture f;
    f.window->loadFile(path(QStringLiteral("first.png")));
    // Has to come after the load, because a successful load clears the flag.
    modify(f);
    QAction *open = f.action("openAct");
    open->trigger(); // the queue is empty: the dialog is cancelled
    QCOMPARE(f.prompts->asked, QStringList{QStringLiteral("open:Open Image")});
    QVERIFY(f.window->isWindowModified());
    QCOMPARE(f.window->currentImage()->size(), QSize(120, 90));
}

void TestFiles::openLoads()
{
    WindowFixture f;
    f.prompts->fileNames << path(QStringLiteral("first.png"));
    f.action("openAct")->trigger();
    QCOMPARE(f.prompts->lastFilter, QStringLiteral("Images (*jpg *.jpeg *.bmp *.png *.gif);;All files (*.*)"));
    // No file is open yet, so the dialog gets no starting point.
    QVERIFY(f.prompts->lastStartPath.isEmpty());
    QVERIFY(f.window->currentImage());
    QCOMPARE(f.window->imageHistory().position(), 0);
    QCOMPARE(f.window->statusBar()->currentMessage(), QStringLiteral("File loaded"));
    QCOMPARE(f.window->windowTitle(), QStringLiteral("first.png[*]"));
    QVERIFY(!f.window->isWindowModified());
    QCOMPARE(f.canvas()->zoomFactor(), 1.0f);
    for (const char *name : {"saveAsAct", "zoomInAct", "zoomOutAct"})
        QVERIFY2(f.action(name)->isEnabled(), name);
    // The zoom is already 1, so there is nothing to reset.
    QVERIFY(!f.action("normalSizeAct")->isEnabled());
    QVERIFY(f.child<RoundButton>("markerSizeButton")->isEnabled());
    // QTRY_VERIFY keeps the event loop running and retries for up to five seconds by default,
    // which leaves room for the two-second message.
    QTRY_VERIFY(f.window->statusBar()->currentMessage().isEmpty()); // after two seconds

    // The next dialog starts at the file just opened.
    f.action("openAct")->trigger();
    // Compared in canonical form, because the temporary directory may itself be reached through a
    // link.
    QCOMPARE(f.prompts->lastStartPath, QFileInfo(path(QStringLiteral("first.png"))).canonicalFilePath());
}

// The answers are button positions in the question: 0 is Yes, 1 is No, 2 is Cancel. An empty
// saveName queues no second name, so the save dialog counts as cancelled. "loaded" tells whether
// second.png replaced first.png.
void TestFiles::modifiedQuestion_data()
{
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QString>("saveName");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<int>("warnings");
    QTest::newRow("cancel keeps everything") << QList<int>{2} << QString() << false << 0;
    QTest::newRow("no drops the changes") << QList<int>{1} << QString() << true << 0;
    QTest::newRow("yes, save dialog cancelled") << QList<int>{0} << QString() << false << 0;
    QTest::newRow("yes, saved") << QList<int>{0} << "kept.png" << true << 0;
    // A failed save counts like a cancelled one: the new file is not opened and the changes stay.
    QTest::newRow("yes, GIF cannot be written") << QList<int>{0} << "kept.gif" << false << 1;
}

void TestFiles::modifiedQuestion()
{
    QFETCH(QList<int>, answers);
    QFETCH(QString, saveName);
    QFETCH(bool, loaded);
    QFETCH(int, warnings);
    WindowFixture f;
    f.window->loadFile(path(QStringLiteral("first.png")));
    modify(f);
    f.prompts->answers.append(answers);
    // The names are used up in order: the open dialog takes second.png, then the save dialog, if
    // it comes up, takes saveName. Swapping the two would open the wrong file.
    f.prompts->fileNames << path(QStringLiteral("second.png"));
    if (!saveName.isEmpty())
        f.prompts->fileNames << path(saveName);
    f.action("openAct")->trigger();

    // One question only, even when the save that follows is cancelled or fails.
    QCOMPARE(f.prompts->questions.size(), 1);
    QCOMPARE(f.prompts->questions.first(),
             QStringLiteral("Velmend|The image has been modified.\nDo you want to save your changes?|Yes|No|Cancel"));
    if (answers.first() == 0) // "Yes" always asks for a name, even with a current file
        QVERIFY(f.prompts->asked.contains(QStringLiteral("save:Save As")));
    QCOMPARE(f.prompts->warnings.size(), warnings);
    // In the row "yes, saved" the window ends with second.png at 60 x 40 and unmodified; in the
    // row "cancel" it keeps 120 x 90 and the flag.
    QCOMPARE(f.window->currentImage()->size(), loaded ? QSize(60, 40) : QSize(120, 90));
    QCOMPARE(f.window->isWindowModified(), !loaded);
    // The saved file has the size of first.png, which proves that the old picture was written
    // before the new one took its place.
    if (!saveName.isEmpty() && warnings == 0)
        QCOMPARE(QImage(path(saveName)).size(), QSize(120, 90));
}

// A file that exists but cannot be read still gives the window its name, while a missing one
// leaves the title empty. In neither case may the title of the earlier photo remain.
void TestFiles::failedRead_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not an image") << "notes.png" << "notes.png[*]"
                                  << "Not an image, or an image format that cannot be read.";
    QTest::newRow("missing") << "missing.png" << "" << "No such file.";
    // The text in brackets comes from the JPEG library, so this row depends on its wording and on
    // where cut.jpg ends.
    QTest::newRow("truncated JPEG") << "cut.jpg" << "cut.jpg[*]"
                                    << "The file is damaged (Corrupt JPEG data: premature end of data segment).";
}

void TestFiles::failedRead()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QString, reason);
    WindowFixture f;
    // A good photo is opened first, so that the failed read has a picture, enabled actions and a
    // title to take away.
    f.window->loadFile(path(QStringLiteral("first.png")));
    f.window->loadFile(path(name));
    // Comparing whole lists also proves that the first load gave no warning.
    QCOMPARE(f.prompts->warnings, QStringList{QStringLiteral("Velmend|Cannot read file %1.").arg(path(name))});
    QCOMPARE(f.prompts->reasons, QStringList{reason});
    QVERIFY(!f.window->currentImage());
    QCOMPARE(f.canvas()->size(), QSize(0, 0));
    for (const char *action : {"saveAsAct", "zoomInAct", "zoomOutAct", "undoAct", "redoAct"})
        QVERIFY2(!f.action(action)->isEnabled(), action);
    QVERIFY(!f.child<RoundButton>("markerSizeButton")->isEnabled());
    QCOMPARE(f.window->statusBar()->currentMessage(), QStringLiteral("File loaded")); // only the first load's
    QCOMPARE(f.window->windowTitle(), title);
    QVERIFY(!f.window->isWindowModified());
}

void TestFiles::failedReadStopsFills()
{
    WindowFixture f;
    f.window->show();
    f.window->loadFile(path(QStringLiteral("first.png")));
    QVERIFY(QTest::qWaitForWindowExposed(f.window));
    // Both ends are shifted by the canvas's view offsets: with offsets of (5, 5) the stroke would
    // run from (15, 15) to (35, 25).
    paintStroke(f.canvas(), f.canvas()->viewOffsets() + QPoint(10, 10), f.canvas()->viewOffsets() + QPoint(30, 20));
    // The stroke has made both fills available. Without this check, the disabled actions below
    // could simply never have been enabled.
    QVERIFY(f.action("velmendAct")->isEnabled());
    QVERIFY(f.action("multiScaleAct")->isEnabled());
    f.window->loadFile(path(QStringLiteral("notes.png")));
    QVERIFY(!f.action("velmendAct")->isEnabled());
    QVERIFY(!f.action("multiScaleAct")->isEnabled());
    QVERIFY(!f.action("clearAct")->isEnabled());
    // Calling the slot by name bypasses the disabled action, so the slot's own guard is tested.
    // The name is looked up at run time, so a renamed slot must be renamed here too.
    QMetaObject::invokeMethod(f.window, "velmend"); // even asked directly, nothing starts
    QVERIFY(!f.window->isFillRunning());
    QMetaObject::invokeMethod(f.window, "velmendMultiScale");
    QVERIFY(!f.window->isFillRunning());
    QVERIFY(!f.window->isWindowModified());
}

void TestFiles::save()
{
    WindowFixture f;
    f.window->loadFile(path(QStringLiteral("first.png")));
    modify(f);
    f.prompts->fileNames << path(QStringLiteral("saved.jpg"));
    f.action("saveAsAct")->trigger();
    // The save dialog starts at the photo that is open.
    QCOMPARE(f.prompts->lastStartPath, QFileInfo(path(QStringLiteral("first.png"))).canonicalFilePath());
    QVERIFY(f.prompts->warnings.isEmpty());
    QCOMPARE(QImage(path(QStringLiteral("saved.jpg"))).size(), QSize(120, 90));
    QCOMPARE(f.window->windowTitle(), QStringLiteral("saved.jpg[*]"));
    QVERIFY(!f.window->isWindowModified());
    QCOMPARE(f.window->statusBar()->currentMessage(), QStringLiteral("File saved"));
    // Written at quality 100.
    QBuffer expected;
    // The same picture is encoded again and compared byte for byte. This works because the window
    // still holds the pixels it wrote, not a copy read back from the lossy JPEG, and because
    // another quality would give other bytes.
    expected.open(QIODevice::WriteOnly);
    QImageWriter writer(&expected, "jpg");
    writer.setQuality(100);
    QVERIFY(writer.write(*f.window->currentImage()));
    QFile saved(path(QStringLiteral("saved.jpg")));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), expected.data());
}

// Each row fails for a different reason: no format can be chosen, the format is read-only, the
// folder does not exist, or the target is itself a folder.
void TestFiles::failedWrite_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no suffix") << "plain" << "The name has no suffix (such as .jpg or .png) to choose a format.";
    QTest::newRow("GIF") << "picture.gif" << "Images cannot be written in the format .gif.";
    QTest::newRow("missing folder") << "no/folder/out.png" << "No such file or directory.";
    QTest::newRow("a folder's name") << "folder.png" << "Filename refers to a directory.";
}

void TestFiles::failedWrite()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    // Makes the folder for the last row. It runs for every row, which is harmless, since mkpath
    // also succeeds when the folder is there already.
    QDir(dir.path()).mkpath(QStringLiteral("folder.png"));
    WindowFixture f;
    f.window->loadFile(path(QStringLiteral("first.png")));
    modify(f);
    f.prompts->fileNames << path(name);
    f.action("saveAsAct")->trigger();
    QCOMPARE(f.prompts->warnings, QStringList{QStringLiteral("Velmend|Cannot write file %1.").arg(path(name))});
    QCOMPARE(f.prompts->reasons, QStringList{reason});
    // After a failed save the changes still count as unsaved and the window keeps its old name.
    QVERIFY(f.window->isWindowModified());
    QCOMPARE(f.window->windowTitle(), QStringLiteral("first.png[*]"));
}

void TestFiles::failedWriteKeepsTheOldFile()
{
    // JPEG cannot hold an image 70000 pixels wide: the write fails midway, after
    // the file was opened, and the file there before must survive it.
    const QString target = path(QStringLiteral("wide.jpg"));
    writeTestImage(target);
    // Read inside a lambda so that the file is closed again before the save tries to replace it.
    const QByteArray before = [&] { QFile file(target); file.open(QIODevice::ReadOnly); return file.readAll(); }();
    QImage wide(70000, 1, QImage::Format_RGB32);
    wide.fill(Qt::gray);
    // PNG has room for this width, so the picture can reach the window by the normal way of
    // loading.
    wide.save(path(QStringLiteral("wide.png")));
    WindowFixture f;
    f.window->loadFile(path(QStringLiteral("wide.png")));
    QVERIFY(f.window->currentImage());
    // Called directly, without a dialog, to check the return value as well as the warning.
    QVERIFY(!f.window->saveFile(target));
    QCOMPARE(f.prompts->warnings.size(), 1);
    QFile after(target);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
}

void TestFiles::closeIsGuarded()
{
    WindowFixture f;
    f.window->setAttribute(Qt::WA_DeleteOnClose, false); // the fixture deletes it
    f.window->loadFile(path(QStringLiteral("first.png")));
    f.window->show();
    modify(f);
    // 2 is Cancel, so close() reports false and the window stays; the 1 further down is No, which
    // lets it go.
    f.prompts->answers << 2;
    QVERIFY(!f.window->close());
    QVERIFY(f.window->isVisible());
    f.prompts->answers << 1;
    QVERIFY(f.window->close());
    // One question for each attempt: the first answer is not remembered.
    QCOMPARE(f.prompts->questions.size(), 2);
}

void TestFiles::drops()
{
    WindowFixture f;
    auto *several = new QMimeData;
    // second.png is listed first, and only the first file is opened, hence 60 x 40 below.
    several->setUrls({QUrl::fromLocalFile(path(QStringLiteral("second.png"))),
                      QUrl::fromLocalFile(path(QStringLiteral("first.png")))});
    drop(f.window, several);
    QCOMPARE(f.window->currentImage()->size(), QSize(60, 40));
    // sendEvent returns once the drop has been handled, so the data can go now.
    delete several;

    // A web address and plain text pass the enter event but load nothing, and they raise no
    // warning either.
    auto *web = new QMimeData;
    web->setUrls({QUrl(QStringLiteral("https://example.com/picture.png"))});
    drop(f.window, web);
    auto *text = new QMimeData;
    text->setText(QStringLiteral("just words"));
    drop(f.window, text);
    QCOMPARE(f.window->currentImage()->size(), QSize(60, 40));
    QVERIFY(f.prompts->warnings.isEmpty());
    delete web;
    delete text;
}

void TestFiles::titleResolvesLinks()
{
    QDir(dir.path()).mkpath(QStringLiteral("sub"));
    // The first argument is the existing file, the second the new link to it.
    QFile::link(path(QStringLiteral("first.png")), path(QStringLiteral("sub/link.png")));
    WindowFixture f;
    // The path goes through ".." as well as the link; the title must still name the file at the
    // end.
    f.window->loadFile(path(QStringLiteral("sub/../sub/link.png")));
    QCOMPARE(f.window->windowTitle(), QStringLiteral("first.png[*]"));
    // windowHandle() is null until the native window has been created, so the window is shown
    // before its title is read.
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window));
    modify(f);
    // The platform appends " \u2014 Velmend" (the display name) where it shows titles.
    QCOMPARE(f.window->windowHandle()->title(), QStringLiteral("first.png*"));
}

void TestFiles::formats_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("writable");
    // TIFF support comes with Qt's additional image format plugins, so the tif and tiff rows need
    // those installed.
    for (const char *suffix : {"bmp", "jpg", "jpeg", "png", "pbm", "pgm", "ppm", "tif", "tiff", "xbm", "xpm"})
        QTest::newRow(suffix) << QString::fromLatin1(suffix) << true;
    QTest::newRow("gif") << QStringLiteral("gif") << false;
}

void TestFiles::formats()
{
    QFETCH(QString, suffix);
    QFETCH(bool, writable);
    const QString fixture = path(QStringLiteral("fixture.") + suffix);
    QSize size(32, 24);
    if (writable) {
        // Black with a white half row uses two colours only, which the one-bit formats pbm and xbm
        // can hold as well.
        QImage image(size, QImage::Format_RGB32);
        image.fill(qRgb(0, 0, 0));
        for (int x = 0; x < 16; ++x)
            image.setPixel(x, 5, qRgb(255, 255, 255));
        QVERIFY(image.save(fixture));
    } else {
        QFile file(fixture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // sizeof counts the whole array, zero bytes included. The file closes at the end of this
        // block, so everything is on disk before the window reads it.
        file.write(reinterpret_cast<const char *>(TinyGif), sizeof TinyGif);
        size = QSize(3, 2);
    }
    WindowFixture f;
    f.window->loadFile(fixture);
    // On failure the test prints the window's own warnings, which tell why the format was not
    // read.
    QVERIFY2(f.window->currentImage(), qPrintable(f.prompts->warnings.join(QLatin1Char('\n'))));
    QCOMPARE(f.window->currentImage()->size(), size);
    const QString copy = path(QStringLiteral("copy.") + suffix);
    QCOMPARE(f.window->saveFile(copy), writable);
    if (writable)
        QCOMPARE(QImage(copy).size(), size);
    else
        QCOMPARE(f.prompts->warnings.size(), 1);
}

void TestFiles::photosOpenUpright()
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QImageWriter writer(path(QStringLiteral("turned.jpg")));
    // For JPEG this stores an orientation mark and leaves the pixels at 40 x 20. The loader has to
    // apply it, and a quarter turn swaps the sides to 20 x 40.
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    QVERIFY(writer.write(image));
    WindowFixture f;
    f.window->loadFile(path(QStringLiteral("turned.jpg")));
    QCOMPARE(f.window->currentImage()->size(), QSize(20, 40));
}

void TestFiles::largePhotoOpens()
{
    // 8200 x 8200 in 32 bits is 269 MB, above Qt's default allocation limit.
    {
        // The inner block frees this picture before the window decodes its own, so the two large
        // buffers are not held at once.
        QImage big(8200, 8200, QImage::Format_RGB32);
        big.fill(qRgb(10, 200, 30));
        QImageWriter writer(path(QStringLiteral("big.png")));
        // Level 1 compresses lightly, which keeps writing this many pixels quick.
        writer.setCompression(1);
        QVERIFY(writer.write(big));
    }
    WindowFixture f;
    f.window->loadFile(path(QStringLiteral("big.png")));
    QVERIFY(f.window->currentImage());
    QCOMPARE(f.window->currentImage()->size(), QSize(8200, 8200));
    QFile::remove(path(QStringLiteral("big.png")));
}

void TestFiles::warningsShowTextLiterally()
{
    // A file name with markup must show as it is, never as rich text.
    const QString text = QStringLiteral("Cannot read file <b>bold</b>.png.");
    const QString reason = QStringLiteral("The file is damaged (<i>marker</i>).");
    QString shown;
    QString shownReason;
    // Both formats start as AutoText, so the checks at the end fail if the box or its label was
    // never found.
    Qt::TextFormat format = Qt::AutoText;
    Qt::TextFormat reasonFormat = Qt::AutoText;
    // warning() blocks until the box is closed, so the check is queued beforehand and runs in the
    // box's own event loop. The captured locals outlive it, because warning() returns only after
    // the box has closed.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        shown = box->text();
        format = box->textFormat();
        shownReason = box->informativeText();
        // textFormat() of the box covers the main text only. The informative text is a separate
        // label, found by the object name Qt gives it internally.
        if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
            reasonFormat = label->textFormat();
        box->close();
    });
    DialogPrompts().warning(nullptr, QStringLiteral("Velmend"), text, reason);
    QCOMPARE(shown, text);
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(shownReason, reason);
    QCOMPARE(reasonFormat, Qt::PlainText);
}

namespace {

// The entries of Open Recent, without the separator and Clear Menu.
QStringList recentEntries(WindowFixture &f)
{
    QStringList texts;
    for (QAction *action : f.child<QMenu>("recentMenu")->actions()) {
        // Clear Menu is recognised by its action, not by its text, so rewording it does not matter
        // here.
        if (!action->isSeparator() && action != f.action("clearRecentAct"))
            texts << action->text();
    }
    return texts;
}

// Entries read like "&3 name.png". Including the space in the match keeps "a.png" from finding
// "data.png". Returns null when the file is not listed.
QAction *recentEntry(WindowFixture &f, const QString &name)
{
    for (QAction *action : f.child<QMenu>("recentMenu")->actions())
        if (action->text().endsWith(QLatin1Char(' ') + name))
            return action;
    return nullptr;
}

} // namespace

// The last ten photos opened or saved, newest first, each once, kept for the next
// window; a file gone since is dropped with a message.
void TestFiles::recentFiles()
{
    {
        WindowFixture f;
        // Earlier tests have loaded files too, and the list is kept between windows, so it has to
        // be emptied first.
        f.action("clearRecentAct")->trigger();
        QVERIFY(!f.child<QMenu>("recentMenu")->isEnabled());
        // Eleven files, one more than the list holds, so recent0.png drops out. The width 8 + i
        // identifies each picture: recent4.png is 12 x 8.
        for (int i = 0; i < 11; ++i) {
            const QString name = QStringLiteral("recent%1.png").arg(i);
            writeTestImage(path(name), QSize(8 + i, 8));
            f.window->loadFile(path(name));
        }
        f.window->loadFile(path(QStringLiteral("notes.png"))); // not read: not remembered
        QStringList expected;
        // Expects the newest first: i = 10 gives "&1 recent10.png", i = 2 gives "&9 recent2.png",
        // and the tenth entry, i = 1, gets the key 0 as "&0 recent1.png".
        for (int i = 10; i >= 1; --i)
            expected << QStringLiteral("&%1 recent%2.png").arg(i == 1 ? 0 : 11 - i).arg(i);
        QCOMPARE(recentEntries(f), expected);
        QVERIFY(f.child<QMenu>("recentMenu")->isEnabled());

        recentEntry(f, QStringLiteral("recent4.png"))->trigger();
        QCOMPARE(f.window->currentImage()->size(), QSize(12, 8));
        QCOMPARE(recentEntries(f).first(), QStringLiteral("&1 recent4.png"));
        // The entry moved to the top instead of being added a second time, so there are still ten.
        QCOMPARE(recentEntries(f).size(), 10);

        f.prompts->fileNames << path(QStringLiteral("saved.png"));
        f.action("saveAsAct")->trigger();
        QCOMPARE(recentEntries(f).first(), QStringLiteral("&1 saved.png"));
        QCOMPARE(recentEntry(f, QStringLiteral("saved.png"))->statusTip(),
                 QFileInfo(path(QStringLiteral("saved.png"))).canonicalFilePath());
    }
    // The first window is gone by now, so this one can know the entries only from what was stored.
    WindowFixture f;
    QCOMPARE(recentEntries(f).mid(0, 2), (QStringList{"&1 saved.png", "&2 recent4.png"}));
    f.window->loadFile(path(QStringLiteral("first.png")));
    QVERIFY(QFile::remove(path(QStringLiteral("recent9.png"))));
    // Unlike a failed loadFile(), choosing a vanished entry must leave the open photo alone.
    recentEntry(f, QStringLiteral("recent9.png"))->trigger();
    QCOMPARE(f.prompts->warnings.size(), 1);
    QVERIFY(f.prompts->reasons.first().contains(QStringLiteral("no longer exists")));
    QVERIFY(!recentEntry(f, QStringLiteral("recent9.png")));
    // Opening first.png kept the list at ten by pushing out recent2.png; dropping recent9.png then
    // leaves nine.
    QCOMPARE(recentEntries(f).size(), 9);
    QCOMPARE(f.window->currentImage()->size(), QSize(120, 90)); // still the photo that was open

    f.action("clearRecentAct")->trigger();
    QVERIFY(recentEntries(f).isEmpty());
    QVERIFY(!f.child<QMenu>("recentMenu")->isEnabled());
}

// Copy puts the current picture on the clipboard; Paste opens it as a new photo
// with no file and no history, after the question about unsaved changes.
void TestFiles::copyAndPaste()
{
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window));
    QClipboard *clipboard = QGuiApplication::clipboard();
    // The clipboard belongs to the whole system and may hold a picture from elsewhere, which would
    // enable Paste.
    clipboard->clear();
    QVERIFY(!f.action("copyAct")->isEnabled());
    // News of a clipboard change can arrive through the event loop, so this is retried rather than
    // checked once.
    QTRY_VERIFY(!f.action("pasteAct")->isEnabled());
    f.window->loadFile(path(QStringLiteral("second.png")));
    // QImage comparison also looks at the pixel format, so both sides are brought to the same one
    // before comparing.
    const QImage second = f.window->currentImage()->convertToFormat(QImage::Format_RGB32);
    f.action("copyAct")->trigger();
    QCOMPARE(clipboard->image().convertToFormat(QImage::Format_RGB32), second);
    QTRY_VERIFY(f.action("pasteAct")->isEnabled());

    // Another picture has to be open, or a paste that did nothing would look the same as one that
    // worked.
    f.window->loadFile(path(QStringLiteral("first.png")));
    modify(f);
    f.prompts->answers << 2; // Cancel: nothing happens
    f.action("pasteAct")->trigger();
    QCOMPARE(f.window->currentImage()->size(), QSize(120, 90));
    f.prompts->answers << 1; // No: the changes are dropped
    f.action("pasteAct")->trigger();
    QCOMPARE(f.prompts->questions.size(), 2);
    QCOMPARE(f.window->currentImage()->convertToFormat(QImage::Format_RGB32), second);
    QCOMPARE(f.window->imageHistory().position(), 0);
    QVERIFY(!f.action("undoAct")->isEnabled());
    QCOMPARE(f.canvas()->zoomFactor(), 1.0f);
    QCOMPARE(f.window->windowTitle(), QStringLiteral("Untitled[*]"));
    QCOMPARE(f.window->windowHandle()->title(), QStringLiteral("Untitled*"));
    // A pasted picture exists in no file, so it counts as unsaved from the start.
    QVERIFY(f.window->isWindowModified());
    QVERIFY(f.action("saveAsAct")->isEnabled());

    f.prompts->fileNames << path(QStringLiteral("pasted.png"));
    f.action("saveAsAct")->trigger();
    QCOMPARE(f.prompts->asked.last(), QStringLiteral("save:Save As"));
    QCOMPARE(f.window->windowTitle(), QStringLiteral("pasted.png[*]"));
    QCOMPARE(f.window->windowHandle()->title(), QStringLiteral("pasted.png"));
    // The same file again keeps its name in the title.
    f.window->loadFile(path(QStringLiteral("pasted.png")));
    QCOMPARE(f.window->windowHandle()->title(), QStringLiteral("pasted.png"));
    // PNG is lossless, so the file must match the copied picture pixel for pixel, not just in
    // size.
    QCOMPARE(QImage(path(QStringLiteral("pasted.png"))).convertToFormat(QImage::Format_RGB32), second);
}

// Creates the application object, runs the slots and returns the number of failures. The moc file
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestFiles)
#include "tst_files.moc"
