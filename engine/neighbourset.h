#ifndef NEIGHBOURSET_H
#define NEIGHBOURSET_H

#include "offsetlist.h"
#include "pixelstatus.h"

#include <QRgb>

#include <array>

// Up to 16 known pixels around the point being filled, nearest first. Entry 0 is
// always the point itself at offset (0, 0).
struct NeighbourSet
{
    static constexpr int Capacity = 16;

    int count = 0;
    std::array<Offset, Capacity> offset{};
    std::array<QRgb, Capacity> colour{};
    std::array<const PixelStatus *, Capacity> status{};
};

#endif
