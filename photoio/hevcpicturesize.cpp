/*
 * Finds the largest coded picture by walking the nested boxes down to each 'hvcC' property and
 * reading the sequence parameter sets stored there. largestInConfiguration() steps through the NAL
 * unit arrays of one such box, pictureOf() parses a parameter set just far enough to reach its
 * width and height, and BitReader supplies the bits. Sizes are compared by area, and damaged data
 * yields an invalid size or the largest found so far, not an error.
 */
#include "hevcpicturesize.h"

#include "heifboxreader.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace HevcPictureSize {

namespace {

constexpr int SequenceParameterSet = 33;
// What precedes the count of NAL unit arrays in an 'hvcC' payload.
constexpr qsizetype ConfigurationHeader = 22;

// Bits of a NAL unit's payload with its emulation prevention bytes (a 3 after
// two zero bytes) taken out. Reads past the end give nothing.
class BitReader
{
public:
    // Copies the bytes up front so that bits() can ignore the escaping: 0 0 3 1 becomes 0 0 1. The
    // zero count restarts after a dropped byte, so in 0 0 3 0 0 3 both 3s go.
    explicit BitReader(const QByteArray &nal)
    {
        int zeros = 0;
        for (const char c : nal) {
            if (zeros >= 2 && c == 3) {
                zeros = 0;
                continue;
            }
            zeros = c == 0 ? zeros + 1 : 0;
            rbsp.append(c);
        }
    }

    // Takes the highest bit first. Running out leaves position at the end, so later reads of one
    // or more bits fail too; that is why pictureOf() can skip fields without checking them. A
    // count above 32 keeps only the last 32 bits, which is enough for skipping.
    std::optional<quint32> bits(int count)
    {
        quint32 value = 0;
        for (int i = 0; i < count; ++i) {
            if (position >= qsizetype(rbsp.size()) * 8)
                return std::nullopt;
            const int bit = (uchar(rbsp[position / 8]) >> (7 - position % 8)) & 1;
            value = (value << 1) | quint32(bit);
            ++position;
        }
        return value;
    }

    // An unsigned Exp-Golomb number; nothing past 32 bits.
    std::optional<quint32> golomb()
    {
        int zeros = 0;
        for (;;) {
            const auto bit = bits(1);
            if (!bit)
                return std::nullopt;
            if (*bit)
                break;
            // With at most 31 zeros the largest result is 4294967294, which still fits quint32.
            if (++zeros > 31)
                return std::nullopt;
        }
        const auto rest = bits(zeros);
        if (!rest)
            return std::nullopt;
        // For the bits 00101, two zeros and the stop bit are followed by 01, giving 4 - 1 + 1 = 4;
        // a lone 1 gives 0.
        return quint32((quint64(1) << zeros) - 1 + *rest);
    }

private:
    QByteArray rbsp;
    qsizetype position = 0;
};

// pic_width_in_luma_samples and pic_height_in_luma_samples of an SPS NAL unit.
QSize pictureOf(const QByteArray &nal)
{
    BitReader reader(nal.mid(2)); // past the NAL unit header
    reader.bits(4);               // sps_video_parameter_set_id
    const auto subLayers = reader.bits(3);
    reader.bits(1);
    if (!subLayers)
        return QSize();
    // profile_tier_level: the general profile and level, then what each sub-layer has.
    reader.bits(88);
    reader.bits(8);
    bool profilePresent[8] = {};
    bool levelPresent[8] = {};
    for (quint32 i = 0; i < *subLayers; ++i) {
        profilePresent[i] = reader.bits(1).value_or(0);
        levelPresent[i] = reader.bits(1).value_or(0);
    }
    // The flag pairs are padded to eight: two sub-layers use 4 bits and 12 more are skipped, 16 in
    // all. Without this the sizes would be read from the wrong place.
    if (*subLayers > 0)
        reader.bits(2 * (8 - int(*subLayers)));
    for (quint32 i = 0; i < *subLayers; ++i) {
        if (profilePresent[i])
            reader.bits(88);
        if (levelPresent[i])
            reader.bits(8);
    }
    reader.golomb(); // sps_seq_parameter_set_id
    const auto chroma = reader.golomb();
    // Only chroma format 3 has an extra flag here, which would otherwise be taken for the start of
    // the width.
    if (chroma && *chroma == 3)
        reader.bits(1);
    const auto width = reader.golomb();
    const auto height = reader.golomb();
    if (!chroma || !width || !height || *width == 0 || *height == 0
        || *width > quint32(std::numeric_limits<int>::max()) || *height > quint32(std::numeric_limits<int>::max()))
        return QSize();
    return QSize(int(*width), int(*height));
}

QSize largestInConfiguration(const QByteArray &bytes, const HeifBox &hvcC)
{
    QSize largest;
    qsizetype at = hvcC.payload + ConfigurationHeader;
    if (at + 1 > hvcC.end)
        return largest;
    const int arrays = uchar(bytes[at++]);
    for (int a = 0; a < arrays && at + 3 <= hvcC.end; ++a) {
        const int type = uchar(bytes[at]) & 0x3f;
        const int units = (uchar(bytes[at + 1]) << 8) | uchar(bytes[at + 2]);
        at += 3;
        for (int u = 0; u < units && at + 2 <= hvcC.end; ++u) {
            const qsizetype length = (uchar(bytes[at]) << 8) | uchar(bytes[at + 1]);
            at += 2;
            // A unit that runs past the box ends the walk, keeping what earlier units gave.
            if (at + length > hvcC.end)
                return largest;
            if (type == SequenceParameterSet) {
                const QSize size = pictureOf(bytes.mid(at, length));
                if (size.isValid() && qint64(size.width()) * size.height() > qint64(largest.width()) * largest.height())
                    largest = size;
            }
            at += length;
        }
    }
    return largest;
}

} // namespace

QSize largestIn(const QByteArray &bytes)
{
    QSize largest;
    const auto consider = [&largest](const QSize &size) {
        if (size.isValid() && (!largest.isValid()
                               || qint64(size.width()) * size.height() > qint64(largest.width()) * largest.height()))
            largest = size;
    };
    // meta > iprp > ipco > hvcC
    HeifBoxReader top(bytes, 0, bytes.size());
    for (HeifBox meta; top.next(&meta);) {
        if (meta.type != "meta" || meta.payload + 4 > meta.end)
            continue;
        HeifBoxReader inMeta(bytes, meta.payload + 4, meta.end);
        for (HeifBox iprp; inMeta.next(&iprp);) {
            if (iprp.type != "iprp")
                continue;
            HeifBoxReader inIprp(bytes, iprp.payload, iprp.end);
            for (HeifBox ipco; inIprp.next(&ipco);) {
                if (ipco.type != "ipco")
                    continue;
                HeifBoxReader properties(bytes, ipco.payload, ipco.end);
                // Every 'hvcC' here counts, whichever item it belongs to, since the associations
                // between items and properties are not read.
                for (HeifBox property; properties.next(&property);) {
                    if (property.type == "hvcC")
                        consider(largestInConfiguration(bytes, property));
                }
            }
        }
    }
    return largest;
}

} // namespace HevcPictureSize
