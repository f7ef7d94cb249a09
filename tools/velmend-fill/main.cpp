// velmend-fill: fills the masked pixels of a photo from the command line, with
// exactly the pixels the editor would give for the same mask, source and seed.

#include "fillarguments.h"
#include "imagefile.h"
#include "maskfile.h"
#include "maskgeometry.h"
#include "regionfill.h"
#include "terminalprogress.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

void say(const QString &text)
{
    std::fprintf(stderr, "velmend-fill: %s\n", qPrintable(text));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmend-fill"));

    const ParsedArguments parsed = parseFillArguments(QCoreApplication::arguments());
    if (parsed.helpRequested) {
        std::fputs(qPrintable(parsed.helpText), stdout);
        return Done;
    }
    if (!parsed.error.isEmpty()) {
        say(parsed.error);
        std::fputs(qPrintable(parsed.helpText), stderr);
        return Usage;
    }
    const FillArguments &arguments = parsed.arguments;

    ImageFile::allowLargeImages();
    QString reason;
    Photo photo;
    if (!ImageFile::read(arguments.input, &photo, &reason)) {
        say(QStringLiteral("cannot read %1: %2").arg(arguments.input, reason));
        return FileError;
    }
    MaskFile mask;
    if (!mask.load(arguments.mask, photo.image.size(), &reason)) {
        say(QStringLiteral("cannot use the mask %1: %2").arg(arguments.mask, reason));
        return FileError;
    }

    FillRequest request;
    request.image = photo.image;
    request.mask = mask.mask;
    request.maskBounds = mask.bounds;
    request.sourceRect = arguments.source ? *arguments.source
                                          : MaskGeometry::sourceRectAround(mask.bounds, photo.image.size());
    request.seed = arguments.seed ? *arguments.seed : std::uint32_t(std::time(nullptr));
    request.produceImage = false; // the patch goes into the photo itself, not into a copy of it
    FillResult result;
    QElapsedTimer timer;
    {
        TerminalProgress progress(!arguments.quiet && isatty(STDERR_FILENO));
        timer.start();
        result = fillRegion(request, progress);
    }
    const qint64 fillMs = timer.elapsed();

    if (arguments.stats) {
        std::fprintf(stderr, "N=%lld L=%lld candidates=%lld fill_ms=%lld\n",
                     static_cast<long long>(result.stats.maskedPixels),
                     static_cast<long long>(result.stats.visits),
                     static_cast<long long>(result.stats.candidates), static_cast<long long>(fillMs));
    }

    request = FillRequest(); // lets go of the photo, so that the patch needs no copy of it
    const bool maskEmpty = !mask.bounds.isValid();
    mask = MaskFile();
    switch (result.outcome) {
    case FillOutcome::Filled:
        applyPatch(photo.image, result.patch);
        break;
    case FillOutcome::NothingToFill:
        say(maskEmpty ? QStringLiteral("nothing to fill: the mask is empty; writing the photo unchanged")
                      : QStringLiteral("nothing to fill: the source rectangle has no unmasked pixel in the photo; "
                                       "writing the photo unchanged"));
        break;
    case FillOutcome::OutOfMemory:
        say(QStringLiteral("not enough memory for this fill"));
        return FillError;
    case FillOutcome::Canceled:
        return FillError;
    }
    ImageFile::WriteOptions options;
    options.quality = arguments.quality;
    options.reencode = arguments.reencode;
    ImageFile::WriteReport report;
    if (!ImageFile::write(photo, arguments.output, options, &reason, &report)) {
        say(QStringLiteral("cannot write %1: %2").arg(arguments.output, reason));
        return FileError;
    }
    if (arguments.stats && report.jpegMcus > 0)
        std::fprintf(stderr, "jpeg_mcus=%lld reencoded=%lld\n", static_cast<long long>(report.jpegMcus),
                     static_cast<long long>(report.jpegMcusReencoded));
    if (!report.metadataLeftOut.isEmpty())
        say(QStringLiteral("wrote %1 without the photo's metadata: %2").arg(arguments.output, report.metadataLeftOut));
    return Done;
}
