#include "pointcellmap.h"

#include <algorithm>

void PointCellMap::build(const std::int32_t *pointCells, std::uint32_t count, int width, std::int32_t rowJump)
{
    this->rowJump = rowJump;
    shift = 0;
    while (shift < MaxShift && (2 << shift) <= width)
        ++shift;
    const std::uint32_t blockSize = std::uint32_t(1) << shift;
    const std::uint32_t blocks = (count + blockSize - 1) >> shift;
    entries.assign(2 * std::size_t(blocks), 0);
    std::uint64_t regular = 0;
    for (std::uint32_t block = 0; block < blocks; ++block) {
        const std::uint32_t first = block << shift;
        const std::uint32_t end = std::min(count, first + blockSize);
        const std::int32_t base = pointCells[first];
        std::int32_t jumpAt = std::int32_t(blockSize);
        for (std::uint32_t i = first + 1; i < end; ++i) {
            const std::int32_t within = std::int32_t(i - first);
            const std::int32_t runOn = base + within;
            if (pointCells[i] == runOn + (within >= jumpAt ? rowJump : 0))
                continue;
            if (jumpAt == std::int32_t(blockSize) && pointCells[i] == runOn + rowJump) {
                jumpAt = within;
                continue;
            }
            jumpAt = ReadFromList;
            break;
        }
        entries[2 * std::size_t(block)] = base;
        entries[2 * std::size_t(block) + 1] = jumpAt;
        if (jumpAt != ReadFromList)
            regular += end - first;
    }
    workedOut = count ? double(regular) / double(count) : 0.0;
}
