/*
 * Decodes image files into a QImage and encodes them back to disk, giving a reason for the user
 * whenever a step fails. Reading and writing both run as a chain of checks that ends at the first
 * failure. The JPEG problems collected in an ImageIoReports are consulted beside Qt's own errors.
 * Writing encodes into memory, then goes through a QSaveFile, so the target changes only at the
 * final commit. The allocation limit is process-wide state in Qt and affects only reads made after
 * it is raised.
 */
#include "imagefile.h"

#include "imageioreports.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

namespace ImageFile {

namespace {

void setReason(QString *reason, const QString &text)
{
    // Callers that do not want the text pass null.
    if (reason)
        *reason = text;
}

QString readFailure(const QImageReader &reader, const QFile &file, const ImageIoReports &reports)
{
    // Tested before the reader's error code, because no case below names the size limit.
    if (reports.tooLarge())
        return QStringLiteral("the image is too large to open (its pixels would take more than %1 MB)")
            .arg(AllocationLimitMB);
    switch (reader.error()) {
    case QImageReader::UnsupportedFormatError:
        return QStringLiteral("not an image, or an image format that cannot be read");
    case QImageReader::InvalidDataError:
        return QStringLiteral("the file is damaged or incomplete");
    case QImageReader::DeviceError:
        // The reader knows only that its device failed; the file holds the system's own
        // explanation.
        return file.errorString();
    default:
        return reader.errorString();
    }
}

// Writes all of data or says why not: a device may take only part of a write
// (a full disk does), which must not pass for success.
bool writeAll(QSaveFile &file, const QByteArray &data)
{
    qint64 done = 0;
    while (done < data.size()) {
        const qint64 written = file.write(data.constData() + done, data.size() - done);
        // Zero counts as failure as well, or the loop could spin without progress. A short write
        // is continued: if 4096 of 10000 bytes were taken, the next call offers the other 5904
        // from offset 4096.
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

void allowLargeImages()
{
    QImageReader::setAllocationLimit(AllocationLimitMB);
}

// image must not be null. It is cleared before the first check, so after a failure the caller
// holds a null image and not its previous one.
bool read(const QString &path, QImage *image, QString *reason)
{
    *image = QImage();
    const QFileInfo info(path);
    if (!info.exists()) {
        setReason(reason, QStringLiteral("no such file"));
        return false;
    }
    // exists() is true for folders too, so they need a test of their own to get a clear message.
    if (info.isDir()) {
        setReason(reason, QStringLiteral("it is a folder, not a file"));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setReason(reason, file.errorString());
        return false;
    }
    const ImageIoReports reports;
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    QImage decoded = reader.read();
    // Comes before the null test because a damaged JPEG can still decode to a non-null image.
    if (!reports.jpegProblems().isEmpty()) {
        setReason(reason, QStringLiteral("the file is damaged (%1)").arg(reports.jpegProblems().first()));
        return false;
    }
    if (decoded.isNull()) {
        setReason(reason, readFailure(reader, file, reports));
        return false;
    }
    *image = std::move(decoded);
    return true;
}

bool write(const QImage &image, const QString &path, int quality, QString *reason)
{
    if (image.isNull()) {
        setReason(reason, QStringLiteral("there is no image to write"));
        return false;
    }
    // Lower case, so that "photo.JPG" gives "jpg" and matches the writer's list.
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (format.isEmpty()) {
        setReason(reason, QStringLiteral("the name has no suffix (such as .jpg or .png) to choose a format"));
        return false;
    }
    if (!QImageWriter::supportedImageFormats().contains(format)) {
        setReason(reason, QStringLiteral("images cannot be written in the format .%1").arg(QString::fromLatin1(format)));
        return false;
    }

    // Encoded in memory first, so that what reaches the disk is checked as one write.
    QByteArray encoded;
    {
        // The inner scope ends the writer and the buffer before encoded is used.
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        const ImageIoReports reports;
        QImageWriter writer(&buffer, format);
        writer.setQuality(quality);
        if (!writer.write(image)) {
            const QString why = reports.jpegProblems().isEmpty() ? writer.errorString() : reports.jpegProblems().first();
            setReason(reason, QStringLiteral("the image cannot be stored as .%1 (%2)").arg(QString::fromLatin1(format), why));
            return false;
        }
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        setReason(reason, file.errorString());
        return false;
    }
    if (!writeAll(file, encoded)) {
        // Taken before cancelWriting(), so that the text belongs to the failed write.
        setReason(reason, file.errorString());
        file.cancelWriting();
        return false;
    }
    // Until this succeeds the data sits in a temporary file, and an existing file at path is
    // untouched.
    if (!file.commit()) {
        setReason(reason, file.errorString());
        return false;
    }
    return true;
}

QString asSentence(const QString &reason)
{
    // The indexing below needs at least one character. "no such file" becomes "No such file."; a
    // reason that already ends in a full stop gets no second one.
    if (reason.isEmpty())
        return reason;
    QString sentence = reason;
    sentence[0] = sentence[0].toUpper();
    if (!sentence.endsWith(QLatin1Char('.')))
        sentence += QLatin1Char('.');
    return sentence;
}

} // namespace ImageFile
