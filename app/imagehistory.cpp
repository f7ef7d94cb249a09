#include "imagehistory.h"

#include <cstring>
#include <new>

namespace {

// Bytes of one stored pixel in the value list; 1-bit images keep an index per pixel.
std::size_t bytesPerValue(const QImage &image)
{
    return image.depth() >= 8 ? std::size_t(image.depth() / 8) : 1;
}

QByteArray storedValues(const QImage &image, const FillPatch &patch)
{
    const std::size_t bytes = bytesPerValue(image);
    QByteArray values(qsizetype(bytes * patch.targets.size()), Qt::Uninitialized);
    char *out = values.data();
    for (const Point &p : patch.targets) {
        if (image.depth() >= 8)
            std::memcpy(out, image.constScanLine(p.y) + bytes * std::size_t(p.x), bytes);
        else
            *out = char(image.pixelIndex(p.x, p.y));
        out += bytes;
    }
    return values;
}

} // namespace

void ImageHistory::restore(QImage &target, const Change &change)
{
    const std::size_t bytes = bytesPerValue(target);
    const char *in = change.overwritten.constData();
    for (const Point &p : change.patch.targets) {
        if (target.depth() >= 8)
            std::memcpy(target.scanLine(p.y) + bytes * std::size_t(p.x), in, bytes);
        else
            target.setPixel(p.x, p.y, uint(uchar(*in)));
        in += bytes;
    }
}

QImage ImageHistory::previousImage() const
{
    if (!canUndo())
        return QImage();
    QImage previous = image.copy();
    if (previous.isNull())
        return previous;
    restore(previous, changes[slotOf(historyPos)]);
    return previous;
}

void ImageHistory::clear()
{
    image = QImage();
    changes = {};
    historyEnd = 0;
    historyPos = 0;
}

void ImageHistory::setLoaded(const QImage &loaded)
{
    image = loaded;
    changes[0].held = true;
}

bool ImageHistory::append(FillPatch patch)
{
    Change change;
    try {
        change.held = true;
        change.state = historyPos + 1;
        change.overwritten = storedValues(image, patch);
        applyPatch(image, patch);
        change.patch = std::move(patch);
    } catch (const std::bad_alloc &) {
        return false;
    }
    ++historyPos;
    for (int state = historyPos; state <= historyEnd; ++state)
        changes[slotOf(state)] = Change();
    historyEnd = historyPos;
    // Whatever still sits in the slot is state historyPos - 8, which leaves the ring.
    changes[slotOf(historyPos)] = std::move(change);
    return true;
}

bool ImageHistory::canUndo() const
{
    return historyPos != 0 && historyPos > historyEnd - Capacity + 1 && changes[slotOf(historyPos - 1)].held;
}

void ImageHistory::stepBack()
{
    restore(image, changes[slotOf(historyPos)]);
    --historyPos;
}

void ImageHistory::stepForward()
{
    ++historyPos;
    applyPatch(image, changes[slotOf(historyPos)].patch);
}

QImage ImageHistory::changedSinceLoad() const
{
    if (image.isNull())
        return QImage();
    for (int state = 1; state <= historyPos; ++state) {
        const Change &change = changes[slotOf(state)];
        if (!change.held || change.state != state)
            return QImage();
    }
    QImage map(image.size(), QImage::Format_Grayscale8);
    if (map.isNull())
        return map;
    map.fill(0);
    for (int state = 1; state <= historyPos; ++state)
        markTargets(changes[slotOf(state)].patch, map);
    return map;
}

std::size_t ImageHistory::changeBytes() const
{
    std::size_t total = 0;
    for (const Change &change : changes) {
        total += change.patch.targets.capacity() * sizeof(Point) + change.patch.sources.capacity() * sizeof(Point)
            + std::size_t(change.overwritten.capacity());
    }
    return total;
}
