#include "multiscalefill.h"

#include "imageregion.h"
#include "patchfield.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <new>

namespace {

// Halving stops once the hole is at most this many pixels deep (about twice as
// wide): there the exact fill has little room to grow one texture into
// another, while a start at a coarser scale loses more detail than the finer
// levels win back (velmend-bench-quality: median PSNR 0.3 to 0.9 dB lower with
// halving down to 3 pixels).
constexpr int StartDepth = 16;
constexpr int MaxLevels = 8;
// A level whose source offers fewer whole patches than this is too coarse to
// learn a layout from.
constexpr std::int64_t MinCentres = 24;
// Search and vote rounds per level. The finest level starts from a layout that
// is already right and needs only a few.
constexpr int CoarseRounds = 4;
constexpr int FinestRounds = 2;
// The exact fill of the coarsest level, in units of one pixel's search.
constexpr std::int64_t ExactUnitsPerPixel = 4;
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

// Hands the coarsest level's exact fill a share of the whole run's progress.
class ShareObserver : public FillObserver
{
public:
    ShareObserver(FillObserver &outer, std::function<bool(std::int64_t)> advanceTo, std::int64_t units)
        : outer(outer), advanceTo(std::move(advanceTo)), units(units)
    {
    }
    void progress(int value) override
    {
        const std::int64_t reached = units * std::clamp(value, 0, 100) / 100;
        if (reached > done) {
            advanceTo(reached - done);
            done = reached;
        }
    }
    bool wasCanceled() override { return outer.wasCanceled(); }
    std::int64_t rest() const { return units - done; }

private:
    FillObserver &outer;
    std::function<bool(std::int64_t)> advanceTo;
    std::int64_t units;
    std::int64_t done = 0;
};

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

    std::vector<Point> starts;
    const FillOutcome started = startCoarsest(&starts);
    if (started == FillOutcome::NothingToFill)
        return exactFill();
    if (started != FillOutcome::Filled) {
        result.outcome = started;
        return result;
    }
    std::vector<Point> sources;
    const bool completed = refine(starts, &sources);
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
    totalUnits = ExactUnitsPerPixel * levels.back().maskedCount();
    for (std::size_t k = 0; k < levels.size(); ++k)
        totalUnits += (k == 0 ? FinestRounds : CoarseRounds) * levels[k].maskedCount();
    return true;
}

FillOutcome MultiScaleFill::startCoarsest(std::vector<Point> *starts)
{
    ScaleLevel &top = levels.back();
    QImage image(top.width, top.height, QImage::Format_ARGB32);
    QImage mask(top.width, top.height, QImage::Format_ARGB32);
    if (image.isNull() || mask.isNull())
        throw std::bad_alloc();
    int left = INT_MAX, firstRow = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (int y = 0; y < top.height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        QRgb *maskLine = reinterpret_cast<QRgb *>(mask.scanLine(y));
        for (int x = 0; x < top.width; ++x) {
            const std::size_t i = top.index(x, y);
            line[x] = top.pixels[i];
            maskLine[x] = top.masked[i] ? 0xffff0000u : 0u;
            if (top.masked[i]) {
                left = std::min(left, x);
                right = std::max(right, x);
                firstRow = std::min(firstRow, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    FillRequest coarse;
    coarse.image = image;
    coarse.mask = mask;
    coarse.maskBounds = QRect(QPoint(left, firstRow), QPoint(right, bottom));
    coarse.sourceRect = top.source;
    coarse.seed = request.seed;
    coarse.scoring = request.scoring;
    coarse.secondCore = request.secondCore;
    coarse.produceImage = false;
    coarse.method = FillMethod::Exact;

    const std::int64_t units = ExactUnitsPerPixel * top.maskedCount();
    ShareObserver share(observer, [this](std::int64_t done) { return advance(done); }, units);
    const FillResult exact = fillRegion(coarse, share);
    stats.candidates += exact.stats.candidates;
    stats.visits += exact.stats.visits;
    if (exact.outcome != FillOutcome::Filled)
        return exact.outcome;
    if (advance(share.rest()))
        return FillOutcome::Canceled;

    // The exact fill's choice for each masked pixel, and its colour as the start.
    std::vector<Point> chosen(top.pixels.size(), Point{-1, -1});
    for (std::size_t k = 0; k < exact.patch.targets.size(); ++k) {
        const Point &t = exact.patch.targets[k];
        const Point &s = exact.patch.sources[k];
        chosen[top.index(t.x, t.y)] = s;
        top.pixels[top.index(t.x, t.y)] = top.pixels[top.index(s.x, s.y)];
        top.texture[top.index(t.x, t.y)] = top.texture[top.index(s.x, s.y)];
    }
    starts->clear();
    for (int y = 0; y < top.height; ++y)
        for (int x = 0; x < top.width; ++x)
            if (top.masked[top.index(x, y)])
                starts->push_back(chosen[top.index(x, y)]);
    return FillOutcome::Filled;
}

bool MultiScaleFill::refine(const std::vector<Point> &starts, std::vector<Point> *sources)
{
    RandomGenerator rng;
    // Another stream than the exact fill's, which starts from the same seed.
    rng.seed(request.seed ^ 0x5bd1e995u);
    const PatchField::Poll poll = [this](std::int64_t done) { return advance(done); };
    std::unique_ptr<PatchField> coarser;
    for (int k = int(levels.size()) - 1; k >= 0; --k) {
        auto field = std::make_unique<PatchField>(levels[std::size_t(k)]);
        if (coarser)
            field->startFromCoarser(*coarser, rng);
        else
            field->startFrom(starts, rng);
        if (coarser) {
            stats.candidates += coarser->scorings();
            coarser.reset();
            levels.pop_back();
        }
        const int rounds = k == 0 ? FinestRounds : CoarseRounds;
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
