#include "imagefile.h"

#include "changemap.h"
#include "heiffile.h"
#include "imageioreports.h"
#include "jpeglibsupport.h"
#include "jpegpatchwriter.h"
#include "orientation.h"
#include "tifffile.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QTransform>

#include <cerrno>
#include <new>
#include <stdexcept>

#include <unistd.h>

namespace ImageFile {

namespace {

void setReason(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
}

QString tooLargeToOpen()
{
    return QStringLiteral("the image is too large to open (its pixels would take more than %1 MB)")
        .arg(QImageReader::allocationLimit());
}

QString readFailure(const QImageReader &reader, const QFile &file, const ImageIoReports &reports)
{
    if (reports.tooLarge())
        return tooLargeToOpen();
    switch (reader.error()) {
    case QImageReader::UnsupportedFormatError:
        return QStringLiteral("not an image, or an image format that cannot be read");
    case QImageReader::InvalidDataError:
        return QStringLiteral("the file is damaged or incomplete");
    case QImageReader::DeviceError:
        return file.errorString();
    default:
        return reader.errorString();
    }
}

QString notEnoughMemoryFor(const QSize &size)
{
    return QStringLiteral("not enough memory to open it (%1x%2 pixels)").arg(size.width()).arg(size.height());
}

// Whether a read that failed did so because the pixels could not be allocated:
// Qt's readers report that as damaged data.
bool lacksMemoryFor(const QSize &size, QImage::Format format)
{
    if (!size.isValid())
        return false;
    const QImage pixels(size, format == QImage::Format_Invalid ? QImage::Format_ARGB32 : format);
    return pixels.isNull();
}

// Why a file is too short to hold the pixels its header declares, or nothing. A
// few hundred bytes can declare a picture of gigabytes; such a file is refused
// before its pixels are allocated and decoded into grey.
QString implausibleSize(const QByteArray &format, QIODevice *device, qint64 fileSize, const QByteArray &jpegBytes)
{
    qint64 least = -1;
    QSize declared;
    if (format == "jpeg") {
        least = leastCodedSize(jpegBytes);
        declared = QImageReader(device, format).size();
    } else if (format == "png") {
        // Deflate packs at most about 1032 bytes into one; the smallest rows are
        // one bit a pixel and a filter byte.
        declared = QImageReader(device, format).size();
        if (declared.isValid())
            least = qint64(declared.height()) * (1 + (qint64(declared.width()) + 7) / 8) / 1032;
    }
    device->seek(0);
    if (least <= fileSize)
        return QString();
    return QStringLiteral("the file is damaged (%1 bytes cannot hold the %2x%3 pixels it declares)")
        .arg(fileSize)
        .arg(declared.width())
        .arg(declared.height());
}

// Why decoding a JPEG would cost far more than its pixels, or nothing: scans
// that go over what earlier ones completed, each a walk over every block, and
// the coefficients libjpeg keeps for a file of several scans, which Qt's
// allocation limit does not count. Checked before Qt's reader runs.
QString costlyJpeg(const QByteArray &jpegBytes)
{
    const int scans = soundScanCount(jpegBytes);
    if (scans < 0)
        return QStringLiteral("the file is damaged (a scan codes again what earlier scans completed)");
    const qint64 need = decodingBytes(jpegBytes, scans);
    const int limitMB = QImageReader::allocationLimit();
    if (limitMB > 0 && need > qint64(limitMB) * 1024 * 1024)
        return QStringLiteral("the image is too large to open (decoding it would take about %1 MB, more than the %2 "
                              "MB allowed)")
            .arg((need + 1024 * 1024 - 1) / (1024 * 1024))
            .arg(limitMB);
    return QString();
}

// Writes all of data or says why not: a device may take only part of a write
// (a full disk does), which must not pass for success.
bool writeAll(QSaveFile &file, const QByteArray &data)
{
    qint64 done = 0;
    while (done < data.size()) {
        const qint64 written = file.write(data.constData() + done, data.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// The one place where every save ends: the bytes go to a temporary file beside
// path, are flushed and synced to the disk, and only then replace path. Each
// step's result is checked, so that a full disk or a failing device fails the
// save and leaves an existing file as it was. The file is unbuffered because
// QSaveFile::commit() does not report a failure to flush what Qt's own write
// buffer (the last 16 KB) still held.
bool commitFile(const QString &path, const QByteArray &data, QString *reason)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        setReason(reason, file.errorString());
        return false;
    }
    const auto fail = [&](const QString &why) {
        setReason(reason, why);
        file.cancelWriting();
        return false;
    };
    if (!writeAll(file, data) || !file.flush())
        return fail(file.errorString());
    // Filesystems that allocate late (and network ones) report a full disk only here.
    if (::fsync(file.handle()) != 0)
        return fail(qt_error_string(errno));
    if (!file.commit()) {
        setReason(reason, file.errorString());
        return false;
    }
    return true;
}

bool isLossy(const QByteArray &format)
{
    return format == "jpg" || format == "jpeg" || format == "webp";
}

bool isJpeg(const QByteArray &format)
{
    return format == "jpg" || format == "jpeg";
}

// The original's blocks with only the changed ones encoded again, where that
// applies; false, with the reason in the report, where the whole image must be
// encoded instead.
bool encodeFromOriginalBlocks(const Photo &photo, const QImage &knownChanges, QByteArray *encoded,
                              WriteReport *report)
{
    const QImage changed = knownChanges.isNull() ? ChangeMap::between(JpegPatchWriter::openedImage(photo.jpegBytes), photo.image)
                                                 : knownChanges;
    if (changed.isNull()) {
        report->jpegReencodedBecause = QStringLiteral("the image no longer matches the original file");
        return false;
    }
    const JpegPatch patch = JpegPatchWriter::write(photo.jpegBytes, photo.image, changed);
    if (!patch.applied()) {
        report->jpegReencodedBecause = patch.reason;
        return false;
    }
    *encoded = patch.bytes;
    report->jpegMcus = patch.mcus;
    report->jpegMcusReencoded = patch.touchedMcus;
    return true;
}

bool encode(const QImage &image, const QByteArray &format, const WriteOptions &options, QByteArray *encoded,
            QString *reason)
{
    if (format == "tif" || format == "tiff") {
        QString why;
        if (TiffFile::write(image, encoded, &why))
            return true;
        setReason(reason, QStringLiteral("the image cannot be stored as .%1 (%2)").arg(QString::fromLatin1(format), why));
        return false;
    }
    QBuffer buffer(encoded);
    buffer.open(QIODevice::WriteOnly);
    const ImageIoReports reports;
    QImageWriter writer(&buffer, format);
    // A lossless format loses nothing by compression; Qt maps a PNG quality of
    // 100 to no compression at all, so those get zlib's default instead.
    writer.setQuality(isLossy(format) ? (options.quality < 0 ? 100 : options.quality) : -1);
    if (writer.write(image))
        return true;
    const QString why = reports.jpegProblems().isEmpty() ? writer.errorString() : reports.jpegProblems().first();
    setReason(reason, QStringLiteral("the image cannot be stored as .%1 (%2)").arg(QString::fromLatin1(format), why));
    return false;
}

bool readPhoto(const QString &path, Photo *photo, QString *reason)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        setReason(reason, QStringLiteral("no such file"));
        return false;
    }
    if (info.isDir()) {
        setReason(reason, QStringLiteral("it is a folder, not a file"));
        return false;
    }
    // A pipe or device would block the read, or never end.
    if (!info.isFile()) {
        setReason(reason, QStringLiteral("not a regular file (a pipe, device or socket)"));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setReason(reason, file.errorString());
        return false;
    }
    const ImageIoReports reports;
    const QByteArray format = QImageReader::imageFormat(&file);
    file.seek(0);
    if (HeifFile::recognises(file.peek(HeifFile::SignatureSize))) {
        // Its reason says what the decoding would take, or whose limit refused it.
        bool tooLarge = false;
        return HeifFile::read(&file, photo, &tooLarge, reason);
    }
    // A JPEG's bytes stay with the document, so that a save can keep its blocks.
    QByteArray jpegBytes;
    QBuffer jpegBuffer(&jpegBytes);
    QIODevice *device = &file;
    if (format == "jpeg") {
        jpegBytes = file.readAll();
        jpegBuffer.open(QIODevice::ReadOnly);
        device = &jpegBuffer;
    }

    if (const QString why = implausibleSize(format, device, file.size(), jpegBytes); !why.isEmpty()) {
        setReason(reason, why);
        return false;
    }
    if (const QString why = format == "jpeg" ? costlyJpeg(jpegBytes) : QString(); !why.isEmpty()) {
        setReason(reason, why);
        return false;
    }

    QImage stored;
    QImageIOHandler::Transformations orientation = QImageIOHandler::TransformationNone;
    if (format == "tiff" && TiffFile::hasStraightAlpha(device)) {
        QString why;
        stored = TiffFile::readStraightAlpha(device, &orientation, &why);
        if (stored.isNull()) {
            setReason(reason, reports.tooLarge() ? tooLargeToOpen() : why);
            return false;
        }
    } else {
        QImageReader reader(device, format);
        reader.setAutoTransform(false);
        const QSize declared = reader.size();
        const QImage::Format declaredFormat = reader.imageFormat();
        stored = reader.read();
        orientation = reader.transformation();
        if (!reports.jpegProblems().isEmpty()) {
            setReason(reason, QStringLiteral("the file is damaged (%1)").arg(reports.jpegProblems().first()));
            return false;
        }
        if (stored.isNull()) {
            setReason(reason, lacksMemoryFor(declared, declaredFormat) ? notEnoughMemoryFor(declared)
                                                                       : readFailure(reader, file, reports));
            return false;
        }
    }
    photo->image = Orientation(orientation, stored.size()).turnedUpright(stored);
    photo->turnedUpright = orientation != QImageIOHandler::TransformationNone;
    if (photo->image.isNull()) {
        setReason(reason, QStringLiteral("not enough memory to turn the image upright"));
        return false;
    }
    photo->metadata = format == "jpeg" ? PhotoMetadata::fromBytes(jpegBytes) : PhotoMetadata::fromFile(path);
    photo->jpegBytes = std::move(jpegBytes);
    return true;
}

bool writePhoto(const Photo &photo, const QString &path, const WriteOptions &options, QString *reason,
                WriteReport *report)
{
    if (photo.image.isNull()) {
        setReason(reason, QStringLiteral("there is no image to write"));
        return false;
    }
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (format.isEmpty()) {
        setReason(reason, QStringLiteral("the name has no suffix (such as .jpg or .png) to choose a format"));
        return false;
    }
    if (!QImageWriter::supportedImageFormats().contains(format) && !HeifFile::writes(format)) {
        setReason(reason, QStringLiteral("images cannot be written in the format .%1").arg(QString::fromLatin1(format)));
        return false;
    }

    // Encoded in memory first, so that the metadata can go in and what reaches
    // the disk is checked as one write.
    WriteReport written;
    QByteArray encoded;
    // HEIF takes its metadata while it is encoded.
    const bool isHeif = HeifFile::writes(format);
    if (isHeif && !HeifFile::write(photo, format, options.quality, &encoded, &written.metadataLeftOut, reason))
        return false;
    const bool fromBlocks = isJpeg(format) && !options.reencode && !photo.jpegBytes.isEmpty()
        && encodeFromOriginalBlocks(photo, options.changedPixels, &encoded, &written);
    if (!fromBlocks && !isHeif && !encode(photo.image, format, options, &encoded, reason))
        return false;
    // An unchanged JPEG is its original file, metadata and all.
    const bool unchanged = fromBlocks && written.jpegMcusReencoded == 0;
    if (!photo.metadata.isEmpty() && !unchanged && !isHeif) {
        // Kept blocks keep the original's orientation, and its tag with them.
        const auto orientation = photo.turnedUpright && !fromBlocks ? PhotoMetadata::OrientationTag::Normal
                                                                    : PhotoMetadata::OrientationTag::Kept;
        if (!PhotoMetadata::canCarry(format))
            written.metadataLeftOut =
                QStringLiteral(".%1 files cannot carry the photo's metadata").arg(QString::fromLatin1(format));
        else
            written.metadataLeftOut = photo.metadata.embedInto(&encoded, photo.image.size(), orientation);
    }
    if (report)
        *report = written;
    return commitFile(path, encoded, reason);
}

} // namespace

void allowLargeImages()
{
    QImageReader::setAllocationLimit(AllocationLimitMB);
}

bool read(const QString &path, Photo *photo, QString *reason)
{
    *photo = Photo();
    try {
        if (readPhoto(path, photo, reason))
            return true;
    } catch (const std::bad_alloc &) {
        setReason(reason, QStringLiteral("not enough memory to open it"));
    } catch (const std::exception &error) {
        setReason(reason, QString::fromLocal8Bit(error.what()));
    }
    *photo = Photo();
    return false;
}

bool read(const QString &path, QImage *image, QString *reason)
{
    Photo photo;
    const bool read = ImageFile::read(path, &photo, reason);
    *image = std::move(photo.image);
    return read;
}

bool write(const Photo &photo, const QString &path, const WriteOptions &options, QString *reason,
           WriteReport *report)
{
    if (report)
        *report = WriteReport();
    try {
        return writePhoto(photo, path, options, reason, report);
    } catch (const std::bad_alloc &) {
        setReason(reason, QStringLiteral("not enough memory to save it"));
    } catch (const std::exception &error) {
        setReason(reason, QString::fromLocal8Bit(error.what()));
    }
    return false;
}

bool write(const QImage &image, const QString &path, int quality, QString *reason)
{
    Photo photo;
    photo.image = image;
    WriteOptions options;
    options.quality = quality;
    return write(photo, path, options, reason);
}

QString asSentence(const QString &reason)
{
    if (reason.isEmpty())
        return reason;
    QString sentence = reason;
    sentence[0] = sentence[0].toUpper();
    if (!sentence.endsWith(QLatin1Char('.')))
        sentence += QLatin1Char('.');
    return sentence;
}

} // namespace ImageFile
