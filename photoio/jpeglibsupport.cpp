#include "jpeglibsupport.h"

#include <algorithm>

bool readHeader(Decompressor &reader, ErrorManager &error, const unsigned char *data, std::size_t size,
                bool keepMarkers)
{
    if (setjmp(error.jump))
        return false;
    jpeg_create_decompress(&reader.info);
    jpeg_mem_src(&reader.info, data, static_cast<unsigned long>(size));
    if (keepMarkers) {
        jpeg_save_markers(&reader.info, JPEG_COM, 0xffff);
        for (int n = 0; n < 16; ++n)
            jpeg_save_markers(&reader.info, JPEG_APP0 + n, 0xffff);
    }
    jpeg_read_header(&reader.info, TRUE);
    return true;
}

qint64 leastCodedSize(const QByteArray &bytes)
{
    ErrorManager error;
    initErrors(error);
    Decompressor reader(error);
    if (!readHeader(reader, error, reinterpret_cast<const unsigned char *>(bytes.constData()),
                    std::size_t(bytes.size()), false)
        || reader.info.arith_code)
        return -1;
    // A file may hold the scans of one component only (its picture is then
    // grey without complaint), so the smallest component bounds the data.
    qint64 fewestBlocks = -1;
    for (int c = 0; c < reader.info.num_components; ++c) {
        const jpeg_component_info &component = reader.info.comp_info[c];
        const qint64 across = (qint64(reader.info.image_width) * component.h_samp_factor
                               + qint64(reader.info.max_h_samp_factor) * DCTSIZE - 1)
            / (qint64(reader.info.max_h_samp_factor) * DCTSIZE);
        const qint64 down = (qint64(reader.info.image_height) * component.v_samp_factor
                             + qint64(reader.info.max_v_samp_factor) * DCTSIZE - 1)
            / (qint64(reader.info.max_v_samp_factor) * DCTSIZE);
        fewestBlocks = fewestBlocks < 0 ? across * down : std::min(fewestBlocks, across * down);
    }
    return fewestBlocks < 0 ? -1 : fewestBlocks / 8;
}
