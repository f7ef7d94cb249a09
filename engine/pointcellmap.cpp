/*
 * Builds the block table in one pass over the point list, trying to describe each block by its
 * first cell and a single jump.
 */
#include "pointcellmap.h"

#include <algorithm>

void PointCellMap::build(const std::int32_t *pointCells, std::uint32_t count, int width)
{
    // Ends at the largest power of two within width, up to MaxShift: width 100 gives shift 6,
    // blocks of 64.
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
        std::int32_t jumpBy = 0;
        bool worked = true;
        for (std::uint32_t i = first + 1; i < end; ++i) {
            const std::int32_t within = std::int32_t(i - first);
            const std::int32_t runOn = base + within;
            if (pointCells[i] == runOn + (within >= jumpAt ? jumpBy : 0))
                continue;
            const std::int64_t by = std::int64_t(pointCells[i]) - runOn;
            // Only the first jump is accepted, as jumpAt still equals blockSize until then. Cells
            // 10, 11, 12, 20, 21 give jumpAt 3 and jumpBy 7; a second gap sends the block to the
            // list.
            if (jumpAt == std::int32_t(blockSize) && by > 0 && by < MaxJump) {
                jumpAt = within;
                jumpBy = std::int32_t(by);
                continue;
            }
            worked = false;
            break;
        }
        entries[2 * std::size_t(block)] = base;
        entries[2 * std::size_t(block) + 1] = worked ? jumpBy << JumpAtBits | jumpAt : ReadFromList;
        if (worked)
            regular += end - first;
    }
    workedOut = count ? double(regular) / double(count) : 0.0;
}
