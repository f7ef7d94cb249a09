#ifndef BUFFERIMAGE_H
#define BUFFERIMAGE_H

#include "velmend/velmend.h"

#include <QImage>
#include <QString>

#include <cstddef>

struct FillPatch;

// A C caller's pixel buffer as the QImage the engine reads, and the way back:
// the one place where the library's buffers and Qt's images meet.
class BufferImage
{
public:
    // The buffer as an image, or a status other than VELMEND_OK with the reason.
    // Where Qt has the buffer's layout the image is the buffer itself, so a
    // patch applied to it needs no copy of the photo; 16-bit RGB, which Qt
    // keeps in four channels, is converted.
    // format is a velmend_pixel_format, or any other int a C caller passed.
    velmend_status wrap(void *pixels, int width, int height, std::size_t stride, int format, QString *reason);
    // A mask of the image's size, non-zero where masked, read in place.
    static velmend_status wrapMask(const unsigned char *mask, std::size_t maskStride, const QSize &size,
                                   QImage *image, QString *reason);

    const QImage &image() const { return m_image; }
    // Writes the patch into the caller's buffer. May throw std::bad_alloc.
    void apply(const FillPatch &patch);

private:
    QImage m_image;
    unsigned char *m_pixels = nullptr;
    std::size_t m_stride = 0;
    std::size_t m_bytes = 0; // per pixel in the caller's buffer
};

#endif
