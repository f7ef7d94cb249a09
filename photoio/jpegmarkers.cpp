#include "jpegmarkers.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/jpgimage.hpp>
#pragma GCC diagnostic pop

#include <cstdint>

namespace JpegMarkers {

namespace {

constexpr int App0 = 0xe0;
constexpr int App2 = 0xe2;
constexpr int App13 = 0xed;
constexpr int App14 = 0xee;
constexpr int Comment = 0xfe;

// The JFIF header's fixed part: identifier, version, density; its last two bytes
// give the size of the RGB thumbnail that may follow.
constexpr int JfifHeaderSize = 14;

const QByteArray photoshopIdentifier("Photoshop 3.0\0", 14);

// Photoshop's image resources without the two kinds that hold a thumbnail; nothing
// when they cannot be parsed, since a thumbnail could then not be ruled out.
std::optional<QByteArray> withoutThumbnails(const QByteArray &data)
{
    QByteArray resources = data.mid(photoshopIdentifier.size());
    for (const std::uint16_t thumbnail : {std::uint16_t(0x0409), std::uint16_t(0x040c)}) {
        for (;;) {
            const auto *bytes = reinterpret_cast<const Exiv2::byte *>(resources.constData());
            const Exiv2::byte *record = nullptr;
            std::uint32_t header = 0;
            std::uint32_t size = 0;
            const int found =
                Exiv2::Photoshop::locateIrb(bytes, long(resources.size()), thumbnail, &record, &header, &size);
            if (found == 3)
                break;
            if (found != 0)
                return std::nullopt;
            const qsizetype start = record - bytes;
            const qsizetype length = qsizetype(header) + qsizetype(size) + (size & 1);
            if (start < 0 || start + length > resources.size())
                return std::nullopt;
            resources.remove(start, length);
        }
    }
    return photoshopIdentifier + resources;
}

} // namespace

std::optional<QByteArray> kept(int marker, const QByteArray &data)
{
    switch (marker) {
    case Comment:
        return data;
    case App0:
        if (data.size() < JfifHeaderSize || !data.startsWith(QByteArray("JFIF\0", 5)))
            return std::nullopt;
        return data.left(JfifHeaderSize - 2) + QByteArray(2, '\0');
    case App2:
        if (data.startsWith(QByteArray("ICC_PROFILE\0", 12)))
            return data;
        return std::nullopt;
    case App13:
        if (data.startsWith(photoshopIdentifier))
            return withoutThumbnails(data);
        return std::nullopt;
    case App14:
        if (data.startsWith("Adobe"))
            return data;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace JpegMarkers
