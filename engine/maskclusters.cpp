/*
 * Splits the masked pixels of an area into clusters whose surroundings, as given by the caller's
 * reach function, do not overlap. One pass over the rows cuts each into runs and joins runs that
 * touch those of the row above, keeping the labels in a union-find structure. The resulting pieces
 * are then merged pairwise while their reaches overlap, and sorted by position. A mask with too
 * many labels or pieces comes back as one cluster holding everything.
 */
#include "maskclusters.h"

#include "imageregion.h"

#include <algorithm>
#include <numeric>

namespace {

// A stretch of masked pixels in one row. Both columns are inclusive and count from the region's
// left edge, not the image's. The piece is a label that may have stopped being a root since it was
// stored, so it is looked up through root() or unite() before use.
struct Run
{
    int left = 0;
    int right = 0;
    std::size_t piece = 0;
};

// Union-find over piece labels: each root carries the bounds and pixel count of its whole piece,
// while the entries of absorbed labels go stale.
class Pieces
{
public:
    std::size_t add(const QRect &bounds, std::int64_t pixels)
    {
        parent.push_back(parent.size());
        parts.push_back({bounds, pixels});
        return parent.size() - 1;
    }
    std::size_t root(std::size_t i)
    {
        // Halves the path while climbing: each visited label is pointed at its grandparent, which
        // keeps later lookups short.
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    }
    std::size_t unite(std::size_t a, std::size_t b)
    {
        a = root(a);
        b = root(b);
        if (a == b)
            return a;
        // The lower label survives, so a parent's index is never above its child's and roots()
        // lists pieces in the order their first runs were found.
        if (b < a)
            std::swap(a, b);
        parent[b] = a;
        parts[a].bounds = parts[a].bounds.united(parts[b].bounds);
        parts[a].pixels += parts[b].pixels;
        return a;
    }
    void grow(std::size_t i, const QRect &bounds, std::int64_t pixels)
    {
        MaskCluster &part = parts[root(i)];
        part.bounds = part.bounds.united(bounds);
        part.pixels += pixels;
    }
    std::vector<MaskCluster> roots()
    {
        std::vector<MaskCluster> out;
        for (std::size_t i = 0; i < parent.size(); ++i)
            if (root(i) == i)
                out.push_back(parts[i]);
        return out;
    }
    std::size_t count() const { return parent.size(); }

private:
    std::vector<std::size_t> parent;
    std::vector<MaskCluster> parts; // valid at roots
};

bool reachesOverlap(const MaskCluster &a, const MaskCluster &b, const QRect &imageRect, const MaskClusters::Reach &reach)
{
    // The reach is asked for each part separately, as it may depend on the bounds. With 10 for
    // both, a part ending at column 99 reaches 109: one starting at 119 overlaps it, one starting
    // at 120 does not, given shared rows.
    const int ra = reach(a.bounds), rb = reach(b.bounds);
    return a.bounds.adjusted(-ra, -ra, ra, ra)
        .intersected(imageRect)
        .intersects(b.bounds.adjusted(-rb, -rb, rb, rb).intersected(imageRect));
}

} // namespace

namespace MaskClusters {

std::vector<MaskCluster> find(const QImage &mask, const QRect &imageRect, const QRect &area, const Reach &reach,
                              std::size_t maxPieces, CancelPoll &poll)
{
    const QRect region = area.intersected(imageRect);
    if (region.isEmpty())
        return {};
    // Pieces are labelled run by run; past this many labels the mask is too
    // broken up to be worth splitting, and the rest is only counted.
    const std::size_t maxLabels = 16 * std::max<std::size_t>(maxPieces, 1);
    Pieces pieces;
    MaskCluster all{QRect(), 0};
    bool tooMany = false;
    std::vector<Run> above, here;
    // About a megabyte of flags at a time: a region 6000 wide is read 174 rows a band. The lower
    // bound of 1 keeps the loop advancing on extremely wide regions.
    const int bandRows = std::max(1, (1 << 20) / region.width());
    std::vector<std::uint8_t> flags;
    for (int top = region.top(); top <= region.bottom(); top += bandRows) {
        const QRect band(region.left(), top, region.width(), std::min(bandRows, region.bottom() - top + 1));
        flags.resize(std::size_t(band.width()) * std::size_t(band.height()));
        ImageRegion::readMask(mask, imageRect, band, flags.data());
        for (int row = 0; row < band.height(); ++row) {
            poll.step(band.width());
            const int y = band.top() + row;
            const std::uint8_t *line = flags.data() + std::size_t(row) * std::size_t(band.width());
            here.clear();
            std::size_t a = 0;
            for (int x = 0; x < band.width();) {
                if (!line[x]) {
                    ++x;
                    continue;
                }
                const int start = x;
                while (x < band.width() && line[x])
                    ++x;
                const QRect runBounds(band.left() + start, y, x - start, 1);
                all.bounds = all.bounds.united(runBounds);
                all.pixels += x - start;
                // The totals above must still cover the rest of the mask, since they become the
                // single cluster returned.
                if (tooMany)
                    continue;
                // The runs above that touch this one, corners included.
                Run run{start, x - 1, 0};
                bool joined = false;
                // Runs are ordered left to right, so one that ends too early for this run is too
                // early for the later ones as well. For a run 10..14, those ending before column 9
                // are passed over.
                while (a < above.size() && above[a].right < start - 1)
                    ++a;
                // x is already one past the run's end, which admits the diagonal neighbour. The
                // scan uses b and leaves a in place, because a wide run above can also touch the
                // next run here.
                for (std::size_t b = a; b < above.size() && above[b].left <= x; ++b) {
                    run.piece = joined ? pieces.unite(run.piece, above[b].piece) : pieces.root(above[b].piece);
                    joined = true;
                }
                if (joined) {
                    pieces.grow(run.piece, runBounds, x - start);
                } else {
                    // Counts the labels ever handed out, including those since united, so a jagged
                    // shape can reach the limit with few real pieces.
                    if (pieces.count() >= maxLabels) {
                        tooMany = true;
                        continue;
                    }
                    run.piece = pieces.add(runBounds, x - start);
                }
                here.push_back(run);
            }
            // above outlives the band loop, so pieces also join across band borders. An empty row
            // leaves it empty and so separates what lies below.
            std::swap(above, here);
        }
    }
    if (all.pixels == 0)
        return {};
    std::vector<MaskCluster> parts = tooMany ? std::vector<MaskCluster>() : pieces.roots();
    if (tooMany || parts.size() > maxPieces)
        return {all};
    // Merged until no two reaches overlap; a merged part reaches further, so
    // every pair is looked at again after a merge.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            for (std::size_t j = i + 1; j < parts.size();) {
                poll.step(64);
                if (!reachesOverlap(parts[i], parts[j], imageRect, reach)) {
                    ++j;
                    continue;
                }
                // The union may take in unmasked ground between the two. After the erase, j
                // already names the next part and must not advance.
                parts[i].bounds = parts[i].bounds.united(parts[j].bounds);
                parts[i].pixels += parts[j].pixels;
                parts.erase(parts.begin() + std::ptrdiff_t(j));
                merged = true;
            }
        }
    }
    // Merging leaves an order that depends on how pieces were found; sorting by top, then left,
    // ties it to position.
    std::sort(parts.begin(), parts.end(), [](const MaskCluster &a, const MaskCluster &b) {
        return a.bounds.top() != b.bounds.top() ? a.bounds.top() < b.bounds.top() : a.bounds.left() < b.bounds.left();
    });
    return parts;
}

} // namespace MaskClusters
