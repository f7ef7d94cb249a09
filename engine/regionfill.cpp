#include "regionfill.h"

#include "cancelpoll.h"
#include "fastscorer.h"
#include "fillpatch.h"
#include "fillschedule.h"
#include "fillworkspace.h"
#include "imageregion.h"
#include "multiscalefill.h"
#include "regionspan.h"
#include "randomgenerator.h"
#include "referencescorer.h"
#include "synthesisloop.h"

#include <algorithm>
#include <climits>
#include <new>
#include <optional>

namespace {

constexpr int BorderGrowth = 50;
// Rows read at a time where a whole region is read: a few megabytes at most
// between two polls.
constexpr int BandRows = 256;

Span targetRegion(const QRect &maskBounds, const QSize &imageSize)
{
    Span s;
    const qint64 left = qint64(maskBounds.left()) - BorderGrowth;
    const qint64 top = qint64(maskBounds.top()) - BorderGrowth;
    const qint64 right = qint64(maskBounds.right()) + BorderGrowth;
    const qint64 bottom = qint64(maskBounds.bottom()) + BorderGrowth;
    // The right and bottom limits are the width and height, so the region may end
    // one column or row past the image; those positions never take part.
    s.left = left > 0 ? left : 0;
    s.top = top > 0 ? top : 0;
    const qint64 r = right < imageSize.width() ? right : imageSize.width();
    const qint64 b = bottom < imageSize.height() ? bottom : imageSize.height();
    s.width = std::max<qint64>(0, r - s.left + 1);
    s.height = std::max<qint64>(0, b - s.top + 1);
    if (s.width == 0 || s.height == 0)
        s.width = s.height = 0;
    return s;
}

class FillRun
{
public:
    FillRun(const FillRequest &request, FillObserver &observer)
        : request(request), observer(observer), poll(observer), ws(FillWorkspace::instance()), image(request.image)
    {
    }

    FillResult run();

private:
    bool setUp();
    void buildVisitingOrder();
    bool visitAll();
    // Each masked pixel and the image position its final choice came from.
    FillPatch patch();

    const FillRequest &request;
    FillObserver &observer;
    CancelPoll poll; // between the visits, which poll the observer themselves
    FillWorkspace &ws;
    RandomGenerator rng;
    const QImage &image;
    Span target;
    SourceSpan sourceExtent;
    Span source;
    FillStats stats;
};

FillResult FillRun::run()
{
    FillResult result;
    const QRect &bounds = request.maskBounds;
    if (bounds.left() > bounds.right() || bounds.top() > bounds.bottom() || request.image.isNull())
        return result;

    target = targetRegion(bounds, image.size());
    sourceExtent = sourceSpan(request.sourceRect, image.size());
    source = sourceExtent.inImage;
    if (target.area() > MaxRegionPixels || source.area() > MaxRegionPixels) {
        result.outcome = FillOutcome::OutOfMemory;
        return result;
    }
    // Looked for before any buffer is taken: a mask over the whole photo leaves
    // no pixel to copy, and saying so should not take the seconds a set-up does.
    if (!ImageRegion::holdsMaskValue(request.mask, image.rect(), target.rect(), true, poll)
        || !ImageRegion::holdsMaskValue(request.mask, image.rect(), source.rect(), false, poll))
        return result;
    if (!setUp())
        return result;

    stats.maskedPixels = qint64(ws.fillOrder.size());
    // The extent follows the rectangle as given, not its part in the image, so that
    // a rectangle reaching past the image finds the neighbours it always did.
    ws.offsets.build(int(std::min<qint64>(ws.targetWidth, sourceExtent.nominalWidth)),
                     int(std::min<qint64>(ws.targetHeight, sourceExtent.nominalHeight)));
    ws.differenceTable.build();
    buildVisitingOrder();
    stats.visits = qint64(ws.fillOrder.size());

    const bool completed = visitAll();
    stats.generatorState = rng.currentState();
    result.stats = stats;
    // One more poll after the loop, also when the loop was left at a cancel: a
    // cancel pressed after the last visit still discards the run.
    const bool canceledAfterTheLoop = observer.wasCanceled();
    if (!completed || canceledAfterTheLoop) {
        result.outcome = FillOutcome::Canceled;
        return result;
    }

    result.patch = patch();
    result.outcome = FillOutcome::Filled;
    if (request.produceImage) {
        result.image = image;
        applyPatch(result.image, result.patch);
    }
    return result;
}

FillPatch FillRun::patch()
{
    FillPatch patch;
    patch.targets.reserve(std::size_t(stats.maskedPixels));
    patch.sources.reserve(std::size_t(stats.maskedPixels));
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (int y = 0; y < ws.targetHeight; ++y) {
        poll.step(ws.targetWidth);
        for (int x = 0; x < ws.targetWidth; ++x) {
            const std::size_t i = std::size_t(y) * ws.targetWidth + x;
            if (!ws.targetMask[i]) // masked pixels always lie inside the image
                continue;
            // Every masked pixel was visited: its cell holds where it came from.
            const std::uint32_t from = TargetCell::source(ws.targetCells[i]);
            const Point to{int(target.left) + x, int(target.top) + y};
            patch.targets.push_back(to);
            patch.sources.push_back({int(source.left + from % std::uint32_t(ws.sourceWidth)),
                                     int(source.top + from / std::uint32_t(ws.sourceWidth))});
            left = std::min(left, to.x);
            right = std::max(right, to.x);
            top = std::min(top, to.y);
            bottom = std::max(bottom, to.y);
        }
    }
    if (!patch.targets.empty())
        patch.bounds = QRect(QPoint(left, top), QPoint(right, bottom));
    return patch;
}

bool FillRun::setUp()
{
    const QRect imageRect = image.rect();
    const QRect targetRect = target.rect();
    const QRect sourceRect = source.rect();
    ws.targetWidth = int(target.width);
    ws.targetHeight = int(target.height);
    ws.sourceWidth = int(source.width);
    ws.sourceHeight = int(source.height);
    const std::size_t targetSize = std::size_t(target.area());
    const std::size_t sourceSize = std::size_t(source.area());

    // Each buffer gives up the previous run's storage before taking this run's.
    ws.targetCells = {};
    ws.targetMask = {};
    ws.sourcePixels = {};
    ws.sourceAllowed = {};
    // Taken a band of rows at a time as they are read, polling between: zeroing
    // a camera-size region's buffers at once runs for a tenth of a second. Each
    // band reads as its part of the whole would.
    std::vector<QRgb> targetPixels;
    targetPixels.reserve(targetSize);
    ws.targetMask.reserve(targetSize);
    ws.sourcePixels.reserve(sourceSize);
    ws.sourceAllowed.reserve(sourceSize);
    for (int top = 0; top < ws.targetHeight; top += BandRows) {
        const QRect band(targetRect.left(), targetRect.top() + top, ws.targetWidth, std::min(BandRows, ws.targetHeight - top));
        const std::size_t offset = std::size_t(top) * std::size_t(ws.targetWidth);
        targetPixels.resize(offset + std::size_t(band.width()) * std::size_t(band.height()));
        ws.targetMask.resize(targetPixels.size());
        ImageRegion::readPixels(image, band, targetPixels.data() + offset);
        ImageRegion::readMask(request.mask, imageRect, band, ws.targetMask.data() + offset);
        poll.step(qint64(band.width()) * band.height());
    }
    for (int top = 0; top < ws.sourceHeight; top += BandRows) {
        const QRect band(sourceRect.left(), sourceRect.top() + top, ws.sourceWidth, std::min(BandRows, ws.sourceHeight - top));
        const std::size_t offset = std::size_t(top) * std::size_t(ws.sourceWidth);
        ws.sourcePixels.resize(offset + std::size_t(band.width()) * std::size_t(band.height()));
        ws.sourceAllowed.resize(ws.sourcePixels.size());
        ImageRegion::readPixels(image, band, ws.sourcePixels.data() + offset);
        ImageRegion::readMask(request.mask, imageRect, band, ws.sourceAllowed.data() + offset);
        poll.step(qint64(band.width()) * band.height());
    }

    ws.targetCells.resize(targetSize);
    poll.step(2 * qint64(targetSize));
    rng.seed(request.seed);

    ws.fillOrder.clear();
    ws.targetKnown.reset(ws.targetWidth, ws.targetHeight);
    for (int y = 0; y < ws.targetHeight; ++y) {
        poll.step(ws.targetWidth);
        const qint64 imageY = target.top + y;
        for (int x = 0; x < ws.targetWidth; ++x) {
            const std::size_t i = std::size_t(y) * ws.targetWidth + x;
            // Positions past the image are neither masked nor known.
            const bool known = !ws.targetMask[i] && target.left + x < image.width() && imageY < image.height();
            if (ws.targetMask[i])
                ws.fillOrder.push_back({x, y});
            ws.targetCells[i] =
                TargetCell::make(targetPixels[i], known ? NeighbourSet::NoSource : TargetCell::Unknown);
            if (known)
                ws.targetKnown.set(x, y);
        }
    }

    // Pixels the user excluded are never copied, though they stay in the source
    // pixels, where they may be compared as the surroundings of others.
    std::vector<std::uint8_t> excluded;
    if (!request.exclusion.isNull() && sourceSize) {
        excluded.resize(sourceSize);
        ImageRegion::readMask(request.exclusion, imageRect, sourceRect, excluded.data());
        poll.step(qint64(sourceSize));
    }
    // The mask copy marks masked source pixels; allowed are those inside the image
    // that are neither masked nor excluded.
    ws.sourcePoints.clear();
    // At most one point per pixel: reserved at once, not grown through copies.
    ws.sourcePoints.reserve(sourceSize);
    for (int y = 0; y < ws.sourceHeight; ++y) {
        poll.step(ws.sourceWidth);
        const qint64 imageY = source.top + y;
        for (int x = 0; x < ws.sourceWidth; ++x) {
            const std::size_t i = std::size_t(y) * ws.sourceWidth + x;
            const qint64 imageX = source.left + x;
            const bool inside = imageX >= 0 && imageY >= 0 && imageX < image.width() && imageY < image.height();
            ws.sourceAllowed[i] = inside && !ws.sourceAllowed[i] && (excluded.empty() || !excluded[i]) ? 255 : 0;
            if (ws.sourceAllowed[i])
                ws.sourcePoints.push_back({x, y});
        }
    }
    return !ws.sourcePoints.empty() && !ws.fillOrder.empty();
}

void FillRun::buildVisitingOrder()
{
    FillSchedule::shuffle(ws.fillOrder, rng, poll);
    FillSchedule::appendRefinementPasses(ws.fillOrder, poll);
}

bool FillRun::visitAll()
{
    SynthesisLoop loop(ws, rng, observer, stats);
    // The fast scorer indexes its padded copy of the source with 32 bits; a
    // source too long and thin for that is scored, identically, by the reference.
    if (request.scoring == Scoring::Reference || !FastScorer::fits(ws.sourceWidth, ws.sourceHeight)) {
        FastScorer::countPreparation(ws, poll);
        return loop.run(ReferenceScorer(ws), SecondCore::Off);
    }
    // The scorer itself falls back to a narrower kernel the processor runs.
    FastScorer scorer(request.scoring == Scoring::Portable ? FastScorer::Kernel::Portable
                      : request.scoring == Scoring::Avx2   ? FastScorer::Kernel::Avx2
                                                           : FastScorer::bestKernel());
    scorer.prepare(ws, FastScorer::CellLookup::Auto, poll);
    return loop.run(scorer, request.secondCore);
}

} // namespace

FillResult fillRegion(const FillRequest &request, FillObserver &observer)
{
    try {
        if (request.method == FillMethod::MultiScale) {
            if (std::optional<FillResult> result = MultiScaleFill(request, observer).run())
                return *std::move(result);
            // The exact method copies from sources of any size, and says when there is nothing to fill.
            FillResult result = FillRun(request, observer).run();
            result.stats.fellBackToExact = true;
            return result;
        }
        return FillRun(request, observer).run();
    } catch (const std::bad_alloc &) {
        FillResult result;
        result.outcome = FillOutcome::OutOfMemory;
        return result;
    } catch (const CancelPoll::Canceled &) {
        FillResult result;
        result.outcome = FillOutcome::Canceled;
        return result;
    }
}
