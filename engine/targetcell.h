#ifndef TARGETCELL_H
#define TARGETCELL_H

#include "neighbourset.h"

#include <QRgb>

#include <cstdint>

// What a visit reads of one target pixel, in one word: its colour in the low
// half, and in the high half the source point it was last synthesised from, as
// y * Ws + x, or NeighbourSet::NoSource, or Unknown while it may not serve as a
// neighbour. A walk reads a few dozen of these; in one word each they fill few
// cache lines, which matters most where the other core has just written them.
// After the fill, the sources say where each filled pixel came from.
namespace TargetCell {

constexpr std::uint32_t Unknown = 0xffffffffu;

inline std::uint64_t make(QRgb colour, std::uint32_t source)
{
    return std::uint64_t(source) << 32 | colour;
}
inline QRgb colour(std::uint64_t cell) { return QRgb(cell); }
inline std::uint32_t source(std::uint64_t cell) { return std::uint32_t(cell >> 32); }
inline bool known(std::uint64_t cell) { return source(cell) != Unknown; }

} // namespace TargetCell

#endif
