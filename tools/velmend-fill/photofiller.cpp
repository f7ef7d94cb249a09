/*
 * Takes one photo from file to file: reads it with its mask and exclusion, runs fillRegion, puts
 * the resulting patch into the photo and saves it. Masks come either from the settings, already
 * loaded and shared by the batch, or from the job's own files. Failures come back as an exit code
 * and messages in the PhotoOutcome, and nothing is written unless the fill ended as Filled or
 * NothingToFill. Large objects are released as soon as the fill is over, so the order of the steps
 * after it matters.
 */
#include "photofiller.h"

#include "imagefile.h"
#include "maskgeometry.h"
#include "regionfill.h"

#include <QElapsedTimer>

#include <future>

namespace {

// Carries the outcome of a load back from another thread in one piece. It has its own reason, so
// the loading thread doesn't write to the string that the photo's reading uses.
struct LoadedMask
{
    MaskFile file;
    bool loaded = false;
    QString reason;
};

// A map of the photo's size, 255 at every pixel the fill wrote; null without memory.
QImage targetsOf(const FillPatch &patch, const QSize &size)
{
    QImage map(size, QImage::Format_Grayscale8);
    if (map.isNull())
        return map;
    // A new QImage has uninitialised pixels, and stray values would pass for filled ones.
    map.fill(0);
    markTargets(patch, map);
    return map;
}

LoadedMask loadMask(const QString &path)
{
    LoadedMask mask;
    mask.loaded = mask.file.load(path, &mask.reason);
    return mask;
}

} // namespace

PhotoOutcome fillPhoto(const PhotoJob &job, const FillSettings &settings, FillObserver &observer)
{
    PhotoOutcome outcome;
    // Returns a copy of the outcome built so far, so messages and stats gathered before the
    // failure are kept.
    const auto fail = [&outcome](int code, const QString &message) {
        outcome.exitCode = code;
        outcome.messages << message;
        return outcome;
    };

    QElapsedTimer clock;
    clock.start();
    std::future<LoadedMask> ownMask;
    // launch::async makes the mask load on a thread of its own while this one reads the photo; a
    // deferred launch would only start at get().
    if (!settings.sharedMask)
        ownMask = std::async(std::launch::async, loadMask, job.mask);
    QString reason;
    Photo photo;
    const bool photoRead = ImageFile::read(job.input, &photo, &reason);
    LoadedMask loaded;
    // Collected before the photo's result is looked at, so both loads have ended by then. If both
    // failed, the photo's error is the one reported.
    if (!settings.sharedMask)
        loaded = ownMask.get();
    if (!photoRead)
        return fail(FileError, QStringLiteral("cannot read %1: %2").arg(job.input, reason));
    if (!settings.sharedMask && !loaded.loaded)
        return fail(FileError, QStringLiteral("cannot use the mask %1: %2").arg(job.mask, loaded.reason));
    // A reference, not a copy: without a shared mask it points into loaded, which is reset after
    // the fill.
    const MaskFile &mask = settings.sharedMask ? *settings.sharedMask : loaded.file;
    if (!mask.fits(photo.image.size(), &reason))
        return fail(FileError, QStringLiteral("cannot use the mask %1: %2").arg(job.mask, reason));
    MaskFile ownExclusion;
    if (!settings.sharedExclusion && !job.exclusion.isEmpty() && !ownExclusion.load(job.exclusion, &reason))
        return fail(FileError, QStringLiteral("cannot use the exclusion %1: %2").arg(job.exclusion, reason));
    const MaskFile &exclusion = settings.sharedExclusion ? *settings.sharedExclusion : ownExclusion;
    // With no exclusion given, ownExclusion was never loaded; its mask is null and there is no
    // size to check.
    if (!exclusion.mask.isNull() && !exclusion.fits(photo.image.size(), &reason))
        return fail(FileError, QStringLiteral("cannot use the exclusion %1: %2").arg(job.exclusion, reason));

    // Includes the masks loaded here, but not shared ones, which main loaded earlier.
    const qint64 readMs = clock.elapsed();

    FillRequest request;
    request.image = photo.image;
    request.mask = mask.mask;
    request.maskBounds = mask.bounds;
    // An exclusion with nothing excluded is none at all: the fill is then the
    // same, byte for byte, as one without it.
    if (exclusion.bounds.isValid())
        request.exclusion = exclusion.mask;
    request.sourceRect = settings.source ? *settings.source
                                         : MaskGeometry::sourceRectAround(mask.bounds, photo.image.size());
    request.seed = settings.seed;
    request.method = settings.method;
    // main sets secondCore only when a single worker runs, so fills that run side by side don't
    // ask for further cores.
    request.secondCore = settings.secondCore ? SecondCore::WhenFree : SecondCore::Off;
    request.produceImage = false; // the patch goes into the photo itself, not into a copy of it
    QElapsedTimer timer;
    timer.start();
    const FillResult result = fillRegion(request, observer);
    const qint64 fillMs = timer.elapsed();
    outcome.fill = result.outcome;
    request = FillRequest(); // lets go of the photo, so that the patch needs no copy of it
    // Must be read before the next line, which empties the object that mask refers to when the
    // mask is the job's own.
    const bool maskEmpty = !mask.bounds.isValid();
    loaded = LoadedMask();
    ownExclusion = MaskFile();

    // Recorded before the outcome is examined, so a fill that failed still reports its numbers.
    if (settings.stats) {
        outcome.stats << QStringLiteral("N=%1 L=%2 candidates=%3 fill_ms=%4")
                                .arg(result.stats.maskedPixels)
                                .arg(result.stats.visits)
                                .arg(result.stats.candidates)
                                .arg(fillMs);
        // The multi-scale method leaves a request it cannot work on to the exact one.
        if (settings.method == FillMethod::MultiScale)
            outcome.stats << QStringLiteral("multiscale_fell_back_to_exact=%1").arg(result.stats.fellBackToExact ? 1 : 0);
    }
    QImage changedPixels;
    // The first two outcomes go on to the save, so OUTPUT is written even when there was nothing
    // to fill; the other two return without touching it.
    switch (result.outcome) {
    case FillOutcome::Filled:
        applyPatch(photo.image, result.patch);
        break;
    case FillOutcome::NothingToFill:
        outcome.messages << (maskEmpty
                                 ? QStringLiteral("nothing to fill: the mask is empty; writing the photo unchanged")
                                 : QStringLiteral("nothing to fill: the source rectangle has no unmasked pixel in "
                                                  "the photo; writing the photo unchanged"));
        break;
    case FillOutcome::OutOfMemory:
        return fail(FillError, QStringLiteral("not enough memory for this fill"));
    case FillOutcome::Canceled:
        return fail(FillError, QStringLiteral("the fill was cancelled"));
    }
    // A JPEG save keeps every block but those the fill touched, and this says
    // which, without decoding the original again to find out.
    if (!photo.jpegBytes.isEmpty() && !settings.reencode)
        changedPixels = targetsOf(result.patch, photo.image.size());

    ImageFile::WriteOptions options;
    options.quality = settings.quality;
    options.reencode = settings.reencode;
    options.changedPixels = changedPixels;
    ImageFile::WriteReport report;
    // Restarted so that write_ms covers the save alone; the read time was put aside in readMs.
    clock.restart();
    if (!ImageFile::write(photo, job.output, options, &reason, &report))
        return fail(FileError, QStringLiteral("cannot write %1: %2").arg(job.output, reason));
    if (settings.stats)
        outcome.stats << QStringLiteral("read_ms=%1 write_ms=%2").arg(readMs).arg(clock.elapsed());
    if (settings.stats && report.jpegMcus > 0)
        outcome.stats << QStringLiteral("jpeg_mcus=%1 reencoded=%2").arg(report.jpegMcus).arg(report.jpegMcusReencoded);
    if (settings.stats && !report.jpegReencodedBecause.isEmpty())
        outcome.stats << QStringLiteral("jpeg_encoded_whole: %1").arg(report.jpegReencodedBecause);
    // Lost metadata doesn't make the photo a failure: the exit code stays as it is, and the
    // message is given with or without --stats.
    if (!report.metadataLeftOut.isEmpty())
        outcome.messages << QStringLiteral("wrote %1 without the photo's metadata: %2").arg(job.output, report.metadataLeftOut);
    return outcome;
}
