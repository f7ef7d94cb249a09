#ifndef JPEGLIBSUPPORT_H
#define JPEGLIBSUPPORT_H

// What every use of libjpeg here needs: errors that jump back to the caller's
// guarded step instead of ending the process, and a decompressor that cleans up
// after itself.

#include <QByteArray>

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

// libjpeg reports a fatal error through error_exit, which must not return. This
// manager jumps back to the setjmp at the top of the step that called the
// library. Those steps create no object with a destructor after their setjmp and
// pass through no frame that does, so the jump skips no clean-up. One manager
// serves every libjpeg object of a write.
struct ErrorManager
{
    jpeg_error_mgr library;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    int code;
};

[[noreturn]] inline void leave(j_common_ptr info)
{
    auto *error = reinterpret_cast<ErrorManager *>(info->err);
    info->err->format_message(info, error->message);
    error->code = info->err->msg_code;
    std::longjmp(error->jump, 1);
}

// A warning means corrupt data, which libjpeg would replace with made-up
// coefficients; copied into a new file they would pass for the photo, so a
// warning ends the work. The exceptions leave every coefficient as coded: stray
// bytes between segments, a damaged colour profile marker, unknown version or
// transform codes (the photo's reader ignores the same). Trace messages
// (levels 1 and up) are ignored.
inline void warnOrTrace(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    switch (info->err->msg_code) {
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_BOGUS_ICC:
    case JWRN_ADOBE_XFORM:
    case JWRN_JFIF_MAJOR:
        return;
    default:
        leave(info);
    }
}

inline void initErrors(ErrorManager &error)
{
    jpeg_std_error(&error.library);
    error.library.error_exit = leave;
    error.library.emit_message = warnOrTrace;
    error.message[0] = '\0';
    error.code = 0;
}

struct Decompressor
{
    explicit Decompressor(ErrorManager &error) { info.err = &error.library; }
    ~Decompressor() { jpeg_destroy_decompress(&info); }
    Decompressor(const Decompressor &) = delete;
    Decompressor &operator=(const Decompressor &) = delete;

    jpeg_decompress_struct info{};
    jvirt_barray_ptr *coefficients = nullptr; // one array per component, owned by info
};

// A guarded step: reads the header of the JPEG in data, keeping its APPn and COM
// markers when asked. False when libjpeg reported an error, whose message the
// error manager then holds.
bool readHeader(Decompressor &reader, ErrorManager &error, const unsigned char *data, std::size_t size,
                bool keepMarkers);

// The fewest bytes of coded data that a JPEG with this header needs to give every
// pixel it declares: Huffman coding spends at least a bit on each block of the
// first scan of a component. A shorter file is damaged, and is refused before
// its pixels are allocated. -1 when no such bound is known (arithmetic coding
// can code an empty block in less than a bit) or the header cannot be read.
qint64 leastCodedSize(const QByteArray &bytes);

// The number of scans in the JPEG in bytes, counted from its markers without
// decoding; -1 when a scan codes what earlier scans already completed. Each scan
// makes the decoder visit every block of its components, so a few bytes of
// repeated scans cost minutes; libjpeg decodes them all and only warns. A sound
// progression refines each coefficient at most once per bit, and a sequential
// file codes each component once.
int soundScanCount(const QByteArray &bytes);

// The bytes decoding the JPEG in bytes into a QImage holds at its peak: the
// image at 4 bytes a pixel and, for a file of more than one scan, libjpeg's
// coefficients of the whole picture (2 bytes each, 64 a block), which it keeps
// until the last scan. -1 when the header cannot be read.
qint64 decodingBytes(const QByteArray &bytes, int scans);

#endif
