#ifndef HEIFFILE_H
#define HEIFFILE_H

#include "photo.h"

#include <QByteArray>
#include <QString>

class QIODevice;

// HEIC, HEIF and AVIF through libheif, which Qt has no plug-in for: the primary
// image turned upright by the file's own transforms, with its depth, alpha,
// colour profile and EXIF and XMP, and written back the same way.
namespace HeifFile {

// How many of a file's first bytes recognises() wants: its 'ftyp' box.
constexpr int SignatureSize = 64;

// True when start, a file's first bytes, begins a HEIF or AVIF file.
bool recognises(const QByteArray &start);

// True for the suffixes written here: "heic", "heif" and "avif".
bool writes(const QByteArray &format);

// True when this machine has an encoder for the format write() is given.
bool canEncode(const QByteArray &format);

// Reads the primary image of the file on device: 8-bit images as (A)RGB32,
// deeper ones as 16-bit RGBX64 or RGBA64 with their samples scaled to the full
// 16-bit range. The file's rotation, mirroring and crop are applied, so its EXIF
// orientation tag does not apply again. False, with the reason, on failure;
// tooLarge says when that is because decoding would take more memory than Qt's
// allocation limit allows, which is checked before anything is decoded.
bool read(QIODevice *device, Photo *photo, bool *tooLarge, QString *reason);

// Encodes the photo as format ("heic", "heif" or "avif"): losslessly at quality
// 100 where the encoder can, else at that quality; 16-bit images at 10 bits (or
// the next depth the encoder takes), others at 8; with its colour profile and
// its metadata, stored upright. metadataLeftOut says why the metadata is not in
// the file, or is empty when it is. False, with the reason, on failure.
bool write(const Photo &photo, const QByteArray &format, int quality, QByteArray *encoded,
           QString *metadataLeftOut, QString *reason);

} // namespace HeifFile

#endif
