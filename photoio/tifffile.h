#ifndef TIFFFILE_H
#define TIFFFILE_H

#include <QImage>
#include <QImageIOHandler>
#include <QString>

class QIODevice;

// TIFF through libtiff where Qt's own plug-in loses something: Qt reads 8-bit
// colour with straight (unassociated) alpha as premultiplied, which rounds every
// translucent value and zeroes the colour under full transparency, and it writes
// 8-bit alpha premultiplied and its compression (LZW without a predictor) makes
// photos larger. Everything else is read by Qt as before.
namespace TiffFile {

// True when device (positioned at the file's start) holds a TIFF whose first
// page is 8-bit grey or RGB with straight alpha, the case readStraightAlpha() is for.
bool hasStraightAlpha(QIODevice *device);

// Reads that first page as ARGB32 with its values as stored, and its orientation.
// Null, with the reason, on failure.
QImage readStraightAlpha(QIODevice *device, QImageIOHandler::Transformations *orientation, QString *reason);

// Encodes image as a deflate-compressed TIFF (with the horizontal predictor for
// 8- and 16-bit samples), keeping its depth, its alpha as straight or
// premultiplied as the image holds it, its palette, its colour profile and its
// resolution. False, with the reason, on failure.
bool write(const QImage &image, QByteArray *encoded, QString *reason);

} // namespace TiffFile

#endif
