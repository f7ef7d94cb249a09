// velmend-fill: fills the masked pixels of photos from the command line, with
// exactly the pixels the editor would give for the same mask, source and seed.

#include "fillarguments.h"
#include "imagefile.h"
#include "photofiller.h"
#include "terminalprogress.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <thread>
#include <unistd.h>

namespace {

void say(const QString &text)
{
    std::fprintf(stderr, "velmend-fill: %s\n", qPrintable(text));
}

// Where a file is or would be written, with links resolved as a save follows
// them (to the end of a chain of links, existing or not), so that a file or
// folder reached through a link is seen to be the same.
QString resolvedPath(const QString &path)
{
    QFileInfo file(path);
    for (int depth = 0; depth < 128 && file.isSymLink(); ++depth)
        file.setFile(file.symLinkTarget());
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? file.absoluteFilePath() : folder + QLatin1Char('/') + file.fileName();
}

// A batch must never write one photo over another, nor over any of its inputs
// and masks.
QString clashOf(const PhotoJob &job, const QSet<QString> &inputs, QSet<QString> &outputsTaken)
{
    const QString output = resolvedPath(job.output);
    if (resolvedPath(job.input) == output)
        return QStringLiteral("the output %1 would replace the photo itself").arg(job.output);
    if (inputs.contains(output))
        return QStringLiteral("the output %1 would replace an input of this batch").arg(job.output);
    if (outputsTaken.contains(output))
        return QStringLiteral("another photo of the same name already goes to %1").arg(job.output);
    outputsTaken.insert(output);
    return QString();
}

// An argument Qt cannot hand on unchanged: Qt reads file names as UTF-8 and
// replaces bytes that are not, so a name in another encoding would be read as
// missing and written under another name. Null when all are fine.
const char *nameQtCannotKeep(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray name(argv[i]);
        if (QFile::encodeName(QFile::decodeName(name)) != name)
            return argv[i];
    }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmend-fill"));
    if (const char *name = nameQtCannotKeep(argc, argv)) {
        std::fprintf(stderr, "velmend-fill: %s: the name is not valid UTF-8, and the file could not be read or "
                             "written under it; rename it\n", name);
        return FileError;
    }

    const ParsedArguments parsed = parseFillArguments(QCoreApplication::arguments(), QThread::idealThreadCount());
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

    FillSettings settings;
    settings.source = arguments.source;
    // Without --seed every photo of a batch takes the same time-based seed, so
    // that each gives what a run of its own with that seed gives.
    settings.seed = arguments.seed ? *arguments.seed : std::uint32_t(std::time(nullptr));
    settings.method = arguments.method;
    settings.quality = arguments.quality;
    settings.reencode = arguments.reencode;
    settings.stats = arguments.stats;
    MaskFile sharedMask;
    if (arguments.sharedMask) {
        QString reason;
        if (!sharedMask.load(arguments.jobs.first().mask, &reason)) {
            say(QStringLiteral("cannot use the mask %1: %2").arg(arguments.jobs.first().mask, reason));
            return FileError;
        }
        settings.sharedMask = &sharedMask;
    }
    MaskFile sharedExclusion;
    if (arguments.sharedExclusion && arguments.batch) {
        QString reason;
        if (!sharedExclusion.load(arguments.jobs.first().exclusion, &reason)) {
            say(QStringLiteral("cannot use the exclusion %1: %2").arg(arguments.jobs.first().exclusion, reason));
            return FileError;
        }
        settings.sharedExclusion = &sharedExclusion;
    }

    const int photos = int(arguments.jobs.size());
    std::vector<int> exitCodes(std::size_t(photos), Done);
    std::vector<QString> clashes(static_cast<std::size_t>(photos));
    QSet<QString> inputs, outputsTaken;
    for (const PhotoJob &job : arguments.jobs) {
        inputs << resolvedPath(job.input) << resolvedPath(job.mask);
        if (!job.exclusion.isEmpty())
            inputs << resolvedPath(job.exclusion);
    }
    for (int i = 0; arguments.batch && i < photos; ++i)
        clashes[std::size_t(i)] = clashOf(arguments.jobs[i], inputs, outputsTaken);

    TerminalProgress progress(photos, !arguments.quiet && isatty(STDERR_FILENO));
    const int workers = std::min(arguments.parallelJobs, photos);
    settings.secondCore = workers == 1;
    std::atomic<int> next{0};
    const auto work = [&] {
        for (int i = next++; i < photos; i = next++) {
            const PhotoJob &job = arguments.jobs[i];
            const QString prefix = arguments.batch ? QFileInfo(job.input).fileName() + QStringLiteral(": ") : QString();
            PhotoOutcome outcome;
            if (clashes[std::size_t(i)].isEmpty()) {
                outcome = fillPhoto(job, settings, progress.observer(i));
            } else {
                outcome.exitCode = FileError;
                outcome.messages << clashes[std::size_t(i)];
            }
            exitCodes[std::size_t(i)] = outcome.exitCode;
            progress.finished(i, outcome.messages, outcome.stats, prefix);
        }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < workers; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread &helper : helpers)
        helper.join();
    // The worst: a file error outweighs a done photo, a failed fill a file error.
    return *std::max_element(exitCodes.begin(), exitCodes.end());
}
