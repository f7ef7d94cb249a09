#ifndef IMAGEIOREPORTS_H
#define IMAGEIOREPORTS_H

#include <QStringList>

// What Qt's image readers and writers report while one file is read or written on
// this thread. The JPEG decoder does not fail on a damaged file: it fills what it
// could not decode with grey and only logs a warning; the JPEG encoder logs why it
// refuses an image, and the readers why they refused one too large to allocate.
// Those messages are caught here, on this thread only, so that a read or write can
// say what went wrong instead of passing the damage on.
class ImageIoReports
{
public:
    ImageIoReports();
    ~ImageIoReports();
    ImageIoReports(const ImageIoReports &) = delete;
    ImageIoReports &operator=(const ImageIoReports &) = delete;

    // What the JPEG codec found wrong, first report first: for a read, damage in
    // the data.
    const QStringList &jpegProblems() const { return problems; }
    // The reader refused the image because its pixels would pass the allocation limit.
    bool tooLarge() const { return refusedAsTooLarge; }

    // Called by the message handler for a warning of an image I/O category on
    // this thread; true when it was taken.
    bool take(const char *category, const QString &message);

private:
    QStringList problems;
    bool refusedAsTooLarge = false;
    ImageIoReports *outer = nullptr;
};

#endif
