/*
 * libvelmend: fills the masked pixels of a photo from the pixels around them,
 * with the same engine, and the same result for the same inputs, as the Velmend
 * editor and the velmend-fill tool.
 *
 * Plain C99; usable from C and C++. Link with `pkg-config --libs velmend`.
 *
 * Errors: a function that returns a velmend_status other than VELMEND_OK
 * leaves a message in English saying why, readable with velmend_last_error()
 * on the same thread until that thread's next call into the library.
 *
 * Threads: fills on different threads may run at the same time; each thread
 * keeps its own last error. A fill may use one more core of its own.
 */
#ifndef VELMEND_VELMEND_H
#define VELMEND_VELMEND_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__) || defined(__clang__)
#define VELMEND_API __attribute__((visibility("default")))
#else
#define VELMEND_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef enum velmend_status {
    VELMEND_OK = 0,
    /* The mask is empty, or the source rectangle holds no unmasked pixel of
     * the image: nothing was changed (velmend_fill_file still writes the photo
     * unchanged, as velmend-fill does). */
    VELMEND_NOTHING_TO_FILL = 1,
    /* The progress callback returned 0; nothing was changed or written. */
    VELMEND_CANCELLED = 2,
    /* A working buffer could not be allocated; nothing was changed. */
    VELMEND_ERROR_OUT_OF_MEMORY = 3,
    /* An argument cannot be used; velmend_last_error() says which and why. */
    VELMEND_ERROR_INVALID_ARGUMENT = 4,
    /* A file could not be read or written (velmend_fill_file only). */
    VELMEND_ERROR_FILE = 5,
    /* A failure the library did not foresee; nothing was changed. */
    VELMEND_ERROR_INTERNAL = 6
} velmend_status;

/* How the pixels of a buffer are laid out. Channels are interleaved in the
 * order named; 16-bit samples are uint16_t in the host's byte order. RGBA
 * alpha is straight (not premultiplied). */
typedef enum velmend_pixel_format {
    VELMEND_GREY8 = 1,  /* 1 byte per pixel */
    VELMEND_GREY16 = 2, /* 2 bytes per pixel */
    VELMEND_RGB8 = 3,   /* 3 bytes per pixel */
    VELMEND_RGBA8 = 4,  /* 4 bytes per pixel */
    VELMEND_RGB16 = 5,  /* 6 bytes per pixel */
    VELMEND_RGBA16 = 6  /* 8 bytes per pixel */
} velmend_pixel_format;

typedef enum velmend_method {
    /* Pixel by pixel from the known pixels around each, at the photo's scale. */
    VELMEND_METHOD_EXACT = 0,
    /* Coarse to fine, matching whole patches: keeps the layout of large holes. */
    VELMEND_METHOD_MULTISCALE = 1
} velmend_method;

/* Where replacement pixels may come from, in pixels. width and height are at
 * least 1; the rectangle may reach outside the image (only its part inside is
 * used). */
typedef struct velmend_rect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
} velmend_rect;

/* Called with the percentage of the fill done (0 to 100, rising), on the thread
 * that runs the fill. Returning 0 cancels the fill; any other value goes on. */
typedef int (*velmend_progress_fn)(int percent, void *user);

/* Fills, in place, the pixels of an image that the mask marks.
 *
 * pixels, width, height, stride, format: the image; stride is the number of
 * bytes from the start of one row to the start of the next, at least
 * width * bytes per pixel. For 16-bit formats pixels and stride must be even.
 * Only the masked pixels are written; all other bytes stay as they were.
 *
 * mask, mask_stride: one byte per pixel of the image's width and height; a
 * non-zero byte marks a pixel to fill. mask_stride is at least width.
 *
 * source: where replacement pixels come from, or NULL to take the rectangle
 * the editor and velmend-fill derive around the mask.
 *
 * seed: the same seed gives the same pixels for the same image and mask.
 *
 * progress, user: NULL, or told of progress and asked whether to go on.
 *
 * Returns VELMEND_OK when the masked pixels were filled; on any other status
 * the image is left unchanged. */
VELMEND_API velmend_status velmend_fill(void *pixels, int32_t width, int32_t height, size_t stride,
                                        velmend_pixel_format format,
                                        const unsigned char *mask, size_t mask_stride,
                                        const velmend_rect *source, uint32_t seed, velmend_method method,
                                        velmend_progress_fn progress, void *user);

/* Does what `velmend-fill INPUT MASK OUTPUT` does for one photo: reads the
 * photo at input and the mask image at mask (masked where a pixel's alpha and
 * brightest channel are both at least 128), fills, and writes output keeping
 * the photo's metadata (and, for a JPEG, every block the fill left alone).
 * Paths are in the file system's encoding (UTF-8 on Linux). Like the tool,
 * this lifts Qt's limit on the size of images a reader may decode, for the
 * whole process.
 *
 * source, seed, method, progress, user: as for velmend_fill, and as the
 * tool's --source, --seed and --method.
 *
 * With VELMEND_NOTHING_TO_FILL the photo is still written, unchanged, as the
 * tool does; on cancellation or failure output is not written. */
VELMEND_API velmend_status velmend_fill_file(const char *input, const char *mask, const char *output,
                                             const velmend_rect *source, uint32_t seed, velmend_method method,
                                             velmend_progress_fn progress, void *user);

/* Why this thread's last call returned what it did: "" after VELMEND_OK, a
 * message otherwise. Valid until the thread's next call into the library. */
VELMEND_API const char *velmend_last_error(void);

/* The library's version, "MAJOR.MINOR"; a static string. */
VELMEND_API const char *velmend_version(void);

#ifdef __cplusplus
}
#endif

#endif
