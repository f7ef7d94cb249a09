#ifndef POINTCELLMAP_H
#define POINTCELLMAP_H

#include <cstdint>
#include <vector>

// Where the i-th allowed source point lies among the fast scorer's padded cells,
// worked out from a small table instead of read from the point list. On a
// camera-size source the list is tens of megabytes, so reading a random
// candidate's cell from it misses the caches once before its neighbours' cells
// miss them again; this table is a few hundred kilobytes at most.
//
// The points are taken in blocks of 2^shift, no longer than a row, so a block
// spans at most one row's end. A block whose cells run on one by one from its
// first, with at most one jump over the padding between two rows, is worked out;
// any other block (one with masked points, or of a row narrower than a block)
// is read from the list.
class PointCellMap
{
public:
    // The table's entry for an irregular block, in the place of its jump.
    static constexpr std::int32_t ReadFromList = -1;

    // pointCells: the cell of each point, in the order of the points, which lie
    // row by row in rows of at most width points; rowJump: how much further the
    // next row's first cell lies than one past the row's last.
    void build(const std::int32_t *pointCells, std::uint32_t count, int width, std::int32_t rowJump);

    std::int32_t cellOf(std::uint32_t point, const std::int32_t *pointCells) const
    {
        const std::uint32_t block = point >> shift;
        const std::int32_t within = std::int32_t(point & blockMask());
        const std::int32_t jumpAt = entries[2 * block + 1];
        if (jumpAt == ReadFromList)
            return pointCells[point];
        return entries[2 * block] + within + (within >= jumpAt ? rowJump : 0);
    }

    // The share of the points whose blocks are worked out, 0 to 1.
    double workedOutShare() const { return workedOut; }

    // Per block, two entries: the cell of its first point, and the place within
    // the block from which the cells lie rowJump further (2^shift where they never
    // do), or ReadFromList.
    const std::int32_t *table() const { return entries.data(); }
    int blockShift() const { return shift; }
    std::uint32_t blockMask() const { return (std::uint32_t(1) << shift) - 1; }
    std::int32_t jump() const { return rowJump; }

private:
    // Blocks of at most this many points: larger ones would leave the table no
    // smaller in the caches that matter, and more often irregular.
    static constexpr int MaxShift = 10;

    std::vector<std::int32_t> entries;
    int shift = 0;
    std::int32_t rowJump = 0;
    double workedOut = 0;
};

#endif
