// Photos whose metadata (EXIF, XMP, IPTC, ICC) has been mutated at random, with
// a fixed seed, in every format that carries metadata: each opens or is refused
// with a reason, and each that opens saves or is refused with a reason, never
// crashing; the sanitizer build runs the same cases.

#include "imagefile.h"
#include "phototestsupport.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Where the metadata lies in a file: from each signature on, for as many bytes
// as a metadata block of the fixtures takes.
std::vector<std::pair<qsizetype, qsizetype>> metadataRanges(const QByteArray &file)
{
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    const QByteArray signatures[] = {"Exif", "http://ns.adobe.com/xap", "ICC_PROFILE", "iCCP", "ICCP",
                                     "Photoshop", "8BIM", "<x:xmpmeta", QByteArray("MM\0*", 4),
                                     QByteArray("II*\0", 4), "acsp", "eXIf", "XMP "};
    for (const QByteArray &needle : signatures) {
        for (qsizetype at = file.indexOf(needle); at >= 0; at = file.indexOf(needle, at + 1))
            ranges.emplace_back(at, std::min<qsizetype>(file.size() - at, 1500));
    }
    return ranges;
}

QByteArray mutated(QByteArray file, const std::vector<std::pair<qsizetype, qsizetype>> &ranges,
                   QRandomGenerator &random)
{
    const auto &[start, length] = ranges[random.bounded(std::uint32_t(ranges.size()))];
    const int edits = 1 + int(random.bounded(8u));
    for (int e = 0; e < edits; ++e) {
        const qsizetype at = start + qsizetype(random.bounded(std::uint32_t(length)));
        switch (random.bounded(4u)) {
        case 0: // a random byte
            file[at] = char(random.bounded(256u));
            break;
        case 1: // a count or offset made huge
            file[at] = char(0xff);
            break;
        case 2: // a count or offset made zero
            file[at] = 0;
            break;
        default: // a bit flipped
            file[at] = char(file[at] ^ char(1 << random.bounded(8u)));
            break;
        }
    }
    if (random.bounded(10u) == 0) // now and then the block is cut short as well
        file.remove(start + qsizetype(random.bounded(std::uint32_t(length))), qsizetype(random.bounded(64u)));
    return file;
}

} // namespace

class TestMetadataFuzz : public QObject
{
    Q_OBJECT

private slots:
    void mutatedMetadata_data();
    void mutatedMetadata();
};

void TestMetadataFuzz::mutatedMetadata_data()
{
    QTest::addColumn<QString>("format");
    for (const char *format : {"jpg", "png", "webp", "tif"})
        QTest::newRow(format) << QString::fromLatin1(format);
}

void TestMetadataFuzz::mutatedMetadata()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A phone photo with EXIF (and its thumbnail), XMP, IPTC and a profile, in this format.
    QImage picture = gradientPicture(QSize(48, 32), QImage::Format_RGB32);
    picture.setColorSpace(QColorSpace::AdobeRgb);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(picture.save(&buffer, qPrintable(format)));
    const QByteArray fixture = withPhoneMetadata(encoded, 6);
    const auto ranges = metadataRanges(fixture);
    QVERIFY2(ranges.size() >= 2, qPrintable(QString::number(ranges.size())));

    QRandomGenerator random(20261216);
    const QString input = dir.filePath(QStringLiteral("fuzz.") + format);
    int opened = 0;
    for (int round = 0; round < 250; ++round) {
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(mutated(fixture, ranges, random));
        file.close();
        Photo photo;
        QString reason;
        const bool read = ImageFile::read(input, &photo, &reason);
        QCOMPARE(reason.isEmpty(), read);
        QCOMPARE(photo.image.isNull(), !read);
        if (!read)
            continue;
        ++opened;
        for (const char *out : {"jpg", "png"}) {
            QString why;
            ImageFile::WriteReport report;
            const bool written = ImageFile::write(photo, dir.filePath(QStringLiteral("out.") + QLatin1String(out)),
                                                  ImageFile::WriteOptions(), &why, &report);
            QVERIFY2(written ? why.isEmpty() : !why.isEmpty(), qPrintable(why));
        }
    }
    QVERIFY(opened > 0); // most mutations leave the pixels readable
}

QTEST_GUILESS_MAIN(TestMetadataFuzz)
#include "tst_metadatafuzz.moc"
