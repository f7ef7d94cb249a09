#ifndef IMAGEFILE_H
#define IMAGEFILE_H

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

// Reads path, turned upright as its orientation metadata says. A file the decoder
// could read only in part (a truncated or corrupted JPEG, which Qt would fill with
// grey) is refused. False, with the reason, when the file cannot be read.
bool read(const QString &path, QImage *image, QString *reason = nullptr);

// Writes image to path in the format its suffix names, atomically: on any failure
// an existing file keeps its old contents. False, with the reason, for a missing
// suffix, a format without a writer, or a failed write.
bool write(const QImage &image, const QString &path, int quality, QString *reason = nullptr);

// "the file is damaged" -> "The file is damaged.": a reason as a sentence of its own.
QString asSentence(const QString &reason);

} // namespace ImageFile

#endif
