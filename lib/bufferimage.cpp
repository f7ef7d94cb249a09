/*
 * Checks a caller's raw pixel and mask buffers and presents them as QImages, then carries a patch
 * back. wrap() must succeed before apply(), because it records the address, stride and pixel size
 * that apply() writes with. Five of the formats are viewed in place; VELMEND_RGB16 goes through a
 * widened copy, so its patched pixels have to be copied back.
 */
#include "bufferimage.h"

#include "fillpatch.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace {

struct Layout
{
    QImage::Format format = QImage::Format_Invalid; // what Qt holds the pixels as
    std::size_t bytes = 0; // per pixel in the caller's buffer
};

Layout layoutOf(int format)
{
    switch (format) {
    case VELMEND_GREY8: return {QImage::Format_Grayscale8, 1};
    case VELMEND_GREY16: return {QImage::Format_Grayscale16, 2};
    case VELMEND_RGB8: return {QImage::Format_RGB888, 3};
    case VELMEND_RGBA8: return {QImage::Format_RGBA8888, 4};
    // The one format whose pixel sizes differ: 6 bytes in the caller's buffer, 8 in Qt's.
    case VELMEND_RGB16: return {QImage::Format_RGBX64, 6};
    case VELMEND_RGBA16: return {QImage::Format_RGBA64, 8};
    }
    // An int that matches no case ends here, with Format_Invalid for wrap() to refuse.
    return {};
}

// Whether rows of rowBytes, stride apart, fit in memory Qt can address.
bool fitsInMemory(std::size_t rowBytes, std::size_t stride, int height)
{
    const std::size_t most = std::size_t(std::numeric_limits<qsizetype>::max());
    // The last row needs only rowBytes, not a full stride: 10 rows of 30 bytes, 32 apart, take 9 *
    // 32 + 30 = 318. Dividing instead of multiplying avoids overflow, but relies on 1 <= rowBytes
    // <= stride and height >= 1.
    return stride <= most && (most - rowBytes) / stride >= std::size_t(height - 1);
}

} // namespace

velmend_status BufferImage::wrap(void *pixels, int width, int height, std::size_t stride,
                                 int format, QString *reason)
{
    const Layout layout = layoutOf(format);
    if (!pixels) {
        *reason = QStringLiteral("the image's pixels are NULL");
        return VELMEND_ERROR_INVALID_ARGUMENT;
    }
    if (width < 1 || height < 1) {
        *reason = QStringLiteral("the image is %1x%2; both sides must be at least 1").arg(width).arg(height);
        return VELMEND_ERROR_INVALID_ARGUMENT;
    }
    // Must come before the row arithmetic: an unknown format has 0 bytes per pixel, so a stride of
    // 0 would pass the next check and become a divisor in fitsInMemory().
    if (layout.format == QImage::Format_Invalid) {
        *reason = QStringLiteral("the pixel format %1 is not one of velmend_pixel_format").arg(format);
        return VELMEND_ERROR_INVALID_ARGUMENT;
    }
    const std::size_t rowBytes = std::size_t(width) * layout.bytes; // width < 2^31, bytes <= 8
    if (stride < rowBytes) {
        *reason = QStringLiteral("the image's stride is %1 bytes but a row of %2 pixels takes %3")
                      .arg(stride).arg(width).arg(rowBytes);
        return VELMEND_ERROR_INVALID_ARGUMENT;
    }
    if (!fitsInMemory(rowBytes, stride, height)) {
        *reason = QStringLiteral("the image's %1 rows of %2 bytes do not fit in memory").arg(height).arg(stride);
        return VELMEND_ERROR_INVALID_ARGUMENT;
    }
    const bool sixteenBit = format == VELMEND_GREY16 || format == VELMEND_RGB16 || format == VELMEND_RGBA16;
    // The stride matters as well as the start: with an odd one, every second row would begin at an
    // odd address.
    if (sixteenBit && (reinterpret_cast<std::uintptr_t>(pixels) % 2 != 0 || stride % 2 != 0)) {
        *reason = QStringLiteral("16-bit pixels must start at an even address and rows an even number of bytes apart");
        return VELMEND_ERROR_INVALID_ARGUMENT;
    }
    m_pixels = static_cast<unsigned char *>(pixels);
    m_stride = stride;
    m_bytes = layout.bytes;
    if (format != VELMEND_RGB16) {
        // This QImage borrows the memory without owning it, so the caller's buffer must outlive
        // it.
        m_image = QImage(m_pixels, width, height, qsizetype(stride), layout.format);
        if (m_image.isNull()) {
            *reason = QStringLiteral("an image of %1x%2 pixels is larger than Qt can hold").arg(width).arg(height);
            return VELMEND_ERROR_INVALID_ARGUMENT;
        }
        return VELMEND_OK;
    }
    m_image = QImage(width, height, layout.format);
    if (m_image.isNull()) {
        *reason = QStringLiteral("not enough memory for a 16-bit copy of the image");
        return VELMEND_ERROR_OUT_OF_MEMORY;
    }
    for (int y = 0; y < height; ++y) {
        const unsigned char *in = m_pixels + std::size_t(y) * stride;
        auto *out = reinterpret_cast<std::uint16_t *>(m_image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Pixel x = 2 is read from bytes 12 to 17 and fills out[8] to out[10]; out[11] is then
            // set to full alpha.
            std::memcpy(out + 4 * x, in + 6 * std::size_t(x), 6);
            out[4 * x + 3] = 0xffff;
        }
    }
    return VELMEND_OK;
}

// The image borrows the mask's bytes, so they must outlive it. The argument checks leave *image
// untouched; if Qt refuses the size, it is null.
velmend_status BufferImage::wrapMask(const unsigned char *mask, std::size_t maskStride, const QSize &size,
                                     QImage *image, QString *reason)
{
    if (!mask) {
        *reason = QStringLiteral("the mask is NULL");
        return VELMEND_ERROR_INVALID_ARGUMENT;
    }
    if (maskStride < std::size_t(size.width())) {
        *reason = QStringLiteral("the mask's stride is %1 bytes but a row of the image is %2 pixels")
                      .arg(maskStride).arg(size.width());
        return VELMEND_ERROR_INVALID_ARGUMENT;
    }
    if (!fitsInMemory(std::size_t(size.width()), maskStride, size.height())) {
        *reason = QStringLiteral("the mask's %1 rows of %2 bytes do not fit in memory").arg(size.height()).arg(maskStride);
        return VELMEND_ERROR_INVALID_ARGUMENT;
    }
    // Alpha8 reads a non-zero byte as a non-zero pixel, which is what the engine
    // takes as masked, so the caller's bytes serve as they are.
    *image = QImage(mask, size.width(), size.height(), qsizetype(maskStride), QImage::Format_Alpha8);
    if (image->isNull()) {
        *reason = QStringLiteral("a mask of %1x%2 pixels is larger than Qt can hold").arg(size.width()).arg(size.height());
        return VELMEND_ERROR_INVALID_ARGUMENT;
    }
    return VELMEND_OK;
}

void BufferImage::apply(const FillPatch &patch)
{
    applyPatch(m_image, patch);
    // Compared after patching, because a write to a QImage whose data is shared detaches it to new
    // memory, and then the pixels need copying back too.
    if (m_image.constBits() == m_pixels)
        return;
    // A converted copy: the caller's channels lead each of its pixels.
    const std::size_t imageBytes = std::size_t(m_image.depth() / 8);
    // Only the targets are copied, so other pixels and row padding keep their bytes. For RGB16,
    // m_bytes is 6 and drops the added fourth sample.
    for (const Point &to : patch.targets)
        std::memcpy(m_pixels + std::size_t(to.y) * m_stride + m_bytes * std::size_t(to.x),
                    m_image.constScanLine(to.y) + imageBytes * std::size_t(to.x), m_bytes);
}
