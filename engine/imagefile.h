#ifndef IMAGEFILE_H
#define IMAGEFILE_H

#include <QImage>
#include <QString>

// Reading and writing image files the same way in the editor and the tool.
namespace ImageFile {

// Qt refuses images above 256 MB by default; camera photos of 100 megapixels and
// more must open, so the limit is raised to this many megabytes.
constexpr int AllocationLimitMB = 4096;

// Applies the raised allocation limit; call once at start-up.
void allowLargeImages();

// Reads path, turned upright as its orientation metadata says (the saved file
// will not carry that metadata). False when the file cannot be read.
bool read(const QString &path, QImage *image);

// Writes image to path in the format its suffix names, atomically: on any failure
// an existing file keeps its old contents. False for a missing suffix, a format
// without a writer, or a failed write.
bool write(const QImage &image, const QString &path, int quality);

} // namespace ImageFile

#endif
