// The command-line tool: its exit codes and messages, its masks and options, and
// that it writes exactly the pixels the engine gives the editor.

#include "enginetestsupport.h"
#include "imagefile.h"
#include "fillschedule.h"
#include "phototestsupport.h"

#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

#include <unistd.h>

namespace {

// Starts the fill tool as a child process and judges it by its exit code, its standard error and
// the files it leaves behind. The test class keeps one temporary folder with a cropped photo and
// several masks, which initTestCase writes before the first test. Most tests pass paths in that
// folder to runTool and get this struct back. Expected pixels come from calling the engine
// directly, or from a second run of the tool with the same seed. Tests share the folder, so an
// output name used by several rows needs care. batchFailures empties the folder for each of its
// rows and calls initTestCase again to rebuild it.
struct Run
{
    // Stands for a run that gave no exit code, and matches none of the codes 0, 1 and 2 that the
    // tests expect, so such a run fails the comparison.
    int exitCode = -1;
    QString errors;
};

// Blocks until the tool ends, for at most two minutes. A tool that cannot be started or does not
// finish in time gives a default Run, with -1 and no error text.
Run runTool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(VELMEND_FILL_TOOL), arguments);
    if (!process.waitForFinished(120000))
        return {};
    // QProcess gives no meaningful exit code after a crash, so a crash is turned into -1 here
    // instead of passing for a normal exit. The text the tool had written by then is kept.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// White-on-black and red-on-transparent forms of the same mask.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array, just as a file of no bytes does.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Turns each nonzero pixel white and the rest black. The mask needs an alpha channel: transparent
// is 0 and becomes black, while in an opaque format even black reads as 0xff000000 and would
// become white.
QImage whiteOnBlack(const QImage &mask)
{
    QImage file(mask.size(), QImage::Format_RGB32);
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            file.setPixel(x, y, mask.pixel(x, y) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return file;
}

} // namespace

// Qt Test runs the slots in the order they are declared, and calls a slot ending in _data before
// the test it belongs to, once for its rows. A test that needs a file from the folder can count on
// initTestCase, not on the test before it.
class TestVelmendFill : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void usageErrors_data();
    void usageErrors();
    void fileErrors_data();
    void fileErrors();
    void unreadableAndUnwritable();
    void extremeSources_data();
    void extremeSources();
    void nameNotUtf8IsRefused();
    void failedWriteKeepsTheOldFile();
    void nothingToFillWritesThePhoto();
    void fillMatchesTheEngine_data();
    void fillMatchesTheEngine();
    void metadataReachesTheOutput();
    void jpegKeepsItsBlocks();
    void batches_data();
    void batches();
    void batchFailures_data();
    void batchFailures();
    void stats();
    void exclusionIsNeverCopied_data();
    void exclusionIsNeverCopied();

private:
    // Builds a full path from a name relative to the folder. The file need not exist, so it serves
    // for inputs and outputs alike.
    QString path(const QString &name) const { return dir.filePath(name); }

    // The folder is deleted with the test object. batchFailures removes and recreates it under the
    // same path, so paths built earlier stay valid as names.
    QTemporaryDir dir;
    // A 160x120 crop. That size is written into expected messages, source rectangles and the block
    // count of the JPEG test, so changing it means changing those too.
    QImage photo;
    // Marks the pixels to fill, around 80,60 in the middle of the photo. It stays in memory as the
    // reference for the engine call and the pixel counts, while its saved forms go to the tool.
    QImage mask;
};

// Runs before the first test and again from batchFailures for each row, so it must work a second
// time over a folder that has just been recreated. It writes the photo, both forms of the mask,
// and the unusable files that the error tests need.
void TestVelmendFill::initTestCase()
{
    VELMEND_REQUIRE_PHOTOS();
    QVERIFY(dir.isValid());
    photo = loadPhoto(QStringLiteral("coffee.png")).copy(200, 120, 160, 120);
    QVERIFY(!photo.isNull());
    QVERIFY(photo.save(path(QStringLiteral("photo.png"))));
    mask = discMask(photo.size(), QPoint(80, 60), 12);
    // The mask is saved twice, as it is and as white on black, so that a test can ask for the same
    // result from both forms.
    QVERIFY(mask.save(path(QStringLiteral("red.png"))));
    QVERIFY(whiteOnBlack(mask).save(path(QStringLiteral("white.png"))));
    // Filled with 0, which is fully transparent: a mask of the right size that marks nothing.
    QImage blank(photo.size(), QImage::Format_ARGB32);
    blank.fill(0);
    QVERIFY(blank.save(path(QStringLiteral("blank.png"))));
    // Its size is what matters: 10x10 against a photo of 160x120 has to be refused as a mask and
    // as an exclusion.
    QVERIFY(QImage(10, 10, QImage::Format_RGB32).save(path(QStringLiteral("small.png"))));
    QBuffer jpeg;
    jpeg.open(QIODevice::WriteOnly);
    QVERIFY(photo.save(&jpeg, "jpg"));
    QFile cut(path(QStringLiteral("cut.jpg")));
    QVERIFY(cut.open(QIODevice::WriteOnly));
    // Keeps the first two thirds, so the file still starts as a JPEG and the damage shows up while
    // reading: 9000 bytes would become 6000. The bytes reach the disk when the QFile closes at the
    // end of the function.
    cut.write(jpeg.data().left(jpeg.data().size() * 2 / 3));
}

void TestVelmendFill::usageErrors_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("mask");
    // Qt Test turns a plain string literal in a row into a QString, which is why the column is
    // declared as QString and the literal needs no wrapper.
    QTest::newRow("no seed number") << QStringList{QStringLiteral("--seed"), QStringLiteral("x")} << "red.png";
    QTest::newRow("quality too high") << QStringList{QStringLiteral("--quality"), QStringLiteral("101")} << "red.png";
    QTest::newRow("three numbers") << QStringList{QStringLiteral("--source"), QStringLiteral("1,2,3")} << "red.png";
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--frobnicate")} << "red.png";
    QTest::newRow("unknown method") << QStringList{QStringLiteral("--method"), QStringLiteral("best")} << "red.png";
    // The numbers are X, Y, width and height, so the width here is -88. Its extreme neighbours
    // make sure that the refusal comes before any arithmetic on the edges gives a wrong answer.
    QTest::newRow("source without width")
        << QStringList{QStringLiteral("--source=5,-2147483648,-88,2147483646")} << "red.png";
}

void TestVelmendFill::usageErrors()
{
    QFETCH(QStringList, options);
    // This local name hides the member image of the same name: here it is a file name, not pixels.
    QFETCH(QString, mask);
    const Run run = runTool(options + QStringList{path(QStringLiteral("photo.png")), path(mask),
                                                  path(QStringLiteral("out.png"))});
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.errors.contains(QLatin1String("velmend-fill")));
    // Refused arguments must leave no output. The check relies on no other test leaving an out.png
    // in the folder before this one runs.
    QVERIFY(!QFile::exists(path(QStringLiteral("out.png"))));
    // One file name alone is also a usage error, since the tool needs a photo, a mask and an
    // output here.
    QCOMPARE(runTool({path(QStringLiteral("photo.png"))}).exitCode, 1);
}

void TestVelmendFill::fileErrors_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("maskFile");
    QTest::addColumn<QString>("output");
    // The test compares the start of the message, so a row may stop early where the wording that
    // follows depends on a library.
    QTest::addColumn<QString>("message"); // %1: the folder of the files
    QTest::newRow("missing photo") << "none.png" << "red.png" << "out.png" << "cannot read %1/none.png: no such file";
    // Ends at the open bracket: what the decoder says about the damage is left free.
    QTest::newRow("truncated JPEG") << "cut.jpg" << "red.png" << "out.png"
                                    << "cannot read %1/cut.jpg: the file is damaged (";
    QTest::newRow("mask of another size") << "photo.png" << "small.png" << "out.png"
                                          << "cannot use the mask %1/small.png: the mask is 10x10 but the photo is 160x120";
    QTest::newRow("no suffix") << "photo.png" << "red.png" << "out"
                               << "cannot write %1/out: the name has no suffix";
    // Qt reads GIF but has no writer for it, so the suffix is known and still cannot be used for
    // an output.
    QTest::newRow("no GIF writer") << "photo.png" << "red.png" << "out.gif"
                                   << "cannot write %1/out.gif: images cannot be written in the format .gif";
    QTest::newRow("missing folder") << "photo.png" << "red.png" << "no/such/folder/out.png"
                                    << "cannot write %1/no/such/folder/out.png: No such file or directory";
}

void TestVelmendFill::fileErrors()
{
    QFETCH(QString, input);
    QFETCH(QString, maskFile);
    QFETCH(QString, output);
    QFETCH(QString, message);
    // Run quietly, so that the error is all that standard error should hold and its lines can be
    // counted.
    const Run run = runTool({QStringLiteral("--quiet"), path(input), path(maskFile), path(output)});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.errors.startsWith(QStringLiteral("velmend-fill: ") + message.arg(dir.path())), qPrintable(run.errors));
    // One newline means the reason fits on a single line that is properly ended, with no further
    // warnings from a library around it.
    QCOMPARE(run.errors.count(QLatin1Char('\n')), 1);
    QVERIFY(!QFile::exists(path(output)));
}

// Permissions are checked as another user where the test runs as root, who
// reads and writes everything.
void TestVelmendFill::unreadableAndUnwritable()
{
    const QString locked = path(QStringLiteral("locked.png"));
    QVERIFY(QFile::copy(path(QStringLiteral("photo.png")), locked));
    // An empty set of flags takes away every permission, the owner's included.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
    QDir(dir.path()).mkpath(QStringLiteral("closed"));
    // Others and the owner may enter and list this folder but not write in it, so creating a file
    // there fails although the folder is found.
    QVERIFY(QFile::setPermissions(path(QStringLiteral("closed")), QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                                   | QFileDevice::ReadOther | QFileDevice::ExeOther));
    // Stays empty for an ordinary user, in which case the command below is the tool itself.
    QStringList asUser;
    if (geteuid() == 0) {
        // QTemporaryDir creates its folder for the owner alone. The other user has to be able to
        // pass through it, or the run would fail on the folder and not on the file under test.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadOther | QFileDevice::ExeOther);
        QFile::setPermissions(path(QStringLiteral("red.png")), QFileDevice::ReadOwner | QFileDevice::ReadOther);
        asUser = {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                  QStringLiteral("--clear-groups")};
        // A trial run with a command that does nothing: if setpriv is absent or may not change the
        // user, the test is skipped instead of failing for a reason outside the tool.
        if (QProcess::execute(asUser.first(), asUser.mid(1) + QStringList{QStringLiteral("true")}) != 0)
            QSKIP("cannot run the tool as another user here");
    }
    // Does the work of runTool with an optional prefix that changes the user. The first word of
    // the joined list is the program and the rest are its arguments.
    const auto run = [&](const QString &input, const QString &output) {
        QProcess process;
        const QStringList tool{QStringLiteral(VELMEND_FILL_TOOL), QStringLiteral("--quiet"), input,
                               path(QStringLiteral("red.png")), output};
        const QStringList command = asUser + tool;
        process.start(command.first(), command.mid(1));
        process.waitForFinished(60000);
        return Run{process.exitCode(), QString::fromLocal8Bit(process.readAllStandardError())};
    };
    // The output lies outside the test folder, which the other user may not write to, so the
    // unreadable photo is left as the cause of the failure.
    const Run unreadable = run(locked, QStringLiteral("/tmp/velmend-never-written.png"));
    QCOMPARE(unreadable.exitCode, 2);
    QVERIFY2(unreadable.errors.contains(QStringLiteral("cannot read %1: Permission denied").arg(locked)),
             qPrintable(unreadable.errors));
    const QString shut = path(QStringLiteral("closed/out.png"));
    const Run unwritable = run(path(QStringLiteral("photo.png")), shut);
    QCOMPARE(unwritable.exitCode, 2);
    QVERIFY2(unwritable.errors.contains(QStringLiteral("cannot write %1: Permission denied").arg(shut)),
             qPrintable(unwritable.errors));
}

// Rectangles that once overflowed: each ends with its exit code and one line.
void TestVelmendFill::extremeSources_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // The rectangle ends at row -2147483639, far above the photo. The tool still exits with 0 and
    // writes an output, but says that the rectangle offers nothing to copy from.
    QTest::newRow("top at INT_MIN") << "0,-2147483648,10,10" << 0 << "the source rectangle has no unmasked pixel";
    QTest::newRow("left at INT_MIN") << "-2147483648,5,10,10" << 0 << "the source rectangle has no unmasked pixel";
    // X plus width is 2147483649, more than an int holds. A sum that wrapped round to a negative
    // number would put the right edge on the wrong side of the left one.
    QTest::newRow("right past INT_MAX") << "2147483647,0,2,2" << 0 << "the source rectangle has no unmasked pixel";
    // Starts at -2147483648 and spans 2147483647 pixels, so the last column is -2. Even this
    // rectangle ends before the photo's first pixel at 0.
    QTest::newRow("every int") << "-2147483648,-2147483648,2147483647,2147483647" << 0
                               << "the source rectangle has no unmasked pixel";
    QTest::newRow("negative width") << "5,-2147483648,-88,2147483646" << 1 << "--source takes X,Y,W,H";
    // Reaches from -100000 to 199999 in both directions and so holds the whole photo. There is
    // plenty to copy from, and the empty message stands for silence.
    QTest::newRow("far larger than the photo") << "-100000,-100000,300000,300000" << 0 << "";
}

void TestVelmendFill::extremeSources()
{
    QFETCH(QString, source);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const QString output = path(QStringLiteral("extreme.png"));
    // All rows write to the same name, so a file left by the row before would satisfy the
    // existence check below.
    QFile::remove(output);
    // The value is joined to the option with an equals sign, because some of the rectangles start
    // with a minus sign and might be read as an option of their own.
    const Run run = runTool({QStringLiteral("--quiet"), QStringLiteral("--seed=3"), QStringLiteral("--source=") + source,
                             path(QStringLiteral("photo.png")), path(QStringLiteral("red.png")), output});
    QCOMPARE(run.exitCode, exitCode);
    if (exitCode == 0) {
        QVERIFY(QFile::exists(output));
        // A row without a message must print nothing at all. This count is what tests it, since
        // the search below finds an empty string in any text.
        QCOMPARE(run.errors.count(QLatin1Char('\n')), message.isEmpty() ? 0 : 1);
    }
    QVERIFY2(run.errors.contains(message), qPrintable(run.errors));
}

// Qt cannot keep a file name that is not UTF-8: such a name is refused rather
// than read as missing or written under another name.
void TestVelmendFill::nameNotUtf8IsRefused()
{
    QVERIFY(QFile::copy(path(QStringLiteral("photo.png")), path(QStringLiteral("latin1.png"))));
    // The byte 0xE9 is é in Latin-1. In UTF-8 it opens a longer sequence, and the full stop after
    // it cannot continue one, so the name is invalid.
    const QByteArray name = QFile::encodeName(dir.path()) + "/caf\xe9.png";
    // Renamed through the C library, which takes the bytes as they are, because QFile would need
    // the name as a QString.
    QVERIFY(::rename(qPrintable(path(QStringLiteral("latin1.png"))), name.constData()) == 0);
    QProcess process;
    // QProcess takes its arguments as QString too, so the shell builds the name: printf turns
    // octal 351 into the byte 0xE9. The tool is passed as $0 and the folder as $1, and exec puts
    // the tool in the shell's place, so the exit code is the tool's own.
    process.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$(printf '%s/caf\\351.png' \"$1\")\" \"$1/red.png\" \"$1/out-latin1.png\""),
                   QStringLiteral(VELMEND_FILL_TOOL), dir.path()});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 2);
    const QByteArray errors = process.readAllStandardError();
    // Compared as bytes, because decoding the message first would lose the very byte that the test
    // looks for.
    QVERIFY2(errors.contains(name + ": the name is not valid UTF-8"), errors.constData());
    QVERIFY(!QFile::exists(path(QStringLiteral("out-latin1.png"))));
}

void TestVelmendFill::failedWriteKeepsTheOldFile()
{
    // A folder in the output's place cannot be replaced by a file.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("taken.png")));
    QCOMPARE(runTool({path(QStringLiteral("photo.png")), path(QStringLiteral("red.png")),
                      path(QStringLiteral("taken.png"))}).exitCode, 2);
    QVERIFY(QFileInfo(path(QStringLiteral("taken.png"))).isDir());
}

void TestVelmendFill::nothingToFillWritesThePhoto()
{
    const Run run = runTool({path(QStringLiteral("photo.png")), path(QStringLiteral("blank.png")),
                             path(QStringLiteral("same.png"))});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.errors.contains(QLatin1String("nothing to fill: the mask is empty")));
    // Both sides are brought to one pixel format, because images of different formats can compare
    // as unequal even when they show the same colours.
    QCOMPARE(QImage(path(QStringLiteral("same.png"))).convertToFormat(QImage::Format_RGB32),
             photo.convertToFormat(QImage::Format_RGB32));
}

void TestVelmendFill::fillMatchesTheEngine_data()
{
    QTest::addColumn<QString>("maskFile");
    // A null rectangle means that the option is left out and the engine request keeps its own
    // source.
    QTest::addColumn<QRect>("source");
    QTest::addColumn<QString>("method"); // empty: the option left out
    QTest::newRow("red on transparent") << "red.png" << QRect() << QString();
    QTest::newRow("white on black") << "white.png" << QRect() << QString();
    QTest::newRow("given source") << "red.png" << QRect(5, 5, 60, 40) << QString();
    // Must give the same pixels as the rows without a method, which the test also compares with
    // the exact engine: this ties the tool's default to exact.
    QTest::newRow("exact named") << "red.png" << QRect() << "exact";
    QTest::newRow("multi-scale") << "red.png" << QRect() << "multiscale";
    QTest::newRow("multi-scale, given source") << "white.png" << QRect(5, 5, 60, 40) << "multiscale";
}

void TestVelmendFill::fillMatchesTheEngine()
{
    QFETCH(QString, maskFile);
    QFETCH(QRect, source);
    QFETCH(QString, method);
    QStringList arguments{QStringLiteral("--seed"), QStringLiteral("31337"), QStringLiteral("--quiet")};
    // Built from the mask in memory for every row, so the white-on-black file has to be read as
    // marking the same pixels. The seed matches the one on the command line, without which the two
    // fills could differ.
    FillRequest request = editorRequest(photo, mask, 31337);
    if (!method.isEmpty())
        arguments << QStringLiteral("--method") << method;
    // An empty method counts as exact, like the named one.
    request.method = method == QLatin1String("multiscale") ? FillMethod::MultiScale : FillMethod::Exact;
    // The option and the request must get the same rectangle: 5,5,60,40 on the command line is
    // QRect(5, 5, 60, 40) here.
    if (!source.isNull()) {
        arguments << QStringLiteral("--source") << QStringLiteral("%1,%2,%3,%4").arg(source.x()).arg(source.y())
                                                       .arg(source.width()).arg(source.height());
        request.sourceRect = source;
    }
    const QString output = path(QStringLiteral("filled.png"));
    arguments << path(QStringLiteral("photo.png")) << path(maskFile) << output;
    QCOMPARE(runTool(arguments).exitCode, 0);

    RecordingObserver observer;
    const FillResult expected = fillRegion(request, observer);
    QCOMPARE(expected.outcome, FillOutcome::Filled);
    QCOMPARE(QImage(output).convertToFormat(QImage::Format_RGB32), expected.image.convertToFormat(QImage::Format_RGB32));
}

// The photo's metadata goes into every output that can carry it, and the tool
// says when one cannot.
void TestVelmendFill::metadataReachesTheOutput()
{
    // Stored sideways: upright it is the photo's size again.
    const QString phone = path(QStringLiteral("phone.jpg"));
    // Turned a quarter anticlockwise, the 160x120 photo is stored as 120x160. Orientation 6 tells
    // readers to turn it clockwise by the same amount, so the mask made for the upright photo
    // fits.
    QVERIFY(writePhoneJpeg(phone, photo.transformed(QTransform().rotate(-90)), 6));

    // A JPEG keeps its original's blocks, stored sideways, and its orientation with
    // them; encoded afresh, or as PNG, it is stored upright.
    const struct
    {
        const char *name;
        QStringList options;
        // The Exif orientation expected in the output: 6 where the stored pixels stay sideways, 1
        // where they are written upright. A mismatch would make viewers turn the picture wrongly.
        const char *orientation;
    } outputs[] = {{"tagged.jpg", {}, "6"}, {"reencoded.jpg", {QStringLiteral("--reencode")}, "1"},
                   {"tagged.png", {}, "1"}};
    Run run;
    for (const auto &output : outputs) {
        const QString tagged = path(QLatin1String(output.name));
        run = runTool(QStringList{QStringLiteral("--quiet")} + output.options
                      + QStringList{phone, path(QStringLiteral("red.png")), tagged});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors));
        const SavedTags tags(tagged);
        QCOMPARE(tags.values.value(QStringLiteral("Exif.Photo.DateTimeOriginal")),
                 QStringLiteral("2026:06:21 04:12:09"));
        QCOMPARE(tags.values.value(QStringLiteral("Exif.Image.Orientation")), QLatin1String(output.orientation));
        QImage upright;
        QVERIFY(ImageFile::read(tagged, &upright));
        // All three outputs must come out as 160x120 once read, whichever way their pixels are
        // stored.
        QCOMPARE(upright.size(), photo.size());
    }

    const QString bare = path(QStringLiteral("bare.bmp"));
    run = runTool({QStringLiteral("--quiet"), phone, path(QStringLiteral("red.png")), bare});
    QCOMPARE(run.exitCode, 0);
    // The loss of metadata is reported despite --quiet, and the exit code stays 0 because the
    // picture itself was written.
    QCOMPARE(run.errors, QStringLiteral("velmend-fill: wrote %1 without the photo's metadata: "
                                        ".bmp files cannot carry the photo's metadata\n").arg(bare));
}

// A JPEG from a JPEG keeps the input's blocks wherever no pixel was filled.
void TestVelmendFill::jpegKeepsItsBlocks()
{
    const QString input = path(QStringLiteral("camera.jpg"));
    QVERIFY(photo.save(input, "jpg", 90));
    QImage original;
    // The reference is the decoded JPEG and not the photo in memory, since saving at quality 90
    // has already changed the pixels.
    QVERIFY(ImageFile::read(input, &original));
    const QString output = path(QStringLiteral("camera-filled.jpg"));
    const Run run = runTool({QStringLiteral("--quiet"), QStringLiteral("--stats"), QStringLiteral("--seed=2"), input,
                             path(QStringLiteral("red.png")), output});
    QCOMPARE(run.exitCode, 0);
    // With blocks of 16x16 pixels the photo has 10 columns and 8 rows, the last row being partly
    // filled, which makes 80. The mask reaches about 12 pixels from 80,60, so it crosses the block
    // edges at column 80 and row 64 and touches 2 by 2 blocks.
    QVERIFY2(run.errors.contains(QLatin1String("jpeg_mcus=80 reencoded=4")), qPrintable(run.errors));
    QImage filled;
    QVERIFY(ImageFile::read(output, &filled));
    QCOMPARE(changedOutside(filled, original, nearTouchedMcus(mask)), 0);
    // Without this, a tool that simply copied its input would pass the check above.
    QVERIFY(filled != original);
    // The output may differ from the input by less than a tenth in size: for 20000 bytes, between
    // 18000 and 22000. Encoding the whole picture at another quality would be likely to fall
    // outside.
    const double growth = double(QFileInfo(output).size()) / double(QFileInfo(input).size());
    QVERIFY2(growth > 0.9 && growth < 1.1, qPrintable(QString::number(growth)));
}

// Many photos in one call: each output is what a run of its own with the same
// seed gives, whether the photos share a mask or each has one named after it.
void TestVelmendFill::batches_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("one shared mask, two at a time") << QStringList{"--mask", "red.png", "--jobs", "2"};
    QTest::newRow("masks named after the photos") << QStringList{"--mask-suffix", "-mask.png"};
    QTest::newRow("one at a time") << QStringList{"--mask", "white.png", "--jobs", "1"};
    QTest::newRow("multi-scale, two at a time") << QStringList{"--method", "multiscale", "--mask", "red.png", "--jobs", "2"};
}

void TestVelmendFill::batches()
{
    QFETCH(QStringList, options);
    QDir(dir.path()).mkpath(QStringLiteral("batch/in"));
    QDir(dir.path()).mkpath(QStringLiteral("batch/out"));
    QStringList inputs;
    for (int i = 0; i < 4; ++i) {
        const QString input = path(QStringLiteral("batch/in/photo%1.png").arg(i));
        // Photos 1 and 3 are turned upside down, so outputs swapped between neighbours would be
        // noticed. Half a turn keeps the size, and the shared mask still fits.
        QVERIFY(photo.transformed(QTransform().rotate(180 * (i % 2))).save(input));
        // Named for the suffix row, where photo0.png looks for photo0-mask.png. The rows with a
        // shared mask do not use these files.
        QVERIFY(mask.save(path(QStringLiteral("batch/in/photo%1-mask.png").arg(i))));
        inputs << input;
    }
    // Rows are built without knowing the folder, so file names get their path here. The suffix
    // -mask.png also ends in .png but starts with a dash, and has to stay as it is.
    for (QString &option : options)
        if (option.endsWith(QLatin1String(".png")) && !option.startsWith(QLatin1Char('-')))
            option = path(option);
    const Run run = runTool(QStringList{QStringLiteral("--quiet"), QStringLiteral("--seed=8"),
                                        QStringLiteral("--output-dir"), path(QStringLiteral("batch/out"))}
                            + options + inputs);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors));
    const qsizetype method = options.indexOf(QStringLiteral("--method"));
    // Takes the option and its value, for example --method and multiscale, so that the single runs
    // use the batch's method. Without the option the list is empty.
    const QStringList methodOptions = method >= 0 ? options.mid(method, 2) : QStringList();
    for (int i = 0; i < 4; ++i) {
        const QString single = path(QStringLiteral("single%1.png").arg(i));
        // Uses red.png even where the batch had white.png or a mask per photo, since they all mark
        // the same pixels. The seed is the same for each photo too: its place in the batch must
        // not change the result.
        QCOMPARE(runTool(methodOptions + QStringList{QStringLiteral("--quiet"), QStringLiteral("--seed=8"), inputs[i],
                                                     path(QStringLiteral("red.png")), single}).exitCode, 0);
        QCOMPARE(QImage(path(QStringLiteral("batch/out/photo%1.png").arg(i))), QImage(single));
    }
}

// A photo that fails is reported with its reason; the rest are filled, and the
// exit code is the worst of the photos'.
void TestVelmendFill::batchFailures_data()
{
    QTest::addColumn<QStringList>("arguments"); // %1: the folder of the files
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // Files that must exist after the run, which shows that the remaining photos were still
    // filled.
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QStringList>("links"); // link=target, made before the run
    // The missing photo stands between two good ones, so the output of the last shows that the
    // batch went on after the failure.
    QTest::newRow("a missing photo")
        << QStringList{"--output-dir", "%1/out", "--mask", "%1/red.png", "%1/photo.png", "%1/none.png", "%1/copy.png"}
        << 2 << "velmend-fill: none.png: cannot read %1/none.png: no such file"
        << QStringList{"%1/out/photo.png", "%1/out/copy.png"} << QStringList();
    QTest::newRow("a mask of another size")
        << QStringList{"--output-dir", "%1/out", "--mask", "%1/small.png", "%1/photo.png"} << 2
        << "velmend-fill: photo.png: cannot use the mask %1/small.png: the mask is 10x10 but the photo is 160x120"
        << QStringList() << QStringList();
    QTest::newRow("a missing mask of its own")
        << QStringList{"--output-dir", "%1/out", "--mask-suffix", "-nomask.png", "%1/photo.png"} << 2
        << "velmend-fill: photo.png: cannot use the mask %1/photo-nomask.png: no such file" << QStringList() << QStringList();
    QTest::newRow("an output over its own photo")
        << QStringList{"--output-dir", "%1", "--mask", "%1/red.png", "%1/photo.png"} << 2
        << "velmend-fill: photo.png: the output %1/photo.png would replace the photo itself" << QStringList() << QStringList();
    // The link points to the test folder itself, so the output path looks different from the
    // photo's but leads to the same file. Comparing the names alone would miss it.
    QTest::newRow("an output over its own photo through a link")
        << QStringList{"--output-dir", "%1/link", "--mask", "%1/red.png", "%1/photo.png"} << 2
        << "velmend-fill: photo.png: the output %1/link/photo.png would replace the photo itself" << QStringList() << QStringList();
    // The output of the first photo is the second photo itself. Writing it would destroy an input
    // that the batch has yet to read or is reading.
    QTest::newRow("an output over another photo of the batch")
        << QStringList{"--output-dir", "%1/batch", "--mask", "%1/red.png", "%1/copy.png", "%1/batch/copy.png"} << 2
        << "velmend-fill: copy.png: the output %1/batch/copy.png would replace an input of this batch"
        << QStringList() << QStringList();
    // Here the output is a link to the other input. The photo behind the link still gets its own
    // output, because that one lands elsewhere.
    QTest::newRow("an output linked to another photo of the batch")
        << QStringList{"--output-dir", "%1/out", "--mask", "%1/red.png", "%1/copy.png", "%1/photo.png"} << 2
        << "velmend-fill: copy.png: the output %1/out/copy.png would replace an input of this batch"
        << QStringList{"%1/out/photo.png"} << QStringList{"%1/out/copy.png=%1/photo.png"};
    // The reverse case: the photo is the link, and the real file already lies where the output
    // would go.
    QTest::newRow("a photo linked into the output folder")
        << QStringList{"--output-dir", "%1/out", "--mask", "%1/red.png", "%1/alias.png"} << 2
        << "velmend-fill: alias.png: the output %1/out/alias.png would replace the photo itself" << QStringList()
        << QStringList{"%1/alias.png=%1/out/alias.png"};
    // The link's target does not exist when the batch starts, so it cannot be recognised as an
    // existing file. Both outputs would still end up in out/photo.png, and the first photo keeps
    // it.
    QTest::newRow("a dangling link to another photo's output")
        << QStringList{"--output-dir", "%1/out", "--mask", "%1/red.png", "%1/photo.png", "%1/copy.png"} << 2
        << "velmend-fill: copy.png: another photo of the same name already goes to %1/out/copy.png"
        << QStringList{"%1/out/photo.png"} << QStringList{"%1/out/copy.png=%1/out/photo.png"};
    // The second path leads through a folder and back, but its last part is photo.png again, so
    // both outputs would have one name. The first photo wins.
    QTest::newRow("two photos of one name")
        << QStringList{"--output-dir", "%1/out", "--mask", "%1/red.png", "%1/photo.png", "%1/batch/../photo.png"} << 2
        << "velmend-fill: photo.png: another photo of the same name already goes to %1/out/photo.png"
        << QStringList{"%1/out/photo.png"} << QStringList();
    // From here on, rows that expect 1 have options that do not go together or a value out of
    // range, while file problems give 2.
    QTest::newRow("no mask option") << QStringList{"--output-dir", "%1/out", "%1/photo.png"} << 1
                                    << "velmend-fill: --output-dir takes either --mask or --mask-suffix"
                                    << QStringList() << QStringList();
    QTest::newRow("both mask options")
        << QStringList{"--output-dir", "%1/out", "--mask", "%1/red.png", "--mask-suffix", "-m.png", "%1/photo.png"}
        << 1 << "velmend-fill: --output-dir takes either --mask or --mask-suffix" << QStringList() << QStringList();
    QTest::newRow("no jobs") << QStringList{"--output-dir", "%1/out", "--mask", "%1/red.png", "--jobs", "0",
                                            "%1/photo.png"}
                             << 1 << "velmend-fill: --jobs takes a number from 1 to 256" << QStringList() << QStringList();
    // A single run, so the message does not begin with a photo's name as those of a batch do.
    QTest::newRow("an exclusion of another size")
        << QStringList{"--exclude", "%1/small.png", "%1/photo.png", "%1/red.png", "%1/out.png"} << 2
        << "velmend-fill: cannot use the exclusion %1/small.png: the mask is 10x10 but the photo is 160x120"
        << QStringList() << QStringList();
    QTest::newRow("both exclusion options")
        << QStringList{"--output-dir", "%1/out", "--mask", "%1/red.png", "--exclude", "%1/blank.png",
                       "--exclude-suffix", "-x.png", "%1/photo.png"}
        << 1 << "velmend-fill: --output-dir takes --exclude or --exclude-suffix, not both" << QStringList()
        << QStringList();
    QTest::newRow("exclusions named after photos without a batch")
        << QStringList{"--exclude-suffix", "-x.png", "%1/photo.png", "%1/red.png", "%1/out.png"} << 1
        << "velmend-fill: --exclude-suffix goes with --output-dir" << QStringList() << QStringList();
    QTest::newRow("jobs without a batch")
        << QStringList{"--jobs", "2", "%1/photo.png", "%1/red.png", "%1/out.png"} << 1
        << "velmend-fill: --jobs goes with --output-dir" << QStringList() << QStringList();
}

void TestVelmendFill::batchFailures()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(QStringList, written);
    QFETCH(QStringList, links);
    // Each row starts from an empty folder, so outputs and links of the row before can neither
    // satisfy the list of written files nor change which paths coincide.
    QDir(dir.path()).removeRecursively();
    QVERIFY(QDir().mkpath(path(QStringLiteral("out"))));
    QVERIFY(QDir().mkpath(path(QStringLiteral("batch"))));
    // Writes the photo and masks again. It has to follow the mkpath calls, which bring back the
    // folder it saves into.
    initTestCase();
    QFile::copy(path(QStringLiteral("photo.png")), path(QStringLiteral("copy.png")));
    QFile::copy(path(QStringLiteral("photo.png")), path(QStringLiteral("batch/copy.png")));
    QVERIFY(QFile::link(dir.path(), path(QStringLiteral("link"))));
    // The real file behind the link in the row with the photo linked into the output folder.
    QFile::copy(path(QStringLiteral("photo.png")), path(QStringLiteral("out/alias.png")));
    for (const QString &link : links) {
        // Splits link=target, so ends[0] is the link to create and ends[1] what it points to. The
        // target need not exist, which the dangling row depends on.
        const QStringList ends = link.arg(dir.path()).split(QLatin1Char('='));
        QVERIFY(QFile::link(ends[1], ends[0]));
    }
    // Several rows aim an output at the photo itself, so its bytes are kept to show afterwards
    // that the refusal came before any write.
    const QByteArray photoBefore = readAll(path(QStringLiteral("photo.png")));
    for (QString &argument : arguments)
        argument = argument.arg(dir.path());
    const Run run = runTool(QStringList{QStringLiteral("--quiet")} + arguments);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.errors.contains(message.arg(dir.path())), qPrintable(run.errors));
    for (const QString &file : written)
        QVERIFY2(QFile::exists(file.arg(dir.path())), qPrintable(file));
    QCOMPARE(readAll(path(QStringLiteral("photo.png"))), photoBefore);
}

void TestVelmendFill::stats()
{
    const Run run = runTool({QStringLiteral("--stats"), QStringLiteral("--seed"), QStringLiteral("1"),
                             path(QStringLiteral("photo.png")), path(QStringLiteral("red.png")),
                             path(QStringLiteral("stats.png"))});
    QCOMPARE(run.exitCode, 0);
    // The multiline option lets ^ and $ match at line ends, so the line is found among the tool's
    // other messages, as this run is not quiet.
    const QRegularExpression line(QStringLiteral("^N=(\\d+) L=(\\d+) candidates=(\\d+) fill_ms=(\\d+)$"),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(run.errors);
    QVERIFY2(match.hasMatch(), qPrintable(run.errors));
    const int masked = paintedPixels(mask);
    // N has to be the number of marked pixels and L the count the schedule gives for that number,
    // so the tool's figures are checked against the engine's own code.
    QCOMPARE(match.captured(1).toInt(), masked);
    QCOMPARE(match.captured(2).toLongLong(), FillSchedule::visitCount(masked));
    // The number of candidates depends on the search, so it has only a lower bound: L itself.
    QVERIFY(match.captured(3).toLongLong() >= match.captured(2).toLongLong());
    // Whether the multi-scale method fell back is said for it alone.
    const QRegularExpression fellBack(QStringLiteral("^multiscale_fell_back_to_exact=(\\d)$"),
                                      QRegularExpression::MultilineOption);
    QVERIFY2(!fellBack.match(run.errors).hasMatch(), qPrintable(run.errors));
    // The source is the one thing that varies, so a different answer about falling back comes from
    // the rectangle alone.
    const auto multiScaleRun = [this](const QString &source) {
        return runTool({QStringLiteral("--stats"), QStringLiteral("--seed"), QStringLiteral("1"),
                        QStringLiteral("--method"), QStringLiteral("multiscale"), QStringLiteral("--source"), source,
                        path(QStringLiteral("photo.png")), path(QStringLiteral("red.png")),
                        path(QStringLiteral("stats-multiscale.png"))});
    };
    // A source around the hole, and one a row high that holds no whole patch.
    for (const auto &[source, expected] : {std::pair{QStringLiteral("0,0,160,120"), QStringLiteral("0")},
                                           std::pair{QStringLiteral("0,5,160,1"), QStringLiteral("1")}}) {
        const Run multiScale = multiScaleRun(source);
        QCOMPARE(multiScale.exitCode, 0);
        const QRegularExpressionMatch said = fellBack.match(multiScale.errors);
        QVERIFY2(said.hasMatch(), qPrintable(multiScale.errors));
        QCOMPARE(said.captured(1), expected);
    }
}

void TestVelmendFill::exclusionIsNeverCopied_data()
{
    QTest::addColumn<QString>("method");
    QTest::newRow("exact") << "exact";
    QTest::newRow("multi-scale") << "multiscale";
}

// A block of a colour found nowhere else in the photo, half under the mask: the
// fill carries it into the hole, unless the rest of it is excluded. Then no
// filled pixel comes near that colour, in a run of its own or in a batch; an
// exclusion with nothing in it changes no byte.
void TestVelmendFill::exclusionIsNeverCopied()
{
    QFETCH(QString, method);
    QImage scene = photo.convertToFormat(QImage::Format_RGB32);
    // Covers columns 56 to 79 and rows 40 to 79. The hole reaches from column 66 to 94 at row 60,
    // so it hides the right part of the block there and leaves columns 56 to 65 showing.
    const QRect block(56, 40, 24, 40);
    const QRgb unique = qRgb(255, 0, 255);
    for (int y = block.top(); y <= block.bottom(); ++y)
        for (int x = block.left(); x <= block.right(); ++x)
            scene.setPixel(x, y, unique);
    QVERIFY(scene.save(path(QStringLiteral("scene.png"))));
    QImage hole(scene.size(), QImage::Format_RGB32);
    hole.fill(qRgb(0, 0, 0));
    // Copied while still black, as the exclusion starts with nothing marked.
    QImage excluded = hole.copy();
    for (int y = 0; y < scene.height(); ++y) {
        for (int x = 0; x < scene.width(); ++x) {
            // The hole comes first, so no pixel is in both masks. At row 60, column 70 is 10 from
            // the centre and joins the hole (100 against 196), while column 60 is 20 away (400)
            // and is excluded as part of the block.
            if ((x - 80) * (x - 80) + (y - 60) * (y - 60) <= 14 * 14)
                hole.setPixel(x, y, qRgb(255, 255, 255));
            else if (block.contains(x, y))
                excluded.setPixel(x, y, qRgb(255, 255, 255));
        }
    }
    // The names are the photo's with -mask.png and -x.png added, which the batch at the end finds
    // by suffix.
    QVERIFY(hole.save(path(QStringLiteral("scene-mask.png"))));
    QVERIFY(excluded.save(path(QStringLiteral("scene-x.png"))));
    QImage black(scene.size(), QImage::Format_RGB32);
    black.fill(qRgb(0, 0, 0));
    QVERIFY(black.save(path(QStringLiteral("scene-none.png"))));

    const QStringList common{QStringLiteral("--quiet"), QStringLiteral("--seed=5"), QStringLiteral("--method"), method};
    const auto fill = [&](const QStringList &extra, const QString &output) {
        const Run run = runTool(common + extra + QStringList{path(QStringLiteral("scene.png")),
                                                             path(QStringLiteral("scene-mask.png")), path(output)});
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    };
    // Filled pixels within 60 of the unique colour in every channel.
    const auto copiesOfTheBlock = [&](const QImage &result) {
        int count = 0;
        for (int y = 0; y < result.height(); ++y) {
            for (int x = 0; x < result.width(); ++x) {
                const QRgb v = result.pixel(x, y);
                // Counts pixels in the hole alone, as the visible block would match too. The
                // limits come from 255, 0, 255 with 60 to spare: above 195 for red and blue, below
                // 60 for green.
                count += qRed(hole.pixel(x, y)) && qRed(v) > 195 && qGreen(v) < 60 && qBlue(v) > 195;
            }
        }
        return count;
    };
    fill({}, QStringLiteral("free.png"));
    // Proves that the colour does enter the hole without an exclusion. If it did not, a count of
    // zero in the next run would show nothing.
    QVERIFY2(copiesOfTheBlock(QImage(path(QStringLiteral("free.png")))) > 20, "the fixture must carry the block in");
    fill({QStringLiteral("--exclude"), path(QStringLiteral("scene-x.png"))}, QStringLiteral("excluded.png"));
    const QImage steered(path(QStringLiteral("excluded.png")));
    QCOMPARE(copiesOfTheBlock(steered), 0);
    // Outside the hole nothing changed.
    for (int y = 0; y < scene.height(); ++y)
        for (int x = 0; x < scene.width(); ++x)
            if (!qRed(hole.pixel(x, y)))
                QCOMPARE(steered.pixel(x, y), scene.pixel(x, y));
    fill({QStringLiteral("--exclude"), path(QStringLiteral("scene-none.png"))}, QStringLiteral("none.png"));
    // Compares file bytes and not pixels: with the same seed, an exclusion that marks nothing must
    // leave no trace in the output.
    QCOMPARE(readAll(path(QStringLiteral("none.png"))), readAll(path(QStringLiteral("free.png"))));

    // A batch takes each photo's own exclusion by its name.
    QDir(dir.path()).mkpath(QStringLiteral("excluding"));
    // For scene.png the suffixes lead to scene-mask.png and scene-x.png beside it, the same files
    // the single run was given by path.
    const Run batch = runTool(common + QStringList{QStringLiteral("--output-dir"), path(QStringLiteral("excluding")),
                                                   QStringLiteral("--mask-suffix"), QStringLiteral("-mask.png"),
                                                   QStringLiteral("--exclude-suffix"), QStringLiteral("-x.png"),
                                                   path(QStringLiteral("scene.png"))});
    QVERIFY2(batch.exitCode == 0, qPrintable(batch.errors));
    // The batch keeps the photo's name in its own folder, and its file must equal the single run's
    // byte for byte.
    QCOMPARE(readAll(path(QStringLiteral("excluding/scene.png"))), readAll(path(QStringLiteral("excluded.png"))));
}

// Runs the tests with a QCoreApplication, so no display is needed; QImage works without one.
QTEST_GUILESS_MAIN(TestVelmendFill)
#include "tst_velmendfill.moc"
