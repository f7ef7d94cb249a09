#include "regionfill.h"

#include "fastscorer.h"
#include "fillpatch.h"
#include "fillschedule.h"
#include "fillworkspace.h"
#include "imageregion.h"
#include "multiscalefill.h"
#include "randomgenerator.h"
#include "referencescorer.h"
#include "synthesisloop.h"

#include <algorithm>
#include <climits>
#include <new>

namespace {

constexpr int BorderGrowth = 50;
// A region larger than this many pixels cannot be worked on sanely (its buffers
// would take several gigabytes); the run ends as if memory had run out.
constexpr qint64 MaxRegionPixels = qint64(1) << 28;

// A rectangle from 64-bit sides; sides that do not fit an int give no area.
struct Span
{
    qint64 left = 0, top = 0, width = 0, height = 0;
    QRect rect() const { return QRect(int(left), int(top), int(width), int(height)); }
    // Saturates: a rectangle of two 32-bit sides can overflow 64 bits.
    qint64 area() const { return height > 0 && width > LLONG_MAX / height ? LLONG_MAX : width * height; }
};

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

// The source rectangle as a fill works on it: the part that lies in the image,
// which alone is copied, and the rectangle's own size, which bounds how far
// neighbours are looked for. Positions outside the image are never allowed, so
// leaving them out changes no choice, while a rectangle of any size, anywhere,
// needs buffers no larger than the image.
struct SourceSpan
{
    Span inImage;
    qint64 nominalWidth = 0;
    qint64 nominalHeight = 0;
};

SourceSpan sourceRegion(const QRect &sourceRect, const QSize &imageSize)
{
    SourceSpan s;
    qint64 left = sourceRect.left(), top = sourceRect.top();
    qint64 right = sourceRect.right(), bottom = sourceRect.bottom();
    // As QImage::copy takes it, the null rectangle means the whole image. Tested
    // in 64 bits: QRect::isNull() overflows for a left or top of INT_MIN.
    if (right == left - 1 && bottom == top - 1) {
        left = top = 0;
        right = imageSize.width() - 1;
        bottom = imageSize.height() - 1;
    }
    s.nominalWidth = std::max<qint64>(0, right - left + 1);
    s.nominalHeight = std::max<qint64>(0, bottom - top + 1);
    if (s.nominalWidth == 0 || s.nominalHeight == 0) {
        s.nominalWidth = s.nominalHeight = 0;
        return s;
    }
    Span &clip = s.inImage;
    clip.left = std::max<qint64>(left, 0);
    clip.top = std::max<qint64>(top, 0);
    clip.width = std::max<qint64>(0, std::min<qint64>(right, imageSize.width() - 1) - clip.left + 1);
    clip.height = std::max<qint64>(0, std::min<qint64>(bottom, imageSize.height() - 1) - clip.top + 1);
    if (clip.width == 0 || clip.height == 0)
        clip = Span();
    return s;
}

class FillRun
{
public:
    FillRun(const FillRequest &request, FillObserver &observer)
        : request(request), observer(observer), ws(FillWorkspace::instance()), image(request.image)
    {
    }

    FillResult run();

private:
    bool setUp();
    void buildVisitingOrder();
    bool visitAll();
    // Each masked pixel and the image position its final choice came from.
    FillPatch patch() const;

    const FillRequest &request;
    FillObserver &observer;
    FillWorkspace &ws;
    RandomGenerator rng;
    const QImage &image;
    Span target;
    SourceSpan sourceSpan;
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
    sourceSpan = sourceRegion(request.sourceRect, image.size());
    source = sourceSpan.inImage;
    if (target.area() > MaxRegionPixels || source.area() > MaxRegionPixels) {
        result.outcome = FillOutcome::OutOfMemory;
        return result;
    }
    if (!setUp())
        return result;

    stats.maskedPixels = qint64(ws.fillOrder.size());
    // The extent follows the rectangle as given, not its part in the image, so that
    // a rectangle reaching past the image finds the neighbours it always did.
    ws.offsets.build(int(std::min<qint64>(ws.targetWidth, sourceSpan.nominalWidth)),
                     int(std::min<qint64>(ws.targetHeight, sourceSpan.nominalHeight)));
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

FillPatch FillRun::patch() const
{
    FillPatch patch;
    patch.targets.reserve(std::size_t(stats.maskedPixels));
    patch.sources.reserve(std::size_t(stats.maskedPixels));
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (int y = 0; y < ws.targetHeight; ++y) {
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
    std::vector<QRgb> targetPixels(targetSize);
    ws.targetCells.resize(targetSize);
    ws.targetMask.resize(targetSize);
    ws.sourcePixels.resize(sourceSize);
    ws.sourceAllowed.resize(sourceSize);
    if (targetSize) {
        ImageRegion::readPixels(image, targetRect, targetPixels.data());
        ImageRegion::readMask(request.mask, imageRect, targetRect, ws.targetMask.data());
    }
    if (sourceSize) {
        ImageRegion::readPixels(image, sourceRect, ws.sourcePixels.data());
        ImageRegion::readMask(request.mask, imageRect, sourceRect, ws.sourceAllowed.data());
    }

    rng.seed(request.seed);

    ws.fillOrder.clear();
    ws.targetKnown.reset(ws.targetWidth, ws.targetHeight);
    for (int y = 0; y < ws.targetHeight; ++y) {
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

    // The mask copy marks masked source pixels; allowed are those inside the image
    // that are not masked.
    ws.sourcePoints.clear();
    // At most one point per pixel: reserved at once, not grown through copies.
    ws.sourcePoints.reserve(sourceSize);
    for (int y = 0; y < ws.sourceHeight; ++y) {
        const qint64 imageY = source.top + y;
        for (int x = 0; x < ws.sourceWidth; ++x) {
            const std::size_t i = std::size_t(y) * ws.sourceWidth + x;
            const qint64 imageX = source.left + x;
            const bool inside = imageX >= 0 && imageY >= 0 && imageX < image.width() && imageY < image.height();
            ws.sourceAllowed[i] = inside && !ws.sourceAllowed[i] ? 255 : 0;
            if (ws.sourceAllowed[i])
                ws.sourcePoints.push_back({x, y});
        }
    }
    return !ws.sourcePoints.empty() && !ws.fillOrder.empty();
}

void FillRun::buildVisitingOrder()
{
    FillSchedule::shuffle(ws.fillOrder, rng);
    FillSchedule::appendRefinementPasses(ws.fillOrder);
}

bool FillRun::visitAll()
{
    SynthesisLoop loop(ws, rng, observer, stats);
    // The fast scorer indexes its padded copy of the source with 32 bits; a
    // source too long and thin for that is scored, identically, by the reference.
    if (request.scoring == Scoring::Reference || !FastScorer::fits(ws.sourceWidth, ws.sourceHeight))
        return loop.run(ReferenceScorer(ws), SecondCore::Off);
    // The scorer itself falls back to a narrower kernel the processor runs.
    FastScorer scorer(request.scoring == Scoring::Portable ? FastScorer::Kernel::Portable
                      : request.scoring == Scoring::Avx2   ? FastScorer::Kernel::Avx2
                                                           : FastScorer::bestKernel());
    scorer.prepare(ws);
    return loop.run(scorer, request.secondCore);
}

} // namespace

FillResult fillRegion(const FillRequest &request, FillObserver &observer)
{
    try {
        if (request.method == FillMethod::MultiScale)
            return MultiScaleFill(request, observer).run();
        FillRun run(request, observer);
        return run.run();
    } catch (const std::bad_alloc &) {
        FillResult result;
        result.outcome = FillOutcome::OutOfMemory;
        return result;
    }
}
