/*
 * Judges a JPEG held in memory before its pixels are decoded. leastCodedSize() and decodingBytes()
 * let libjpeg parse the header through readHeader() and then calculate from the component
 * dimensions, while soundScanCount() walks the raw segments itself. No state outlives a call: the
 * two estimates build their own error manager and decompressor, and the walk keeps its tables in
 * locals.
 */
#include "jpeglibsupport.h"

#include <algorithm>
#include <array>
#include <map>

bool readHeader(Decompressor &reader, ErrorManager &error, const unsigned char *data, std::size_t size,
                bool keepMarkers)
{
    // The jump leads into this function's frame, so it is valid only until the return; a later
    // libjpeg call that can fail needs a setjmp of its own.
    if (setjmp(error.jump))
        return false;
    jpeg_create_decompress(&reader.info);
    jpeg_mem_src(&reader.info, data, static_cast<unsigned long>(size));
    if (keepMarkers) {
        // Saving has to be requested before the header is read, since libjpeg otherwise skips
        // these segments as it passes them. The limit 0xffff is above the longest payload a
        // segment can hold, so none is cut short.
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
        // The component's width in blocks, rounded up. At 1600x1200 with chroma halved both ways,
        // chroma has (1600 + 15) / 16 = 100 blocks across and 75 down, so 7500 against 30000 for
        // luma, and the result is 7500 / 8 = 937 bytes.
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

namespace {

constexpr unsigned char StartOfScan = 0xda;
constexpr unsigned char EndOfImage = 0xd9;

bool isProgressiveFrame(unsigned char marker)
{
    // SOF2, SOF6, SOF10 and SOF14: progressive, Huffman or arithmetic coded.
    return marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
}

bool isFrame(unsigned char marker)
{
    // 0xc4, 0xc8 and 0xcc lie within the range of the frame markers but do not start a frame.
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

// For each component, the bit each coefficient was last refined to: -1 before
// its first scan.
using Refinement = std::array<int, 64>;

} // namespace

int soundScanCount(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    bool progressive = false;
    int scans = 0;
    std::map<int, Refinement> refined;
    std::map<int, int> sequentialScans;
    qsizetype at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xff) {
            ++at; // stray bytes between segments: libjpeg skips them too
            continue;
        }
        const unsigned char marker = data[at + 1];
        if (marker == 0xff || marker == 0x00 || (marker >= 0xd0 && marker <= 0xd7)) {
            ++at;
            continue;
        }
        if (marker == EndOfImage)
            break;
        const qsizetype length = (qsizetype(data[at + 2]) << 8) | data[at + 3];
        const qsizetype payload = at + 4;
        // The length counts its own two bytes. Past this check the whole segment lies inside the
        // data, which the reads below rely on; a segment cut off by the end stops the walk with
        // the scans counted so far.
        if (length < 2 || payload + length - 2 > size)
            break;
        if (isFrame(marker))
            progressive = isProgressiveFrame(marker);
        at = payload + length - 2;
        if (marker != StartOfScan)
            continue;
        ++scans;
        const int inScan = length >= 3 ? data[payload] : 0;
        // Two length bytes, the component count, two bytes per component and three closing bytes.
        // A shorter header has already been counted as a scan but is not examined.
        if (length < 6 + 2 * inScan)
            break;
        const int first = data[payload + 1 + 2 * inScan];
        // Capped so that k stays inside the 64 entries of Refinement; a first above last leaves
        // the loop below with nothing to do.
        const int last = std::min(63, int(data[payload + 2 + 2 * inScan]));
        const int high = data[payload + 3 + 2 * inScan] >> 4;
        const int low = data[payload + 3 + 2 * inScan] & 0x0f;
        for (int i = 0; i < inScan; ++i) {
            const int id = data[payload + 1 + 2 * i];
            if (!progressive) {
                if (++sequentialScans[id] > 1)
                    return -1;
                continue;
            }
            auto [entry, added] = refined.try_emplace(id);
            if (added)
                entry->second.fill(-1);
            for (int k = first; k <= last; ++k) {
                // With scans of high 0, low 1 and then high 1, low 0, the bit goes from -1 to 1 to
                // 0. Any further scan of that coefficient fails, because low would have to be -1.
                int &bit = entry->second[std::size_t(k)];
                // A first scan (high 0) of untouched coefficients, or one that
                // refines by a single bit what the last scan left.
                const bool sound = (bit < 0 && high == 0) || (bit >= 0 && high == bit && low == high - 1);
                if (!sound)
                    return -1;
                bit = low;
            }
        }
        // The coded data up to the next marker; 0xff00 and restart markers are part of it.
        while (at + 1 < size && !(data[at] == 0xff && data[at + 1] != 0x00 && !(data[at + 1] >= 0xd0 && data[at + 1] <= 0xd7)))
            ++at;
    }
    return scans;
}

qint64 decodingBytes(const QByteArray &bytes, int scans)
{
    ErrorManager error;
    initErrors(error);
    Decompressor reader(error);
    if (!readHeader(reader, error, reinterpret_cast<const unsigned char *>(bytes.constData()),
                    std::size_t(bytes.size()), false))
        return -1;
    const jpeg_decompress_struct &info = reader.info;
    qint64 total = qint64(info.image_width) * info.image_height * 4;
    // A sequential file can also spread its components over several scans, which progressive_mode
    // does not show, hence the count from the caller. A 1600x1200 file with chroma halved both
    // ways needs 7680000 bytes for the image, plus 3840000 for luma and 960000 for each chroma
    // component.
    if (scans > 1 || info.progressive_mode) {
        for (int c = 0; c < info.num_components; ++c) {
            const jpeg_component_info &component = info.comp_info[c];
            // libjpeg rounds each component's blocks up to whole MCUs.
            const qint64 across = (qint64(component.width_in_blocks) + component.h_samp_factor - 1)
                / component.h_samp_factor * component.h_samp_factor;
            const qint64 down = (qint64(component.height_in_blocks) + component.v_samp_factor - 1)
                / component.v_samp_factor * component.v_samp_factor;
            total += across * down * DCTSIZE2 * qint64(sizeof(JCOEF));
        }
    }
    return total;
}
