/*
 * Builds a ParsedArguments from the raw argument list, and the checked source rectangles and mask
 * names that go into it. parseFillArguments declares the options, lets QCommandLineParser split
 * the line, makes the list of photo jobs for batch or single use, then checks the settings both
 * share. The first problem found sets error and returns at once, so the arguments may be half
 * filled and a caller must look at helpRequested and error before using them. No file is opened
 * here: masks are only named, and a missing one shows up when it is loaded.
 */
#include "fillarguments.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <climits>

namespace {

// Below INT_MAX, so a clamped side can be narrowed to int without loss.
constexpr qint64 FarthestSide = qint64(1) << 30;

qint64 pulledIn(qint64 side)
{
    return std::clamp(side, -FarthestSide, FarthestSide);
}

} // namespace

std::optional<QRect> parseSourceRect(const QString &text)
{
    // Empty parts are kept by split, so "1,2,3,4," has five parts and fails here, while "1,,3,4"
    // has four and fails when its empty part is converted.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    qint64 values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toLongLong(&ok);
        // Parsing in 64 bits lets a value such as 3000000000 be read first and then turned down by
        // range.
        if (!ok || values[i] < INT_MIN || values[i] > INT_MAX)
            return std::nullopt;
    }
    return sourceRectFrom(values[0], values[1], values[2], values[3]);
}

std::optional<QRect> sourceRectFrom(qint64 x, qint64 y, qint64 width, qint64 height)
{
    // The ranges are checked again because this can be called without parseSourceRect. They also
    // keep the sums below far inside 64 bits.
    if (width < 1 || height < 1 || width > INT_MAX || height > INT_MAX || x < INT_MIN || x > INT_MAX
        || y < INT_MIN || y > INT_MAX)
        return std::nullopt;
    // QRect takes its bottom right corner as inclusive, hence the - 1: 10,20,30,40 gives corners
    // (10,20) and (39,59). Clamping both sides can't move them further apart, so the resulting
    // width and height still fit an int. A rectangle wholly beyond the limit, such as x =
    // 2000000000 with width 100, shrinks to a single column at 1073741824.
    return QRect(QPoint(int(pulledIn(x)), int(pulledIn(y))),
                 QPoint(int(pulledIn(x + width - 1)), int(pulledIn(y + height - 1))));
}

QString maskNamedAfter(const QString &input, const QString &suffix)
{
    const QFileInfo info(input);
    // completeBaseName drops only what follows the last dot, so "photo.v2.jpg" with "-mask.png"
    // becomes "photo.v2-mask.png".
    return info.dir().filePath(info.completeBaseName() + suffix);
}

ParsedArguments parseFillArguments(const QStringList &commandLine, int idealThreads)
{
    ParsedArguments parsed;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Fills the masked pixels of INPUT from the source rectangle and writes OUTPUT;\n"
        "with --output-dir, fills every INPUT and writes each to DIR under its own name.\n"
        "A mask has its photo's size; a pixel is masked where alpha >= 128 and its\n"
        "brightest channel >= 128. Exit codes: 0 done, 1 usage, 2 read or write error,\n"
        "3 fill failed; for a batch, the worst of its photos'."));
    parser.addHelpOption();
    const QCommandLineOption sourceOption(QStringLiteral("source"),
        QStringLiteral("Source rectangle (default: derived from the mask as the editor does)."),
        QStringLiteral("X,Y,W,H"));
    const QCommandLineOption seedOption(QStringLiteral("seed"),
        QStringLiteral("Seed of the random generator (default: the time in seconds)."), QStringLiteral("N"));
    const QCommandLineOption methodOption(QStringLiteral("method"),
        QStringLiteral("exact: pixel by pixel at the photo's scale (default); multiscale: coarse to fine, "
                       "matching whole patches, which keeps the layout of large areas."),
        QStringLiteral("METHOD"), QStringLiteral("exact"));
    const QCommandLineOption qualityOption(QStringLiteral("quality"),
        QStringLiteral("Quality 0-100 of a JPEG, WebP, HEIC or AVIF output encoded afresh (default 100 for JPEG "
                       "and WebP, 92 for HEIC and AVIF, where 100 is lossless)."),
        QStringLiteral("Q"));
    // Options declared without a value name, like this one, are plain switches; those with one
    // take a value.
    const QCommandLineOption reencodeOption(QStringLiteral("reencode"),
        QStringLiteral("Encode a JPEG output from a JPEG input whole, instead of keeping every block "
                       "of the input that holds no filled pixel."));
    const QCommandLineOption statsOption(QStringLiteral("stats"),
        QStringLiteral("Print N, L, candidates and fill time on stderr."));
    const QCommandLineOption quietOption(QStringLiteral("quiet"), QStringLiteral("No progress bar."));
    const QCommandLineOption outputDirOption(QStringLiteral("output-dir"),
        QStringLiteral("Fill every INPUT and write it to DIR under its own file name."), QStringLiteral("DIR"));
    const QCommandLineOption maskOption(QStringLiteral("mask"),
        QStringLiteral("With --output-dir: one mask for every INPUT."), QStringLiteral("MASK"));
    const QCommandLineOption maskSuffixOption(QStringLiteral("mask-suffix"),
        QStringLiteral("With --output-dir: each INPUT's mask is named after it, beside it "
                       "(photo.jpg -> photo-mask.png for -mask.png)."),
        QStringLiteral("SUFFIX"));
    const QCommandLineOption excludeOption(QStringLiteral("exclude"),
        QStringLiteral("A mask, in the form of MASK, of what the fill must not copy from; with --output-dir, "
                       "for every INPUT."),
        QStringLiteral("EXCLUSION"));
    const QCommandLineOption excludeSuffixOption(QStringLiteral("exclude-suffix"),
        QStringLiteral("With --output-dir: each INPUT's exclusion is named after it, beside it "
                       "(photo.jpg -> photo-exclude.png for -exclude.png)."),
        QStringLiteral("SUFFIX"));
    const QCommandLineOption jobsOption(QStringLiteral("jobs"),
        QStringLiteral("With --output-dir: fills that run at a time (default: the number of cores)."),
        QStringLiteral("N"));
    parser.addOptions({sourceOption, seedOption, methodOption, qualityOption, reencodeOption, statsOption, quietOption,
                       outputDirOption, maskOption, maskSuffixOption, excludeOption, excludeSuffixOption,
                       jobsOption});
    // These declarations only shape the help text. The parser doesn't count positional arguments,
    // so the number of files is checked by hand further down.
    parser.addPositionalArgument(QStringLiteral("INPUT"), QStringLiteral("Photo to fill."));
    parser.addPositionalArgument(QStringLiteral("MASK"), QStringLiteral("Mask image (not with --output-dir)."));
    parser.addPositionalArgument(QStringLiteral("OUTPUT"),
                                 QStringLiteral("Where to write the result (not with --output-dir)."));
    // Taken before parsing, so that every return below carries it; main prints it after an error
    // as well as for --help.
    parsed.helpText = parser.helpText();

    // parse() reports a failure and leaves it to the caller, where process() would print and exit
    // by itself. An unknown option is an error even next to --help.
    if (!parser.parse(commandLine)) {
        parsed.error = parser.errorText();
        return parsed;
    }
    // Answered before the files are counted, so --help works alone.
    if (parser.isSet(QStringLiteral("help"))) {
        parsed.helpRequested = true;
        return parsed;
    }
    FillArguments &arguments = parsed.arguments;
    const QStringList files = parser.positionalArguments();
    arguments.batch = parser.isSet(outputDirOption);
    if (arguments.batch) {
        // Equal means both or neither was given; exactly one has to say where the masks are.
        if (parser.isSet(maskOption) == parser.isSet(maskSuffixOption)) {
            parsed.error = QStringLiteral("--output-dir takes either --mask or --mask-suffix");
            return parsed;
        }
        if (files.isEmpty()) {
            parsed.error = QStringLiteral("expected at least one INPUT");
            return parsed;
        }
        if (parser.isSet(excludeOption) && parser.isSet(excludeSuffixOption)) {
            parsed.error = QStringLiteral("--output-dir takes --exclude or --exclude-suffix, not both");
            return parsed;
        }
        const QDir outputDir(parser.value(outputDirOption));
        arguments.sharedMask = parser.isSet(maskOption);
        arguments.sharedExclusion = parser.isSet(excludeOption);
        for (const QString &input : files) {
            const QString mask = arguments.sharedMask ? parser.value(maskOption)
                                                      : maskNamedAfter(input, parser.value(maskSuffixOption));
            // Unlike the mask, an exclusion may be missing altogether, and the empty string then
            // stands for none.
            const QString exclusion = arguments.sharedExclusion ? parser.value(excludeOption)
                : parser.isSet(excludeSuffixOption)             ? maskNamedAfter(input, parser.value(excludeSuffixOption))
                                                                : QString();
            // Only the file name of the input is kept, so a/photo.jpg and b/photo.jpg both get
            // DIR/photo.jpg. That isn't noticed here: clashOf in main.cpp refuses the second one.
            arguments.jobs << PhotoJob{input, mask, outputDir.filePath(QFileInfo(input).fileName()), exclusion};
        }
        // At least one worker, whatever count the caller passes. The limit of 256 below applies to
        // a given --jobs, not to this default.
        arguments.parallelJobs = std::max(1, idealThreads);
        if (parser.isSet(jobsOption)) {
            bool ok = false;
            arguments.parallelJobs = parser.value(jobsOption).toInt(&ok);
            if (!ok || arguments.parallelJobs < 1 || arguments.parallelJobs > 256) {
                parsed.error = QStringLiteral("--jobs takes a number from 1 to 256");
                return parsed;
            }
        }
    } else {
        // --exclude is not in this list because it works in both modes. The message takes its name
        // from the option, as in "--jobs goes with --output-dir".
        for (const QCommandLineOption *batchOnly : {&maskOption, &maskSuffixOption, &excludeSuffixOption, &jobsOption}) {
            if (parser.isSet(*batchOnly)) {
                parsed.error = QStringLiteral("--%1 goes with --output-dir").arg(batchOnly->names().first());
                return parsed;
            }
        }
        if (files.size() != 3) {
            parsed.error = QStringLiteral("expected INPUT, MASK and OUTPUT");
            return parsed;
        }
        // value() is empty when --exclude wasn't given, which means no exclusion. sharedExclusion
        // stays false here, so fillPhoto loads the file itself.
        arguments.jobs << PhotoJob{files[0], files[1], files[2], parser.value(excludeOption)};
    }

    // Used for both --quality and --seed, so it may already be true when the seed is reached.
    bool ok = false;
    if (parser.isSet(qualityOption)) {
        arguments.quality = parser.value(qualityOption).toInt(&ok);
        if (!ok || arguments.quality < 0 || arguments.quality > 100) {
            parsed.error = QStringLiteral("--quality takes a number from 0 to 100");
            return parsed;
        }
    }
    // No isSet test is needed, since the option's default is "exact". The comparison is case
    // sensitive.
    const QString method = parser.value(methodOption).trimmed();
    if (method == QLatin1String("exact")) {
        arguments.method = FillMethod::Exact;
    } else if (method == QLatin1String("multiscale")) {
        arguments.method = FillMethod::MultiScale;
    } else {
        parsed.error = QStringLiteral("--method takes exact or multiscale");
        return parsed;
    }
    if (parser.isSet(seedOption)) {
        const QString text = parser.value(seedOption).trimmed();
        const std::uint32_t seed = text.startsWith(QLatin1Char('-')) ? 0 : text.toUInt(&ok);
        // The minus sign is tested again because toUInt is skipped for such text, and ok could
        // still be true from --quality.
        if (!ok || text.startsWith(QLatin1Char('-'))) {
            parsed.error = QStringLiteral("--seed takes a number from 0 to 4294967295");
            return parsed;
        }
        arguments.seed = seed;
    }
    if (parser.isSet(sourceOption)) {
        arguments.source = parseSourceRect(parser.value(sourceOption));
        // An empty source means "derive it from the mask", so bad text must end in an error here
        // or it would pass for an option not given.
        if (!arguments.source) {
            parsed.error = QStringLiteral("--source takes X,Y,W,H: four integers, with W and H at least 1");
            return parsed;
        }
    }
    arguments.stats = parser.isSet(statsOption);
    arguments.quiet = parser.isSet(quietOption);
    arguments.reencode = parser.isSet(reencodeOption);
    return parsed;
}
