#ifndef PHOTOFILLER_H
#define PHOTOFILLER_H

#include "fillarguments.h"
#include "maskfile.h"
#include "regionfill.h"

#include <QStringList>

#include <cstdint>
#include <optional>

class FillObserver;

// What every photo of one call shares.
struct FillSettings
{
    std::optional<QRect> source;
    std::uint32_t seed = 0;
    FillMethod method = FillMethod::Exact;
    int quality = -1;
    bool reencode = false;
    bool stats = false;
    // Whether a fill may take a second core; not when other fills keep it busy.
    bool secondCore = true;
    // The mask every photo shares (--mask), read once; null when each has its own.
    const MaskFile *sharedMask = nullptr;
    // The exclusion every photo shares (--exclude in a batch), read once.
    const MaskFile *sharedExclusion = nullptr;
};

struct PhotoOutcome
{
    int exitCode = Done;
    QStringList messages; // for stderr, one line each
    QStringList stats;    // with --stats: figures, one line each, printed as they are
    std::optional<FillOutcome> fill; // once the fill ran: callers beyond the tool tell apart what the exit code merges
};

// Reads one photo and its mask, fills it and writes the result, exactly as a
// single run of the tool does, so that a batch gives every photo the pixels a
// run of its own would. The photo is decoded while the mask is read on another
// thread, and the fill is applied to the photo in place.
PhotoOutcome fillPhoto(const PhotoJob &job, const FillSettings &settings, FillObserver &observer);

#endif
