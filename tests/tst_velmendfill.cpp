// The command-line tool: its exit codes and messages, its masks and options, and
// that it writes exactly the pixels the engine gives the editor.

#include "enginetestsupport.h"
#include "fillschedule.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run
{
    int exitCode = -1;
    QString errors;
};

Run runTool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(VELMEND_FILL_TOOL), arguments);
    if (!process.waitForFinished(120000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// White-on-black and red-on-transparent forms of the same mask.
QImage whiteOnBlack(const QImage &mask)
{
    QImage file(mask.size(), QImage::Format_RGB32);
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            file.setPixel(x, y, mask.pixel(x, y) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return file;
}

} // namespace

class TestVelmendFill : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void usageErrors_data();
    void usageErrors();
    void fileErrors_data();
    void fileErrors();
    void failedWriteKeepsTheOldFile();
    void nothingToFillWritesThePhoto();
    void fillMatchesTheEngine_data();
    void fillMatchesTheEngine();
    void stats();

private:
    QString path(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    QImage photo;
    QImage mask;
};

void TestVelmendFill::initTestCase()
{
    QVERIFY(dir.isValid());
    photo = loadPhoto(QStringLiteral("coffee.png")).copy(200, 120, 160, 120);
    QVERIFY(!photo.isNull());
    QVERIFY(photo.save(path(QStringLiteral("photo.png"))));
    mask = discMask(photo.size(), QPoint(80, 60), 12);
    QVERIFY(mask.save(path(QStringLiteral("red.png"))));
    QVERIFY(whiteOnBlack(mask).save(path(QStringLiteral("white.png"))));
    QImage blank(photo.size(), QImage::Format_ARGB32);
    blank.fill(0);
    QVERIFY(blank.save(path(QStringLiteral("blank.png"))));
    QVERIFY(QImage(10, 10, QImage::Format_RGB32).save(path(QStringLiteral("small.png"))));
}

void TestVelmendFill::usageErrors_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("mask");
    QTest::newRow("no seed number") << QStringList{QStringLiteral("--seed"), QStringLiteral("x")} << "red.png";
    QTest::newRow("quality too high") << QStringList{QStringLiteral("--quality"), QStringLiteral("101")} << "red.png";
    QTest::newRow("three numbers") << QStringList{QStringLiteral("--source"), QStringLiteral("1,2,3")} << "red.png";
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--frobnicate")} << "red.png";
    QTest::newRow("mask of another size") << QStringList() << "small.png";
}

void TestVelmendFill::usageErrors()
{
    QFETCH(QStringList, options);
    QFETCH(QString, mask);
    const Run run = runTool(options + QStringList{path(QStringLiteral("photo.png")), path(mask),
                                                  path(QStringLiteral("out.png"))});
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.errors.contains(QLatin1String("velmend-fill")));
    QVERIFY(!QFile::exists(path(QStringLiteral("out.png"))));
    QCOMPARE(runTool({path(QStringLiteral("photo.png"))}).exitCode, 1);
}

void TestVelmendFill::fileErrors_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::newRow("missing photo") << "none.png" << "out.png";
    QTest::newRow("no suffix") << "photo.png" << "out";
    QTest::newRow("no GIF writer") << "photo.png" << "out.gif";
    QTest::newRow("missing folder") << "photo.png" << "no/such/folder/out.png";
}

void TestVelmendFill::fileErrors()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    const Run run = runTool({QStringLiteral("--quiet"), path(input), path(QStringLiteral("red.png")), path(output)});
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.errors.contains(QLatin1String("cannot")));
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
    QVERIFY(run.errors.contains(QLatin1String("nothing to fill")));
    QCOMPARE(QImage(path(QStringLiteral("same.png"))).convertToFormat(QImage::Format_RGB32),
             photo.convertToFormat(QImage::Format_RGB32));
}

void TestVelmendFill::fillMatchesTheEngine_data()
{
    QTest::addColumn<QString>("maskFile");
    QTest::addColumn<QRect>("source");
    QTest::newRow("red on transparent") << "red.png" << QRect();
    QTest::newRow("white on black") << "white.png" << QRect();
    QTest::newRow("given source") << "red.png" << QRect(5, 5, 60, 40);
}

void TestVelmendFill::fillMatchesTheEngine()
{
    QFETCH(QString, maskFile);
    QFETCH(QRect, source);
    QStringList arguments{QStringLiteral("--seed"), QStringLiteral("31337"), QStringLiteral("--quiet")};
    FillRequest request = editorRequest(photo, mask, 31337);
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

void TestVelmendFill::stats()
{
    const Run run = runTool({QStringLiteral("--stats"), QStringLiteral("--seed"), QStringLiteral("1"),
                             path(QStringLiteral("photo.png")), path(QStringLiteral("red.png")),
                             path(QStringLiteral("stats.png"))});
    QCOMPARE(run.exitCode, 0);
    const QRegularExpression line(QStringLiteral("^N=(\\d+) L=(\\d+) candidates=(\\d+) fill_ms=(\\d+)$"),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(run.errors);
    QVERIFY2(match.hasMatch(), qPrintable(run.errors));
    const int masked = paintedPixels(mask);
    QCOMPARE(match.captured(1).toInt(), masked);
    QCOMPARE(match.captured(2).toLongLong(), FillSchedule::visitCount(masked));
    QVERIFY(match.captured(3).toLongLong() >= match.captured(2).toLongLong());
}

QTEST_GUILESS_MAIN(TestVelmendFill)
#include "tst_velmendfill.moc"
