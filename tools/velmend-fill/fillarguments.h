#ifndef FILLARGUMENTS_H
#define FILLARGUMENTS_H

#include "regionfill.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The command line of velmend-fill, turned into checked values in one place, so
// that nothing after it meets a number or rectangle it cannot handle.

enum ExitCode { Done = 0, Usage = 1, FileError = 2, FillError = 3 };

// One photo to fill: where it comes from, its mask, and where the result goes.
struct PhotoJob
{
    QString input;
    QString mask;
    QString output;
    QString exclusion; // a mask of what the fill must not copy from; empty for none
};

struct FillArguments
{
    // One job for INPUT MASK OUTPUT; one per INPUT with --output-dir.
    QList<PhotoJob> jobs;
    bool batch = false;
    bool sharedMask = false; // every job has the same mask file (--mask)
    bool sharedExclusion = false; // every job has the same exclusion (--exclude)
    int parallelJobs = 1;    // fills that run at a time (--jobs)
    std::optional<QRect> source; // none: derived from each mask as the editor does
    std::optional<std::uint32_t> seed; // none: the time in seconds
    int quality = -1; // the format's own unless --quality is given
    FillMethod method = FillMethod::Exact; // --method
    bool stats = false;
    bool quiet = false;
    bool reencode = false; // a JPEG output encoded whole, not from the input's blocks
};

struct ParsedArguments
{
    FillArguments arguments;
    bool helpRequested = false;
    QString error; // empty when the arguments can be used
    QString helpText;
};

// idealThreads is what --jobs defaults to: the number of cores.
ParsedArguments parseFillArguments(const QStringList &commandLine, int idealThreads);

// "X,Y,W,H" with 32-bit X and Y and W, H from 1 to 2147483647. The sides are
// worked out in 64 bits and any side beyond 2^30 from the origin is pulled in to
// 2^30: no image reaches that far, so the part in the image and the fill stay
// the same, and the rectangle can be used without overflow. None for bad text.
std::optional<QRect> parseSourceRect(const QString &text);
// The same from numbers: none when width or height is below 1.
std::optional<QRect> sourceRectFrom(qint64 x, qint64 y, qint64 width, qint64 height);

// The mask named after a photo: "dir/photo.jpg" with "-mask.png" gives
// "dir/photo-mask.png".
QString maskNamedAfter(const QString &input, const QString &suffix);

#endif
