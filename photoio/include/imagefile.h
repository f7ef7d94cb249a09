#ifndef IMAGEFILE_H
#define IMAGEFILE_H

#include "photo.h"

#include <QImage>
#include <QString>

// Reading and writing image files the same way in the editor and the tool. A
// failure comes with its reason, in words for the user: a fragment such as "no
// such file" or "the file is damaged (premature end of JPEG file)" that callers
// put after the file's name or under their own message.
namespace ImageFile {

// Qt refuses images above 256 MB by default; camera photos of 100 megapixels and
// more must open, so the limit is raised to this many megabytes.
constexpr int AllocationLimitMB = 4096;

// Applies the raised allocation limit; call once at start-up.
void allowLargeImages();

// Reads path: the pixels turned upright as the file's orientation says, keeping
// their depth, alpha and colour profile, and the file's metadata. A file the
// decoder could read only in part (a truncated or corrupted JPEG, which Qt would
// fill with grey) is refused. False, with the reason, when it cannot be read.
bool read(const QString &path, Photo *photo, QString *reason = nullptr);
// The same for files whose pixels alone matter, such as masks.
bool read(const QString &path, QImage *image, QString *reason = nullptr);

struct WriteOptions
{
    // For the lossy formats when they are encoded afresh, 0 to 100; lossless ones
    // are compressed losslessly. FormatDefault is each format's own: 100 for JPEG
    // and WebP, and a high lossy quality for HEIC and AVIF, whose 100 means
    // lossless RGB: several times larger, and slower to write and to open.
    static constexpr int FormatDefault = -1;
    int quality = FormatDefault;
    // A JPEG saved from a JPEG keeps every block of the original that holds no
    // changed pixel, coefficient for coefficient, and encodes only the others
    // again; this encodes the whole image afresh instead.
    bool reencode = false;
    // Where the caller knows them: a map of the image's size, non-zero where a
    // pixel may differ from the file it was read from (a fill's targets). Saves
    // decoding the original again to find them.
    QImage changedPixels;
};

struct WriteReport
{
    // Why the photo's metadata is not in the file (the format cannot carry it),
    // or empty when it is, or when there was none.
    QString metadataLeftOut;
    // For a JPEG saved from its original's blocks: the file's MCUs, and how many
    // of them were encoded again. Both 0 when the whole image was encoded.
    qint64 jpegMcus = 0;
    qint64 jpegMcusReencoded = 0;
    // Why a JPEG from a JPEG was encoded afresh after all, when it was.
    QString jpegReencodedBecause;
};

// Writes the photo to path in the format its suffix names, with its metadata
// where the format can carry it, atomically: on any failure an existing file
// keeps its old contents. A JPEG opened from a JPEG keeps its original's
// blocks wherever no pixel changed (see WriteOptions::reencode); a JPEG that
// did not change at all is written as the very file it was. False, with the
// reason, for a missing suffix, a format without a writer, or a failed write.
bool write(const Photo &photo, const QString &path, const WriteOptions &options, QString *reason = nullptr,
           WriteReport *report = nullptr);
// The same for an image without metadata.
bool write(const QImage &image, const QString &path, int quality, QString *reason = nullptr);

// "the file is damaged" -> "The file is damaged.": a reason as a sentence of its own.
QString asSentence(const QString &reason);

} // namespace ImageFile

#endif
