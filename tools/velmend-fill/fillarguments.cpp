#include "fillarguments.h"

#include <QCommandLineParser>

#include <algorithm>
#include <climits>

namespace {

constexpr qint64 FarthestSide = qint64(1) << 30;

qint64 pulledIn(qint64 side)
{
    return std::clamp(side, -FarthestSide, FarthestSide);
}

} // namespace

std::optional<QRect> parseSourceRect(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    qint64 values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toLongLong(&ok);
        if (!ok || values[i] < INT_MIN || values[i] > INT_MAX)
            return std::nullopt;
    }
    const auto [x, y, width, height] = values;
    if (width < 1 || height < 1)
        return std::nullopt;
    return QRect(QPoint(int(pulledIn(x)), int(pulledIn(y))),
                 QPoint(int(pulledIn(x + width - 1)), int(pulledIn(y + height - 1))));
}

ParsedArguments parseFillArguments(const QStringList &commandLine)
{
    ParsedArguments parsed;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Fills the masked pixels of INPUT from the source rectangle and writes OUTPUT.\n"
        "MASK has INPUT's size; a pixel is masked where alpha >= 128 and its brightest\n"
        "channel >= 128. Exit codes: 0 done, 1 usage, 2 read or write error, 3 fill failed."));
    parser.addHelpOption();
    const QCommandLineOption sourceOption(QStringLiteral("source"),
        QStringLiteral("Source rectangle (default: derived from the mask as the editor does)."),
        QStringLiteral("X,Y,W,H"));
    const QCommandLineOption seedOption(QStringLiteral("seed"),
        QStringLiteral("Seed of the random generator (default: the time in seconds)."), QStringLiteral("N"));
    const QCommandLineOption qualityOption(QStringLiteral("quality"),
        QStringLiteral("Quality 0-100 of a JPEG or WebP output encoded afresh (default 100)."), QStringLiteral("Q"),
        QStringLiteral("100"));
    const QCommandLineOption reencodeOption(QStringLiteral("reencode"),
        QStringLiteral("Encode a JPEG output from a JPEG input whole, instead of keeping every block\n"
                       "of the input that holds no filled pixel."));
    const QCommandLineOption statsOption(QStringLiteral("stats"),
        QStringLiteral("Print N, L, candidates and fill time on stderr."));
    const QCommandLineOption quietOption(QStringLiteral("quiet"), QStringLiteral("No progress bar."));
    parser.addOptions({sourceOption, seedOption, qualityOption, reencodeOption, statsOption, quietOption});
    parser.addPositionalArgument(QStringLiteral("INPUT"), QStringLiteral("Photo to fill."));
    parser.addPositionalArgument(QStringLiteral("MASK"), QStringLiteral("Mask image."));
    parser.addPositionalArgument(QStringLiteral("OUTPUT"), QStringLiteral("Where to write the result."));
    parsed.helpText = parser.helpText();

    if (!parser.parse(commandLine)) {
        parsed.error = parser.errorText();
        return parsed;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        parsed.helpRequested = true;
        return parsed;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() != 3) {
        parsed.error = QStringLiteral("expected INPUT, MASK and OUTPUT");
        return parsed;
    }
    FillArguments &arguments = parsed.arguments;
    arguments.input = files[0];
    arguments.mask = files[1];
    arguments.output = files[2];

    bool ok = false;
    arguments.quality = parser.value(qualityOption).toInt(&ok);
    if (!ok || arguments.quality < 0 || arguments.quality > 100) {
        parsed.error = QStringLiteral("--quality takes a number from 0 to 100");
        return parsed;
    }
    if (parser.isSet(seedOption)) {
        const QString text = parser.value(seedOption).trimmed();
        const std::uint32_t seed = text.startsWith(QLatin1Char('-')) ? 0 : text.toUInt(&ok);
        if (!ok || text.startsWith(QLatin1Char('-'))) {
            parsed.error = QStringLiteral("--seed takes a number from 0 to 4294967295");
            return parsed;
        }
        arguments.seed = seed;
    }
    if (parser.isSet(sourceOption)) {
        arguments.source = parseSourceRect(parser.value(sourceOption));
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
