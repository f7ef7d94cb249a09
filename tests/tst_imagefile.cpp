// Reading and writing files: every failure carries a reason a user can act on,
// damaged files are refused, and a failed write never leaves a partial file.

#include "imagefile.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// The fixed seed gives the same picture for the same size on each run. Random values barely
// compress as PNG, so a file's size can be predicted from its pixel count. The OR keeps alpha at
// 255.
QImage noisePicture(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(5);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    return image;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// QImage::save has no switch for progressive output, hence the QImageWriter. A failed write gives
// an empty array, which the test using these bytes checks for before it reads anything.
QByteArray progressiveJpeg(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setProgressiveScanWrite(true);
    return writer.write(image) ? bytes : QByteArray();
}

// The JPEG with its last scan (marker, header and coded data) repeated before its end.
QByteArray withLastScanRepeated(const QByteArray &jpeg, int copies)
{
    // FF DA is the marker that starts a scan. Inside coded data a real FF byte is followed by 00,
    // so the search from the end cannot stop at picture data.
    const qsizetype lastScan = jpeg.lastIndexOf(QByteArray("\xff\xda", 2));
    // The final two bytes are the end-of-image marker, and the copies must go in before it. With
    // 1000 bytes, a last scan at 900 and 3 copies, the result is 998 + 3 x 98 + 2 = 1294 bytes.
    // The count is of extra copies, so 1 already means the scan occurs twice.
    const qsizetype end = jpeg.size() - 2;
    return jpeg.left(end) + jpeg.mid(lastScan, end - lastScan).repeated(copies) + jpeg.right(2);
}

// Replaces any existing file of that name. A short write counts as failure, and the file is closed
// on return, so the caller can use it at once.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A small tmpfs mounted for one test, where the machine lets the test mount one.
class SmallDisk
{
public:
    SmallDisk(const QString &where, const QString &options) : where(where)
    {
        // The mount point has to exist before mount runs. If mount cannot be started or exits with
        // an error, the result is not 0 and the object stays unmounted, which callers turn into a
        // skip.
        QDir().mkpath(where);
        mounted = QProcess::execute(QStringLiteral("mount"),
                                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), options,
                                     QStringLiteral("tmpfs"), where}) == 0;
    }
    // Unmounting here also covers tests that return early from a failed check. Files on the disk
    // must be closed by then, or umount finds it busy.
    ~SmallDisk()
    {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {where});
    }
    bool isMounted() const { return mounted; }

private:
    QString where;
    bool mounted = false;
};

} // namespace

// Qt Test runs initTestCase first, then each private slot in order, once per row of its _data
// partner. All tests share one temporary folder: readReasons needs the files initTestCase makes
// there, and writeReasons needs its folder.png too.
class TestImageFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readReasons_data();
    void readReasons();
    void tooLargeSaysSo();
    void costlyJpegsAreRefusedBeforeDecoding_data();
    void costlyJpegsAreRefusedBeforeDecoding();
    void writeReasons_data();
    void writeReasons();
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
    void asSentence();

private:
    // Only joins the names; nothing is created or checked, so it also serves for files that must
    // be missing.
    QString path(const QString &name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// A failed check here makes Qt Test skip the remaining tests, so none runs on incomplete sample
// files.
void TestImageFile::initTestCase()
{
    QVERIFY(dir.isValid());
    const QByteArray jpeg = encoded(noisePicture(QSize(64, 48)), "jpg");
    QVERIFY(writeBytes(path(QStringLiteral("whole.jpg")), jpeg));
    QVERIFY(writeBytes(path(QStringLiteral("half.jpg")), jpeg.left(jpeg.size() / 2)));
    QVERIFY(writeBytes(path(QStringLiteral("nearly.jpg")), jpeg.left(jpeg.size() - 40)));
    QByteArray scrambled = jpeg;
    for (int i = scrambled.size() / 2; i < scrambled.size() / 2 + 64; ++i)
        scrambled[i] = char(0xff); // a run of marker bytes in the middle of the coded data
    QVERIFY(writeBytes(path(QStringLiteral("scrambled.jpg")), scrambled));
    const QByteArray png = encoded(noisePicture(QSize(64, 48)), "png");
    QVERIFY(writeBytes(path(QStringLiteral("half.png")), png.left(png.size() / 2)));
    // The suffix claims PNG but the content is plain text, so this file shows what happens when
    // the two disagree.
    QVERIFY(writeBytes(path(QStringLiteral("notes.png")), "this is not an image"));
    QVERIFY(writeBytes(path(QStringLiteral("locked.png")), png));
    // Permissions are removed only after the content is written; the other way round, an ordinary
    // user could not fill the file.
    QFile::setPermissions(path(QStringLiteral("locked.png")), QFileDevice::Permissions());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("folder.png")));
    // Nothing ever writes to this pipe. An ordinary blocking open for reading would wait for a
    // writer, so reading it carelessly hangs the test.
    QCOMPARE(mkfifo(qPrintable(path(QStringLiteral("pipe.png"))), 0600), 0);
}

void TestImageFile::readReasons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason"); // empty: the file reads
    QTest::newRow("whole JPEG") << "whole.jpg" << "";
    QTest::newRow("missing") << "missing.png" << "no such file";
    QTest::newRow("a folder") << "folder.png" << "it is a folder, not a file";
    QTest::newRow("a pipe") << "pipe.png" << "not a regular file (a pipe, device or socket)";
    QTest::newRow("not an image") << "notes.png" << "not an image, or an image format that cannot be read";
    // The expected text stops at the bracket because reasons are compared by their beginning; the
    // detail that follows is left open.
    QTest::newRow("JPEG cut in half") << "half.jpg" << "the file is damaged (";
    QTest::newRow("JPEG cut before its end") << "nearly.jpg" << "the file is damaged (";
    QTest::newRow("JPEG with garbage inside") << "scrambled.jpg" << "the file is damaged (";
    QTest::newRow("PNG cut in half") << "half.png" << "the file is damaged or incomplete";
    QTest::newRow("unreadable") << "locked.png" << "Permission denied";
}

void TestImageFile::readReasons()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    if (name == QLatin1String("locked.png") && geteuid() == 0)
        QSKIP("root reads any file; the command-line tool's test checks this case as another user");
    QImage image;
    QString why;
    const bool read = ImageFile::read(path(name), &image, &why);
    QCOMPARE(read, reason.isEmpty());
    QCOMPARE(image.isNull(), !read);
    // Every string starts with an empty one, so startsWith alone would accept a stray reason after
    // a successful read. Success therefore demands an empty reason.
    QVERIFY2(reason.isEmpty() ? why.isEmpty() : why.startsWith(reason), qPrintable(why));
}

void TestImageFile::tooLargeSaysSo()
{
    QVERIFY(writeBytes(path(QStringLiteral("wide.png")), encoded(noisePicture(QSize(1200, 1000)), "png")));
    // The limit applies to the whole process. It is put back before the first check after the
    // read, because a failing check returns at once and would leave later tests with 1 MB. The
    // picture needs 1200 x 1000 x 4 = 4,800,000 bytes, well past that.
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1);
    QImage image;
    QString why;
    const bool read = ImageFile::read(path(QStringLiteral("wide.png")), &image, &why);
    QImageReader::setAllocationLimit(limit);
    QVERIFY(!read);
    QVERIFY2(why.startsWith(QLatin1String("the image is too large to open")), qPrintable(why));
}

void TestImageFile::costlyJpegsAreRefusedBeforeDecoding_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<int>("limitMB"); // Qt's allocation limit for the read
    QTest::addColumn<QString>("reason"); // how it starts; empty when the file reads
    const QImage picture = noisePicture(QSize(500, 500));
    const QByteArray sequential = encoded(picture, "jpg");
    // Both files hold the same picture, so the differing results at 1 MB come from the way it is
    // coded.
    const QByteArray progressive = progressiveJpeg(picture);
    // 500 x 500 x 4 bytes fit 1 MB; with the coefficients a progressive file keeps, they do not.
    QTest::newRow("sequential within 1 MB") << sequential << 1 << QString();
    QTest::newRow("progressive within the default budget") << progressive << ImageFile::AllocationLimitMB << QString();
    QTest::newRow("progressive past 1 MB with its coefficients")
        << progressive << 1 << "the image is too large to open (decoding it would take about 2 MB, more than the 1 MB";
    // Every repeat is one more walk over all blocks; thousands cost minutes.
    QTest::newRow("progressive scan repeated") << withLastScanRepeated(progressive, 3) << ImageFile::AllocationLimitMB
                                               << "the file is damaged (a scan codes again";
    QTest::newRow("sequential scan repeated") << withLastScanRepeated(sequential, 1) << ImageFile::AllocationLimitMB
                                              << "the file is damaged (a scan codes again";
}

void TestImageFile::costlyJpegsAreRefusedBeforeDecoding()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(int, limitMB);
    QFETCH(QString, reason);
    QVERIFY(!jpeg.isEmpty());
    QVERIFY(writeBytes(path(QStringLiteral("costly.jpg")), jpeg));
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(limitMB);
    QImage image;
    QString why;
    const bool read = ImageFile::read(path(QStringLiteral("costly.jpg")), &image, &why);
    QImageReader::setAllocationLimit(limit);
    QCOMPARE(read, reason.isEmpty());
    // JPEG loses detail, so the pixels could not be compared with the noise exactly; a successful
    // read is checked by its size.
    QVERIFY2(reason.isEmpty() ? image.size() == QSize(500, 500) : why.startsWith(reason), qPrintable(why));
}

void TestImageFile::writeReasons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no suffix") << "plain" << "the name has no suffix (such as .jpg or .png) to choose a format";
    QTest::newRow("GIF") << "picture.gif" << "images cannot be written in the format .gif";
    // The parent folder is deliberately absent: writing is expected to report that, not to create
    // it.
    QTest::newRow("missing folder") << "no/folder/out.png" << "No such file or directory";
    QTest::newRow("a folder's name") << "folder.png" << "Filename refers to a directory";
    QTest::newRow("too wide for JPEG")
        << "wide.jpg" << "the image cannot be stored as .jpg (Maximum supported image dimension is 65500 pixels)";
    QTest::newRow("read-only folder") << "readonly/out.png" << "Read-only file system";
}

void TestImageFile::writeReasons()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    // Declared outside the if so that the mount lasts until the write has been tried. Building it
    // in place with emplace leaves just one object, and so one unmount.
    std::optional<SmallDisk> readOnly;
    if (name.startsWith(QLatin1String("readonly/"))) {
        // A read-only mount refuses writes even from root, which permission bits would not do.
        readOnly.emplace(path(QStringLiteral("readonly")), QStringLiteral("ro,size=64k"));
        if (!readOnly->isMounted())
            QSKIP("this machine does not let the test mount a read-only tmpfs");
    }
    // 70000 is above JPEG's limit of 65500, while a height of 1 keeps the picture small.
    const QImage image = name == QLatin1String("wide.jpg") ? noisePicture(QSize(70000, 1)) : noisePicture(QSize(8, 8));
    QString why;
    QVERIFY(!ImageFile::write(image, path(name), 100, &why));
    QVERIFY2(why.startsWith(reason), qPrintable(why));
}

// A disk that fills up takes only part of a write; that must fail with the
// system's reason and leave neither a partial file nor a temporary one, also
// when the disk fills up within the last few kilobytes, which Qt's write buffer
// held back until the file was committed.
void TestImageFile::fullDiskKeepsTheOldFile_data()
{
    QTest::addColumn<int>("spaceLeft"); // bytes free on the disk before the save
    QTest::addColumn<int>("overBy");    // how much larger the saved file is than that
    // -1 means no filler file. The 600 x 600 picture holds about 1,080,000 bytes of colour, far
    // more than the 256 KB disk.
    QTest::newRow("large file") << -1 << 0;
    QTest::newRow("nothing left, 2 KB file") << 0 << 2048;
    QTest::newRow("8 KB left, 3 KB over") << 8192 << 3000;
    QTest::newRow("16 KB left, 1 KB over") << 16384 << 1000;
    QTest::newRow("32 KB left, 15 KB over") << 32768 << 15000;
}

void TestImageFile::fullDiskKeepsTheOldFile()
{
    QFETCH(int, spaceLeft);
    QFETCH(int, overBy);
    // Declared before the QFile below, so it is destroyed after it and the file is closed when the
    // disk is unmounted.
    const SmallDisk disk(path(QStringLiteral("small")), QStringLiteral("size=256k"));
    if (!disk.isMounted())
        QSKIP("this machine does not let the test mount a small tmpfs");
    const QString target = path(QStringLiteral("small/photo.png"));
    // Written before free space is measured, so the blocks it takes are already counted.
    QVERIFY(writeBytes(target, "old contents"));

    QImage picture = noisePicture(QSize(600, 600));
    if (spaceLeft >= 0) {
        // A noise picture of about the size wanted, and a filler file that leaves spaceLeft.
        const int wanted = spaceLeft + overBy;
        // Noise takes about 3 bytes a pixel, or 192 a row of 64. For 8192 + 3000 = 11192 that
        // gives 58 rows, 11136 bytes before PNG's own overhead. The max prevents a height of zero.
        picture = noisePicture(QSize(64, std::max(1, wanted / (3 * 64))));
        // The trial save goes outside the small disk, where it has room, to learn the real file
        // size without using the space under test.
        const QString probe = path(QStringLiteral("probe.png"));
        QVERIFY(ImageFile::write(picture, probe, 100));
        const qint64 size = QFileInfo(probe).size();
        // The lower bound ensures that the file cannot fit; the upper one keeps the shortfall
        // below 16 KB, so that the disk fills near the end of the save.
        QVERIFY2(size > spaceLeft && size < spaceLeft + 16384, qPrintable(QString::number(size)));
        struct statvfs stats;
        QCOMPARE(statvfs(qPrintable(path(QStringLiteral("small"))), &stats), 0);
        const qint64 available = qint64(stats.f_bavail) * qint64(stats.f_frsize);
        QVERIFY(available > spaceLeft);
        // With 258048 bytes available and 8192 to be left, the filler is 249856 bytes.
        QVERIFY(writeBytes(path(QStringLiteral("small/filler")), QByteArray(available - spaceLeft, 'x')));
        QCOMPARE(statvfs(qPrintable(path(QStringLiteral("small"))), &stats), 0);
        // Files occupy whole blocks, so this holds only if spaceLeft is a multiple of the block
        // size. Keep to such values when adding rows; the present ones are multiples of 4096.
        QCOMPARE(qint64(stats.f_bavail) * qint64(stats.f_frsize), qint64(spaceLeft));
    }
    QString why;
    QVERIFY(!ImageFile::write(picture, target, 100, &why));
    QCOMPARE(why, QStringLiteral("No space left on device"));
    QStringList left = QDir(path(QStringLiteral("small"))).entryList(QDir::Files);
    // The row without a filler has nothing to remove, and the call then does nothing.
    left.removeAll(QStringLiteral("filler"));
    QCOMPARE(left, QStringList{QStringLiteral("photo.png")});
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("old contents"));
}

// The first letter is raised and a full stop added. A stop inside the closing bracket does not
// count as the end, and an empty reason stays empty instead of becoming a lone stop.
void TestImageFile::asSentence()
{
    QCOMPARE(ImageFile::asSentence(QStringLiteral("no such file")), QStringLiteral("No such file."));
    QCOMPARE(ImageFile::asSentence(QStringLiteral("Permission denied")), QStringLiteral("Permission denied."));
    QCOMPARE(ImageFile::asSentence(QStringLiteral("the file is damaged (bad data.)")),
             QStringLiteral("The file is damaged (bad data.)."));
    QCOMPARE(ImageFile::asSentence(QString()), QString());
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestImageFile)
#include "tst_imagefile.moc"
