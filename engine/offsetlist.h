#ifndef OFFSETLIST_H
#define OFFSETLIST_H

#include <cstdint>
#include <vector>

struct Offset
{
    int dx = 0;
    int dy = 0;
    friend bool operator==(const Offset &, const Offset &) = default;
};

// Relative positions at which a pixel's neighbours are looked for, nearest first:
// every (dx, dy) with |dx| < end and |dy| < last, ordered by dx² + dy², then dy,
// then dx (the row-major generation order kept within equal lengths).
//
// The full list has (2·end − 1)·(2·last − 1) entries, up to a million for a
// photo-sized hole and gigabytes for a whole photo, while a neighbour search walks
// a few dozen of them. Beyond maxEntries only the offsets up to a radius are held
// (complete() is false), and the rare search that walks past them finds farther
// ones on demand in the same order.
class OffsetList
{
public:
    static constexpr std::int64_t DefaultMaxEntries = std::int64_t(1) << 14;
    static constexpr std::int64_t MaxEntries = std::int64_t(1) << 21;

    void build(int end, int last, std::int64_t maxEntries = DefaultMaxEntries);

    int size() const { return int(entries.size()); }
    const Offset &operator[](int i) const { return entries[std::size_t(i)]; }
    const Offset *data() const { return entries.data(); }

    // True when the list holds every offset of the extent.
    bool complete() const { return isComplete; }
    // Every offset of the extent with dx² + dy² up to this value is in the list.
    std::int64_t coveredLengthSq() const { return coveredSq; }
    int maxDx() const { return extentX; }
    int maxDy() const { return extentY; }
    std::int64_t fullSize() const;

    // Strict order of the list: by squared length, then dy, then dx.
    static bool precedes(const Offset &a, const Offset &b)
    {
        const std::int64_t la = std::int64_t(a.dx) * a.dx + std::int64_t(a.dy) * a.dy;
        const std::int64_t lb = std::int64_t(b.dx) * b.dx + std::int64_t(b.dy) * b.dy;
        if (la != lb)
            return la < lb;
        if (a.dy != b.dy)
            return a.dy < b.dy;
        return a.dx < b.dx;
    }

private:
    std::vector<Offset> entries;
    bool isComplete = true;
    std::int64_t coveredSq = 0;
    int extentX = 0;
    int extentY = 0;
};

#endif
