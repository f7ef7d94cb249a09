#ifndef REGIONFILL_H
#define REGIONFILL_H

#include "fillpatch.h"

#include <QImage>
#include <QRect>

#include <cstdint>

// The one entry point of the fill engine, shared by the editor and the
// command-line tool so that both produce the same pixels for the same inputs.

enum class FillOutcome {
    Filled,        // the result's patch holds the filled pixels
    NothingToFill, // no masked pixel, or no pixel the source may give; no change
    Canceled,      // the observer asked to stop; the result was discarded
    OutOfMemory,   // a working buffer could not be allocated; no change
};

enum class Scoring {
    Fast,      // the production scorer, with the widest kernel the processor runs
    Avx2,      // the production scorer with at most AVX2, as processors without AVX-512 run it
    Portable,  // the production scorer without processor-specific instructions
    Reference, // the plain scorer the fast ones must agree with (tests, benchmarks)
};

// Whether a fill may score the next visit ahead on a second core while the
// current one is scored. The result is the same, pixel for pixel, either way.
enum class SecondCore {
    Off,
    WhenFree, // on fills large enough, where the machine has a second core and timing shows it pays
    Always,   // on every fill, however far the second thread lags (tests)
};

// How the masked pixels are synthesised.
enum class FillMethod {
    Exact,      // pixel by pixel from the known pixels around each, at the photo's scale
    MultiScale, // coarse to fine, matching whole patches: keeps the layout of large holes
};

struct FillRequest
{
    QImage image;     // the picture to fill; read only
    QImage mask;      // the image's size; a non-zero 32-bit pixel is masked
    QRect maskBounds; // encloses every masked pixel; invalid means an empty mask
    QRect sourceRect; // where replacement pixels may come from; any rectangle
    // Null, or the image's size: a non-zero pixel is never copied into the hole,
    // though it may still be compared as the surroundings of pixels that are.
    QImage exclusion;
    std::uint32_t seed = 0;
    Scoring scoring = Scoring::Fast;
    SecondCore secondCore = SecondCore::WhenFree; // the reference scoring always uses one core
    // Whether the result also holds the filled copy of the image. Callers that
    // apply the patch to their own image in place save a copy of the whole photo.
    bool produceImage = true;
    FillMethod method = FillMethod::Exact;
};

struct FillStats
{
    std::int64_t maskedPixels = 0; // N
    std::int64_t visits = 0;       // L, including the refinement passes
    std::int64_t candidates = 0;   // candidate scorings
    // Visits scored ahead on a second core: kept, and redone because the visit
    // before them wrote a pixel they had read or drew other random numbers than
    // foreseen.
    std::int64_t visitsAhead = 0;
    std::int64_t redoneForPixels = 0;
    std::int64_t redoneForDraws = 0;
    // Visits whose neighbours were gathered during the visit before, while its
    // memory reads were in flight, and still stood when their turn came.
    std::int64_t walksReused = 0;
    std::uint32_t generatorState = 0; // the random generator's state after the last visit
    // The multi-scale method was asked for but could not work on the request (no
    // whole patch in the source, or nothing to fill): the exact method answered.
    bool fellBackToExact = false;
};

struct FillResult
{
    FillOutcome outcome = FillOutcome::NothingToFill;
    FillPatch patch; // with Filled: what to change in the request's image
    QImage image;    // with Filled and produceImage: the request's image with the patch applied
    FillStats stats;
};

// Told about progress and asked about cancellation, on the thread that runs the fill.
class FillObserver
{
public:
    virtual ~FillObserver() = default;
    // Percent of the visits done; may pass 100 before the last visit.
    virtual void progress(int value) { Q_UNUSED(value); }
    // Polled before every visit and once after the last, and every millisecond
    // or so of the stages between (reading a large region, building tables and
    // scales).
    virtual bool wasCanceled() { return false; }
};

// Runs a whole fill synchronously in the calling thread, in that thread's own
// workspace: fills on different threads may run at the same time.
FillResult fillRegion(const FillRequest &request, FillObserver &observer);

#endif
