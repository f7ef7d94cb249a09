#include "multiscalefill.h"

#include "edgetransport.h"
#include "imageregion.h"
#include "patchfield.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>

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
// As the exact fill: a larger working area could not be held sanely.
constexpr qint64 MaxRegionPixels = qint64(1) << 28;

// The source rectangle's part in the image; the null rectangle means the whole
// image, as for the exact fill. Worked out in 64 bits: the rectangle may be any.
QRect sourceInImage(const QRect &sourceRect, const QSize &imageSize)
{
    qint64 left = sourceRect.left(), top = sourceRect.top();
    qint64 right = sourceRect.right(), bottom = sourceRect.bottom();
    if (right == left - 1 && bottom == top - 1) {
        left = top = 0;
        right = imageSize.width() - 1;
        bottom = imageSize.height() - 1;
    }
    left = std::max<qint64>(left, 0);
    top = std::max<qint64>(top, 0);
    right = std::min<qint64>(right, imageSize.width() - 1);
    bottom = std::min<qint64>(bottom, imageSize.height() - 1);
    if (left > right || top > bottom)
        return QRect();
    return QRect(QPoint(int(left), int(top)), QPoint(int(right), int(bottom)));
}

} // namespace

MultiScaleFill::MultiScaleFill(const FillRequest &request, FillObserver &observer)
    : request(request), observer(observer)
{
}

FillResult MultiScaleFill::run()
{
    FillResult result;
    const QRect &bounds = request.maskBounds;
    if (bounds.left() > bounds.right() || bounds.top() > bounds.bottom() || request.image.isNull())
        return result;
    const QRect imageRect = request.image.rect();
    const QRect hole = bounds.intersected(imageRect);
    const QRect source = sourceInImage(request.sourceRect, request.image.size());
    if (hole.isEmpty() || source.isEmpty())
        return exactFill();

    // Around the hole, as much context as the patches of the coarsest level it
    // may need see.
    int halvings = 0;
    while (halvings < MaxLevels && (std::max(hole.width(), hole.height()) >> halvings) > 2 * StartDepth)
        ++halvings;
    const int margin = (PatchField::Radius + 1) << halvings;
    const QRect work = hole.adjusted(-margin, -margin, margin, margin).intersected(imageRect).united(source);
    if (qint64(work.width()) * work.height() > MaxRegionPixels) {
        result.outcome = FillOutcome::OutOfMemory;
        return result;
    }
    if (!buildLevels(work))
        return exactFill();

    std::vector<Point> sources;
    const bool completed = refine(&sources);
    stats.generatorState = generatorState;
    result.stats = stats;
    // As the exact fill: a cancel after the last step still discards the run.
    if (!completed || observer.wasCanceled()) {
        result.outcome = FillOutcome::Canceled;
        return result;
    }

    FillPatch &patch = result.patch;
    const ScaleLevel &finest = levels.front();
    patch.targets.reserve(sources.size());
    patch.sources.reserve(sources.size());
    std::size_t k = 0;
    for (int y = 0; y < finest.height; ++y) {
        for (int x = 0; x < finest.width; ++x) {
            if (!finest.masked[finest.index(x, y)])
                continue;
            patch.targets.push_back({work.left() + x, work.top() + y});
            patch.sources.push_back({work.left() + sources[k].x, work.top() + sources[k].y});
            ++k;
        }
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

bool MultiScaleFill::buildLevels(const QRect &work)
{
    ScaleLevel base;
    base.width = work.width();
    base.height = work.height();
    base.pixels.resize(std::size_t(base.width) * std::size_t(base.height));
    base.masked.resize(base.pixels.size());
    ImageRegion::readPixels(request.image, work, base.pixels.data());
    ImageRegion::readMask(request.mask, request.image.rect(), work, base.masked.data());
    base.source = sourceInImage(request.sourceRect, request.image.size()).translated(-work.topLeft());
    stats.maskedPixels = base.maskedCount();
    // Without one whole patch in the source there is nothing to match against;
    // the exact fill copies from sources of any size.
    if (stats.maskedPixels == 0 || PatchField::validCentreCount(base) == 0)
        return false;
    levels.push_back(std::move(base));
    while (int(levels.size()) <= MaxLevels && levels.back().holeDepth() > StartDepth) {
        ScaleLevel coarser = levels.back().halved();
        if (PatchField::validCentreCount(coarser) < MinCentres)
            break;
        levels.push_back(std::move(coarser));
    }

    for (ScaleLevel &level : levels)
        level.measureTexture();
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

bool MultiScaleFill::refine(std::vector<Point> *sources)
{
    RandomGenerator rng;
    // Another stream than the exact fill's, which starts from the same seed.
    rng.seed(request.seed ^ 0x5bd1e995u);
    std::unique_ptr<PatchField> coarser;
    for (int k = int(levels.size()) - 1; k >= 0; --k) {
        ScaleLevel &level = levels[std::size_t(k)];
        if (!coarser)
            EdgeTransport::fill(level, k > 0 ? EdgeTransport::Order::LinesFirst : EdgeTransport::Order::Rings);
        auto field = std::make_unique<PatchField>(level);
        if (coarser)
            field->startFromCoarser(*coarser, rng);
        else
            field->startAnywhere(rng);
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
        const PatchField::Poll poll = [&](std::int64_t done) {
            carried += done * masked;
            const std::int64_t units = carried / visited;
            carried -= units * visited;
            return advance(units);
        };
        const int rounds = roundsAt(std::size_t(k));
        for (int round = 0; round < rounds; ++round) {
            if (!field->search(rng, round % 2 == 1, poll))
                return false;
            stats.visits += std::int64_t(field->size());
            if (k > 0 || round + 1 < rounds)
                field->vote();
        }
        if (k == 0) {
            *sources = field->chooseSources();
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
    const int percent = int(std::min<std::int64_t>(100, doneUnits * 100 / std::max<std::int64_t>(totalUnits, 1)));
    if (percent != reported) {
        reported = percent;
        observer.progress(percent);
    }
    return observer.wasCanceled();
}

FillResult MultiScaleFill::exactFill() const
{
    FillRequest exact = request;
    exact.method = FillMethod::Exact;
    return fillRegion(exact, observer);
}
