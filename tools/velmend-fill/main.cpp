// velmend-fill: fills the masked pixels of a photo from the command line, with
// exactly the pixels the editor would give for the same mask, source and seed.

#include "imagefile.h"
#include "maskgeometry.h"
#include "regionfill.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

enum ExitCode { Done = 0, Usage = 1, FileError = 2, FillError = 3 };

void say(const QString &text)
{
    std::fprintf(stderr, "velmend-fill: %s\n", qPrintable(text));
}

// A pixel is masked when it is opaque enough and bright in any channel, so both
// white-on-black and red-on-transparent masks work. Null when memory runs out.
QImage canonicalMask(const QImage &file)
{
    const QImage argb = file.convertToFormat(QImage::Format_ARGB32);
    QImage mask(argb.size(), QImage::Format_ARGB32);
    if (argb.isNull() || mask.isNull())
        return QImage();
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        QRgb *out = reinterpret_cast<QRgb *>(mask.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb v = in[x];
            const bool masked = qAlpha(v) >= 128 && std::max({qRed(v), qGreen(v), qBlue(v)}) >= 128;
            out[x] = masked ? 0xffff0000u : 0u;
        }
    }
    return mask;
}

bool parseSource(const QString &text, QRect *rect)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return false;
    }
    *rect = QRect(values[0], values[1], values[2], values[3]);
    return true;
}

class TerminalProgress : public FillObserver
{
public:
    explicit TerminalProgress(bool show) : show(show) {}
    ~TerminalProgress() override
    {
        if (drawn)
            std::fputc('\n', stderr);
    }
    void progress(int value) override
    {
        value = std::min(value, 100);
        if (!show || value == last)
            return;
        last = value;
        drawn = true;
        const int filled = value * 40 / 100;
        std::fprintf(stderr, "\r[%.*s%.*s] %3d%%", filled, "########################################",
                     40 - filled, "                                        ", value);
        std::fflush(stderr);
    }

private:
    bool show;
    bool drawn = false;
    int last = -1;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmend-fill"));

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
        QStringLiteral("Output quality 0-100 (default 100)."), QStringLiteral("Q"), QStringLiteral("100"));
    const QCommandLineOption statsOption(QStringLiteral("stats"),
        QStringLiteral("Print N, L, candidates and fill time on stderr."));
    const QCommandLineOption quietOption(QStringLiteral("quiet"), QStringLiteral("No progress bar."));
    parser.addOptions({sourceOption, seedOption, qualityOption, statsOption, quietOption});
    parser.addPositionalArgument(QStringLiteral("INPUT"), QStringLiteral("Photo to fill."));
    parser.addPositionalArgument(QStringLiteral("MASK"), QStringLiteral("Mask image."));
    parser.addPositionalArgument(QStringLiteral("OUTPUT"), QStringLiteral("Where to write the result."));

    if (!parser.parse(QCoreApplication::arguments())) {
        say(parser.errorText());
        std::fputs(qPrintable(parser.helpText()), stderr);
        return Usage;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return Done;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() != 3) {
        say(QStringLiteral("expected INPUT, MASK and OUTPUT"));
        std::fputs(qPrintable(parser.helpText()), stderr);
        return Usage;
    }

    bool ok = true;
    const int quality = parser.value(qualityOption).toInt(&ok);
    if (!ok || quality < 0 || quality > 100) {
        say(QStringLiteral("--quality takes a number from 0 to 100"));
        return Usage;
    }
    std::uint32_t seed = std::uint32_t(std::time(nullptr));
    if (parser.isSet(seedOption)) {
        seed = parser.value(seedOption).toUInt(&ok);
        if (!ok) {
            say(QStringLiteral("--seed takes a number from 0 to 4294967295"));
            return Usage;
        }
    }
    QRect source;
    if (parser.isSet(sourceOption) && !parseSource(parser.value(sourceOption), &source)) {
        say(QStringLiteral("--source takes four integers X,Y,W,H"));
        return Usage;
    }

    ImageFile::allowLargeImages();
    QImage input;
    if (!ImageFile::read(files[0], &input)) {
        say(QStringLiteral("cannot read %1").arg(files[0]));
        return FileError;
    }
    QImage maskFile;
    if (!ImageFile::read(files[1], &maskFile)) {
        say(QStringLiteral("cannot read %1").arg(files[1]));
        return FileError;
    }
    if (maskFile.size() != input.size()) {
        say(QStringLiteral("the mask is %1x%2 but the photo is %3x%4")
                .arg(maskFile.width()).arg(maskFile.height()).arg(input.width()).arg(input.height()));
        return Usage;
    }

    FillRequest request;
    request.image = input;
    request.mask = canonicalMask(maskFile);
    if (request.mask.isNull()) {
        say(QStringLiteral("not enough memory for this fill"));
        return FillError;
    }
    request.maskBounds = MaskGeometry::maskBounds(request.mask);
    request.sourceRect = parser.isSet(sourceOption)
        ? source
        : MaskGeometry::sourceRectAround(request.maskBounds, input.size());
    request.seed = seed;
    FillResult result;
    QElapsedTimer timer;
    {
        TerminalProgress progress(!parser.isSet(quietOption) && isatty(STDERR_FILENO));
        timer.start();
        result = fillRegion(request, progress);
    }
    const qint64 fillMs = timer.elapsed();

    if (parser.isSet(statsOption)) {
        std::fprintf(stderr, "N=%lld L=%lld candidates=%lld fill_ms=%lld\n",
                     static_cast<long long>(result.stats.maskedPixels),
                     static_cast<long long>(result.stats.visits),
                     static_cast<long long>(result.stats.candidates), static_cast<long long>(fillMs));
    }

    QImage output = input;
    switch (result.outcome) {
    case FillOutcome::Filled:
        output = result.image;
        break;
    case FillOutcome::NothingToFill:
        say(QStringLiteral("nothing to fill; writing the photo unchanged"));
        break;
    case FillOutcome::OutOfMemory:
        say(QStringLiteral("not enough memory for this fill"));
        return FillError;
    case FillOutcome::Canceled:
        return FillError;
    }
    if (!ImageFile::write(output, files[2], quality)) {
        say(QStringLiteral("cannot write %1").arg(files[2]));
        return FileError;
    }
    return Done;
}
