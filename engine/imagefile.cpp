#include "imagefile.h"

#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

namespace ImageFile {

void allowLargeImages()
{
    QImageReader::setAllocationLimit(AllocationLimitMB);
}

bool read(const QString &path, QImage *image)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    *image = reader.read();
    return !image->isNull();
}

bool write(const QImage &image, const QString &path, int quality)
{
    if (image.isNull())
        return false;
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, format);
    writer.setQuality(quality);
    if (!writer.write(image)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace ImageFile
