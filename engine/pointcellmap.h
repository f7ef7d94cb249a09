#ifndef POINTCELLMAP_H
#define POINTCELLMAP_H

#include <cstdint>
#include <vector>

// Where the i-th allowed source point lies among the fast scorer's padded cells,
// worked out from a small table instead of read from the point list. On a
// camera-size source the list is tens of megabytes, so reading a random
// candidate's cell from it misses the caches once before its neighbours' cells
// miss them again; this table is a 128th of the list's size.
//
// The points are taken in blocks of 2^shift, no longer than a row. A block whose
// cells run on one by one from its first, but for at most one jump (over the
// padding between two rows, or over masked pixels), is worked out; any other
// block is read from the list.
class PointCellMap
{
public:
    // The table's second entry of a block read from the list.
    static constexpr std::int32_t ReadFromList = -1;
    // The second entry holds the jump's place in its low bits, its length above.
    static constexpr int JumpAtBits = 11;
    static constexpr std::int32_t JumpAtMask = (1 << JumpAtBits) - 1;

    // pointCells: the cell of each point, in the order of the points, which lie
    // row by row in rows of at most width points, their cells rising.
    void build(const std::int32_t *pointCells, std::uint32_t count, int width);

    std::int32_t cellOf(std::uint32_t point, const std::int32_t *pointCells) const
    {
        const std::uint32_t block = point >> shift;
        const std::int32_t within = std::int32_t(point & blockMask());
        const std::int32_t jump = entries[2 * block + 1];
        if (jump == ReadFromList)
            return pointCells[point];
        return entries[2 * block] + within + (within >= (jump & JumpAtMask) ? jump >> JumpAtBits : 0);
    }

    // The share of the points whose blocks are worked out, 0 to 1.
    double workedOutShare() const { return workedOut; }

    // Per block, two entries: the cell of its first point, and its jump: the
    // place within the block from which the cells lie further (2^shift where they
    // never do), plus how much further shifted up by JumpAtBits; or ReadFromList.
    const std::int32_t *table() const { return entries.data(); }
    int blockShift() const { return shift; }
    std::uint32_t blockMask() const { return (std::uint32_t(1) << shift) - 1; }

private:
    // Blocks of at most this many points: small enough that few hold both a
    // row's end and a masked run, large enough that the table stays small.
    static constexpr int MaxShift = 8;
    static_assert(MaxShift < JumpAtBits);
    // Jumps of this length and more do not fit the entry: such blocks are read.
    static constexpr std::int64_t MaxJump = std::int64_t(1) << (31 - JumpAtBits);

    std::vector<std::int32_t> entries;
    int shift = 0;
    double workedOut = 0;
};

#endif
