#ifndef ENGINETESTSUPPORT_H
#define ENGINETESTSUPPORT_H

#include "maskgeometry.h"
#include "regionfill.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QString>

#include <vector>

// Records what a fill reports and cancels at a chosen poll.
class RecordingObserver : public FillObserver
{
public:
    explicit RecordingObserver(int cancelAtPoll = -1) : cancelAtPoll(cancelAtPoll) {}
    void progress(int value) override { values.push_back(value); }
    bool wasCanceled() override
    {
        const bool cancel = cancelAtPoll >= 0 && polls >= cancelAtPoll;
        ++polls;
        return cancel;
    }

    std::vector<int> values;
    int polls = 0;

private:
    int cancelAtPoll;
};

inline QString photoPath(const QString &name)
{
    return QStringLiteral(VELMEND_PHOTOS_DIR "/") + name;
}

// Skips the calling test, naming the folder, where the shared photographs are not.
#define VELMEND_REQUIRE_PHOTOS()                                                                                  \
    do {                                                                                                          \
        if (!QFileInfo::exists(photoPath(QStringLiteral("coffee.png"))))                                          \
            QSKIP(qPrintable(QStringLiteral("the test photographs are not in %1").arg(QStringLiteral(VELMEND_PHOTOS_DIR)))); \
    } while (false)

// The photograph's pixels, upright; null when it cannot be read.
inline QImage loadPhoto(const QString &name)
{
    QImageReader reader(photoPath(name));
    reader.setAutoTransform(true);
    return reader.read();
}

// A mask of size with a painted disc.
inline QImage discMask(const QSize &size, const QPoint &centre, int radius)
{
    QImage mask(size, QImage::Format_ARGB32);
    mask.fill(0);
    for (int y = std::max(0, centre.y() - radius); y <= std::min(size.height() - 1, centre.y() + radius); ++y) {
        for (int x = std::max(0, centre.x() - radius); x <= std::min(size.width() - 1, centre.x() + radius); ++x) {
            const int dx = x - centre.x();
            const int dy = y - centre.y();
            if (dx * dx + dy * dy <= radius * radius)
                mask.setPixel(x, y, 0xffff0000u);
        }
    }
    return mask;
}

inline QImage rectMask(const QSize &size, const QRect &painted)
{
    QImage mask(size, QImage::Format_ARGB32);
    mask.fill(0);
    for (int y = painted.top(); y <= painted.bottom(); ++y)
        for (int x = painted.left(); x <= painted.right(); ++x)
            if (QRect(QPoint(), size).contains(x, y))
                mask.setPixel(x, y, 0xffff0000u);
    return mask;
}

inline int paintedPixels(const QImage &mask)
{
    int count = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            count += mask.pixel(x, y) != 0;
    return count;
}

// A request as the editor makes it after a stroke: bounds and source derived from the mask.
inline FillRequest editorRequest(const QImage &image, const QImage &mask, std::uint32_t seed)
{
    FillRequest request;
    request.image = image;
    request.mask = mask;
    request.maskBounds = MaskGeometry::maskBounds(mask);
    request.sourceRect = MaskGeometry::sourceRectAround(request.maskBounds, image.size());
    request.seed = seed;
    return request;
}

// An image of random colours (noise makes every choice of the fill matter).
inline QImage noiseImage(const QSize &size, QRandomGenerator &random, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    return image.convertToFormat(format);
}

// Whether a pixel lies in or within two pixels of an MCU (mcu x mcu pixels, as a
// 4:2:0 JPEG codes them) that holds a masked pixel: only there may a JPEG saved
// from its original's blocks decode differently from the original.
inline QImage nearTouchedMcus(const QImage &mask, int mcu = 16)
{
    QImage near(mask.size(), QImage::Format_Grayscale8);
    near.fill(0);
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            if (mask.pixel(x, y)) {
                const QRect block(x / mcu * mcu - 2, y / mcu * mcu - 2, mcu + 4, mcu + 4);
                for (int by = std::max(0, block.top()); by <= std::min(mask.height() - 1, block.bottom()); ++by)
                    for (int bx = std::max(0, block.left()); bx <= std::min(mask.width() - 1, block.right()); ++bx)
                        near.setPixel(bx, by, 255);
            }
    return near;
}

// Pixels that differ between two images of one size outside the marked area.
inline int changedOutside(const QImage &a, const QImage &b, const QImage &marked)
{
    int changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            changed += !qGray(marked.pixel(x, y)) && a.pixel(x, y) != b.pixel(x, y);
    return changed;
}

#endif
