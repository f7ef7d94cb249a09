/* Built as C99 with -pedantic -Werror: the library's header must stay plain C. */
#include <velmend/velmend.h>

#include <string.h>

int libvelmend_c99_fill(unsigned char *pixels, int width, int height, const unsigned char *mask, uint32_t seed)
{
    const velmend_rect everything = {0, 0, width, height};
    velmend_status status = velmend_fill(pixels, width, height, (size_t)width, VELMEND_GREY8, mask, (size_t)width,
                                         &everything, seed, VELMEND_METHOD_EXACT, NULL, NULL);
    if (status == VELMEND_OK && strlen(velmend_last_error()) != 0)
        return -1;
    return (int)status;
}

/* Any int may reach the library as an enum from C, so the bad ones are passed from here. */
int libvelmend_c99_fill_raw(void *pixels, int width, int height, size_t stride, int format,
                            const unsigned char *mask, size_t mask_stride, const velmend_rect *source, int method,
                            velmend_progress_fn progress)
{
    return (int)velmend_fill(pixels, width, height, stride, (velmend_pixel_format)format, mask, mask_stride, source, 1,
                             (velmend_method)method, progress, NULL);
}
