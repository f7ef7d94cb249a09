#include "regionfill.h"

#include "fastscorer.h"
#include "fillschedule.h"
#include "fillworkspace.h"
#include "imageregion.h"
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

Span sourceRegion(const QRect &sourceRect, const QSize &imageSize)
{
    Span s;
    if (sourceRect.isNull()) { // as QImage::copy: the whole image
        s.width = imageSize.width();
        s.height = imageSize.height();
        return s;
    }
    s.left = sourceRect.left();
    s.top = sourceRect.top();
    s.width = qint64(sourceRect.right()) - sourceRect.left() + 1;
    s.height = qint64(sourceRect.bottom()) - sourceRect.top() + 1;
    if (s.width <= 0 || s.height <= 0)
        s.width = s.height = 0;
    return s;
}

class FillRun
{
public:
    FillRun(const FillRequest &request, FillObserver &observer)
        : request(request), observer(observer), ws(FillWorkspace::instance())
    {
    }

    FillResult run();

private:
    bool setUp();
    void buildVisitingOrder();
    bool visitAll();

    const FillRequest &request;
    FillObserver &observer;
    FillWorkspace &ws;
    RandomGenerator rng;
    QImage work;
    Span target;
    Span source;
    FillStats stats;
};

FillResult FillRun::run()
{
    FillResult result;
    const QRect &bounds = request.maskBounds;
    if (bounds.left() > bounds.right() || bounds.top() > bounds.bottom() || request.image.isNull())
        return result;

    // Palette and 1-bit images cannot store arbitrary colours: fill a 32-bit copy.
    work = request.image;
    switch (work.format()) {
    case QImage::Format_Indexed8:
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        work = work.convertToFormat(work.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        break;
    default:
        break;
    }
    if (work.isNull()) {
        result.outcome = FillOutcome::OutOfMemory;
        return result;
    }

    target = targetRegion(bounds, work.size());
    source = sourceRegion(request.sourceRect, work.size());
    if (target.area() > MaxRegionPixels || source.area() > MaxRegionPixels) {
        result.outcome = FillOutcome::OutOfMemory;
        return result;
    }
    if (!setUp())
        return result;

    stats.maskedPixels = qint64(ws.fillOrder.size());
    ws.offsets.build(std::min(ws.targetWidth, ws.sourceWidth), std::min(ws.targetHeight, ws.sourceHeight));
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

    ImageRegion::writeFlagged(work, target.rect(), ws.targetPixels.data(), ws.targetMask.data());
    result.outcome = FillOutcome::Filled;
    result.image = work;
    return result;
}

bool FillRun::setUp()
{
    const QRect imageRect = work.rect();
    const QRect targetRect = target.rect();
    const QRect sourceRect = source.rect();
    ws.targetWidth = int(target.width);
    ws.targetHeight = int(target.height);
    ws.sourceWidth = int(source.width);
    ws.sourceHeight = int(source.height);
    const std::size_t targetSize = std::size_t(target.area());
    const std::size_t sourceSize = std::size_t(source.area());

    // Each buffer gives up the previous run's storage before taking this run's.
    ws.targetPixels = {};
    ws.targetMask = {};
    ws.sourcePixels = {};
    ws.sourceAllowed = {};
    ws.status = {};
    ws.targetPixels.resize(targetSize);
    ws.targetMask.resize(targetSize);
    ws.sourcePixels.resize(sourceSize);
    ws.sourceAllowed.resize(sourceSize);
    if (targetSize) {
        ImageRegion::readPixels(work, targetRect, ws.targetPixels.data());
        ImageRegion::readMask(request.mask, imageRect, targetRect, ws.targetMask.data());
    }
    if (sourceSize) {
        ImageRegion::readPixels(work, sourceRect, ws.sourcePixels.data());
        ImageRegion::readMask(request.mask, imageRect, sourceRect, ws.sourceAllowed.data());
    }

    rng.seed(request.seed);

    ws.status.resize(targetSize);
    ws.fillOrder.clear();
    for (int y = 0; y < ws.targetHeight; ++y) {
        const qint64 imageY = target.top + y;
        for (int x = 0; x < ws.targetWidth; ++x) {
            const std::size_t i = std::size_t(y) * ws.targetWidth + x;
            if (ws.targetMask[i])
                ws.fillOrder.push_back({x, y});
            else // positions past the image are neither masked nor known
                ws.status[i].known = target.left + x < work.width() && imageY < work.height();
        }
    }

    // The mask copy marks masked source pixels; allowed are those inside the image
    // that are not masked.
    ws.sourcePoints.clear();
    for (int y = 0; y < ws.sourceHeight; ++y) {
        const qint64 imageY = source.top + y;
        for (int x = 0; x < ws.sourceWidth; ++x) {
            const std::size_t i = std::size_t(y) * ws.sourceWidth + x;
            const qint64 imageX = source.left + x;
            const bool inside = imageX >= 0 && imageY >= 0 && imageX < work.width() && imageY < work.height();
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
        FillRun run(request, observer);
        return run.run();
    } catch (const std::bad_alloc &) {
        FillResult result;
        result.outcome = FillOutcome::OutOfMemory;
        return result;
    }
}
