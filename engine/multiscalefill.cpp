#include "multiscalefill.h"

#include "edgetransport.h"
#include "imageregion.h"
#include "patchfield.h"
#include "regionspan.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <numeric>

namespace {

// Halving stops once the hole is at most this many pixels deep (about twice as
// wide): the patches there see the layout around the whole hole, while a
// coarser start loses more detail than the finer levels win back.
constexpr int StartDepth = 16;
constexpr int MaxLevels = 8;
// A level whose source offers fewer whole patches than this is too coarse to
// learn a layout from.
constexpr std::int64_t MinCentres = 24;
// Search and vote rounds per level. The coarser levels are cheap and need many
// for the matches and the estimate to settle on each other (the coarsest one
// starts without texture); the finest starts from a layout that is
// already right (velmend-bench-quality: with 4 rounds on the coarser levels,
// median PSNR 0.6 to 1 dB lower over three seeds).
constexpr int CoarseRounds = 16;
constexpr int FinestRounds = 3;
// The coarsest level of a halved hole starts with its lines continued, and the
// next one from that: each round there blurs a thin line a little, until the
// textures beside it close over it (the bokeh over the ladybird's stem by the
// eighth round; with 8 at the next level the stem still broke for one seed in
// four). The finer levels, where the line is wide, settle the texture.
constexpr int CoarsestRounds = 4;
// A mask broken into more pieces than this is filled as one part.
constexpr std::size_t MaxParts = 256;
constexpr int BandRows = 256;
constexpr int PartContext = 50;

// How often a hole is halved before its search starts.
int halvingsFor(const QRect &hole)
{
    int halvings = 0;
    while (halvings < MaxLevels && (std::max(hole.width(), hole.height()) >> halvings) > 2 * StartDepth)
        ++halvings;
    return halvings;
}

// How far around a part of the hole its levels read: at its coarsest level a
// patch around a field point reaches 2 Radius past the hole, the edge transport
// Radius + 2; a part kept this far from the next never sees it.
int separation(const QRect &hole)
{
    return (2 * PatchField::Radius + 2) << halvingsFor(hole);
}

} // namespace

MultiScaleFill::MultiScaleFill(const FillRequest &request, FillObserver &observer)
    : request(request), observer(observer), poll(observer)
{
}

std::optional<FillResult> MultiScaleFill::run()
{
    FillResult result;
    const QRect &bounds = request.maskBounds;
    if (bounds.left() > bounds.right() || bounds.top() > bounds.bottom() || request.image.isNull())
        return result;
    const QRect imageRect = request.image.rect();
    const QRect hole = bounds.intersected(imageRect);
    const QRect source = sourceSpan(request.sourceRect, request.image.size()).inImage.rect();
    // A mask over the whole source leaves nothing to copy: the exact method says
    // so at once, before any level is built.
    if (hole.isEmpty() || source.isEmpty()
        || !ImageRegion::holdsMaskValue(request.mask, imageRect, source, false, poll))
        return std::nullopt;
    std::vector<MaskCluster> clusters = MaskClusters::find(request.mask, imageRect, hole, separation, MaxParts, poll);
    if (clusters.empty())
        return std::nullopt;

    // A hole in one part is worked on within the bounds given, from the whole source.
    if (clusters.size() == 1)
        clusters.front().bounds = hole;
    std::vector<Part> parts;
    pixelsInAll = 0;
    for (const MaskCluster &cluster : clusters) {
        parts.push_back(partFor(cluster, source, clusters.size() > 1));
        pixelsInAll += cluster.pixels;
    }
    for (const Part &part : parts) {
        if (qint64(part.work.width()) * part.work.height() > MaxRegionPixels) {
            result.outcome = FillOutcome::OutOfMemory;
            return result;
        }
    }

    FillPatch &patch = result.patch;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        Part part = parts[i];
        part.alone = parts.size() == 1;
        bool built = buildLevels(part);
        if (!built && part.source != source) {
            // Too little source around the part: it copies from all of it.
            part = partFor(part.cluster, source, false);
            part.alone = false;
            if (qint64(part.work.width()) * part.work.height() > MaxRegionPixels) {
                result.outcome = FillOutcome::OutOfMemory;
                return result;
            }
            built = buildLevels(part);
        }
        if (!built)
            return std::nullopt;
        pixelsHere = part.cluster.pixels;
        doneUnits = 0;
        std::vector<Point> sources;
        // Each part its own stream; the first the one a single part always drew.
        const std::uint32_t seed = (request.seed ^ 0x5bd1e995u) + std::uint32_t(i) * 0x9e3779b9u;
        if (!refine(seed, &sources)) {
            FillResult canceled;
            canceled.stats = stats;
            canceled.outcome = FillOutcome::Canceled;
            return canceled;
        }
        const ScaleLevel &finest = levels.front();
        std::size_t k = 0;
        for (int y = 0; y < finest.height; ++y) {
            poll.step(finest.width);
            for (int x = 0; x < finest.width; ++x) {
                if (finest.masked[finest.index(x, y)] != ScaleLevel::ToFill)
                    continue;
                patch.targets.push_back({part.work.left() + x, part.work.top() + y});
                patch.sources.push_back({part.work.left() + sources[k].x, part.work.top() + sources[k].y});
                ++k;
            }
        }
        levels.clear();
        pixelsBefore += pixelsHere;
    }
    stats.generatorState = generatorState;
    result.stats = stats;
    // As the exact fill: a cancel after the last step still discards the run.
    if (observer.wasCanceled()) {
        result.outcome = FillOutcome::Canceled;
        result.patch = FillPatch();
        return result;
    }

    if (parts.size() > 1) {
        // The patch lists its pixels row by row.
        std::vector<std::size_t> order(patch.targets.size());
        std::iota(order.begin(), order.end(), std::size_t(0));
        std::sort(order.begin(), order.end(), [&patch](std::size_t a, std::size_t b) {
            const Point &p = patch.targets[a], &q = patch.targets[b];
            return p.y != q.y ? p.y < q.y : p.x < q.x;
        });
        FillPatch sorted;
        sorted.targets.reserve(order.size());
        sorted.sources.reserve(order.size());
        for (std::size_t j : order) {
            sorted.targets.push_back(patch.targets[j]);
            sorted.sources.push_back(patch.sources[j]);
        }
        patch = std::move(sorted);
    }
    int left = INT_MAX, right = INT_MIN;
    for (const Point &p : patch.targets) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
    }
    patch.bounds = QRect(QPoint(left, patch.targets.front().y), QPoint(right, patch.targets.back().y));
    result.outcome = FillOutcome::Filled;
    if (request.produceImage) {
        result.image = request.image;
        applyPatch(result.image, patch);
    }
    return result;
}

MultiScaleFill::Part MultiScaleFill::partFor(const MaskCluster &cluster, const QRect &source, bool shared) const
{
    Part part;
    part.cluster = cluster;
    part.source = source;
    const QRect imageRect = request.image.rect();
    if (shared) {
        // Of a source shared by several parts, each takes what lies around it on
        // every side, half its own size and at least PartContext pixels; the
        // whole source when that is thinner than a patch.
        const int grow = std::max(PartContext, (std::max(cluster.bounds.width(), cluster.bounds.height()) + 1) / 2);
        const QRect around = cluster.bounds.adjusted(-grow, -grow, grow, grow).intersected(source);
        const int side = 2 * PatchField::Radius + 1;
        if (around.width() >= side && around.height() >= side)
            part.source = around;
    }
    // Around the hole, as much context as the patches of the coarsest level it
    // may need see.
    const int margin = (PatchField::Radius + 1) << halvingsFor(cluster.bounds);
    part.work = cluster.bounds.adjusted(-margin, -margin, margin, margin).intersected(imageRect).united(part.source);
    return part;
}

void MultiScaleFill::markExcluded(const QRect &band, std::uint8_t *masked) const
{
    if (request.exclusion.isNull())
        return;
    std::vector<std::uint8_t> excluded(std::size_t(band.width()) * std::size_t(band.height()));
    ImageRegion::readMask(request.exclusion, request.image.rect(), band, excluded.data());
    for (std::size_t i = 0; i < excluded.size(); ++i)
        if (excluded[i] && !masked[i])
            masked[i] = ScaleLevel::Excluded;
}

bool MultiScaleFill::buildLevels(const Part &part)
{
    levels.clear();
    const QRect &work = part.work;
    ScaleLevel base;
    base.width = work.width();
    base.height = work.height();
    // Taken a band at a time, as it is read: zeroing a camera-size work area's
    // buffers at once runs for a tenth of a second.
    base.pixels.reserve(std::size_t(base.width) * std::size_t(base.height));
    base.masked.reserve(base.pixels.capacity());
    for (int top = 0; top < base.height; top += BandRows) {
        const QRect band(work.left(), work.top() + top, base.width, std::min(BandRows, base.height - top));
        const std::size_t offset = base.index(0, top);
        base.pixels.resize(offset + std::size_t(band.width()) * std::size_t(band.height()));
        base.masked.resize(base.pixels.size());
        ImageRegion::readPixels(request.image, band, base.pixels.data() + offset);
        ImageRegion::readMask(request.mask, request.image.rect(), band, base.masked.data() + offset);
        markExcluded(band, base.masked.data() + offset);
        poll.step(2 * std::int64_t(band.width()) * band.height());
    }
    if (!part.alone) {
        // The other parts are filled on their own: here they are neither filled nor copied from.
        const QRect own = part.cluster.bounds.translated(-work.topLeft());
        for (int y = 0; y < base.height; ++y) {
            poll.step(base.width);
            for (int x = 0; x < base.width; ++x) {
                std::uint8_t &m = base.masked[base.index(x, y)];
                if (m && !own.contains(x, y))
                    m = ScaleLevel::Elsewhere;
            }
        }
    }
    base.source = part.source.translated(-work.topLeft());
    const std::int64_t masked = base.maskedCount();
    // Without one whole patch in the source there is nothing to match against;
    // the exact fill copies from sources of any size.
    if (masked == 0 || PatchField::validCentreCount(base, poll) == 0)
        return false;
    stats.maskedPixels += masked;
    levels.push_back(std::move(base));
    while (int(levels.size()) <= MaxLevels && levels.back().holeDepth(poll) > StartDepth) {
        ScaleLevel coarser = levels.back().halved(poll);
        if (PatchField::validCentreCount(coarser, poll) < MinCentres)
            break;
        levels.push_back(std::move(coarser));
    }

    for (ScaleLevel &level : levels)
        level.measureTexture(poll);
    coarsest = levels.size() - 1;
    totalUnits = 0;
    for (std::size_t k = 0; k < levels.size(); ++k)
        totalUnits += roundsAt(k) * levels[k].maskedCount();
    return true;
}

int MultiScaleFill::roundsAt(std::size_t k) const
{
    // A hole too shallow to halve starts from its edge at its own scale.
    if (k == 0)
        return coarsest > 0 ? FinestRounds : CoarseRounds;
    return k + 1 >= coarsest ? CoarsestRounds : CoarseRounds;
}

bool MultiScaleFill::refine(std::uint32_t seed, std::vector<Point> *sources)
{
    RandomGenerator rng;
    // Another stream than the exact fill's, which starts from the same seed.
    rng.seed(seed);
    std::unique_ptr<PatchField> coarser;
    for (int k = int(levels.size()) - 1; k >= 0; --k) {
        ScaleLevel &level = levels[std::size_t(k)];
        if (!coarser)
            EdgeTransport::fill(level, k > 0 ? EdgeTransport::Order::LinesFirst : EdgeTransport::Order::Rings, poll);
        auto field = std::make_unique<PatchField>(level, poll);
        if (coarser)
            field->startFromCoarser(*coarser, rng, poll);
        else
            field->startAnywhere(rng, poll);
        if (coarser) {
            stats.candidates += coarser->scorings();
            coarser.reset();
            levels.pop_back();
        }
        // Progress counts the masked pixels of each round; a search visits the
        // known ones near the hole too.
        const std::int64_t masked = level.maskedCount();
        const std::int64_t visited = std::max<std::int64_t>(std::int64_t(field->size()), 1);
        std::int64_t carried = 0;
        const PatchField::Poll searched = [&](std::int64_t done) {
            carried += done * masked;
            const std::int64_t units = carried / visited;
            carried -= units * visited;
            return advance(units);
        };
        const int rounds = roundsAt(std::size_t(k));
        for (int round = 0; round < rounds; ++round) {
            if (!field->search(rng, round % 2 == 1, searched))
                return false;
            stats.visits += std::int64_t(field->size());
            if (k > 0 || round + 1 < rounds)
                field->vote(poll);
        }
        if (k == 0) {
            *sources = field->chooseSources(poll);
            stats.candidates += field->scorings();
        }
        coarser = std::move(field);
    }
    generatorState = rng.currentState();
    return true;
}

bool MultiScaleFill::advance(std::int64_t units)
{
    doneUnits += units;
    // Of the part being filled, then of all parts by their masked pixels.
    const std::int64_t here = std::min<std::int64_t>(100, doneUnits * 100 / std::max<std::int64_t>(totalUnits, 1));
    const int percent = int(std::min<std::int64_t>(
        100, (pixelsBefore * 100 + pixelsHere * here) / std::max<std::int64_t>(pixelsInAll, 1)));
    if (percent != reported) {
        reported = percent;
        observer.progress(percent);
    }
    return observer.wasCanceled();
}
