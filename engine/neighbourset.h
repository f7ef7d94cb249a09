#ifndef NEIGHBOURSET_H
#define NEIGHBOURSET_H

#include "offsetlist.h"

#include <QRgb>

#include <array>
#include <cstdint>

// Up to 16 known pixels around the point being filled, nearest first. Entry 0 is
// always the point itself at offset (0, 0).
struct NeighbourSet
{
    static constexpr int Capacity = 16;
    // A source of a neighbour that has not been synthesised.
    static constexpr std::uint32_t NoSource = 0xfffffffeu;

    int count = 0;
    std::array<Offset, Capacity> offset{};
    std::array<QRgb, Capacity> colour{};
    // The source point whose colour the neighbour holds, as y * Ws + x, or NoSource.
    std::array<std::uint32_t, Capacity> source{};
};

#endif
