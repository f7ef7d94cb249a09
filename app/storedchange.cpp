#include "storedchange.h"

#include "allocationsteps.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

// Fast compression: a fill's change is stored while the user waits.
constexpr int CompressionLevel = 1;

QByteArray compressed(const QByteArray &raw)
{
    AllocationSteps::take();
    QByteArray packed = qCompress(raw, CompressionLevel);
    if (packed.isEmpty() && !raw.isEmpty())
        throw std::bad_alloc();
    // qCompress allocates for the worst case and keeps that allocation.
    packed.squeeze();
    return packed;
}

QByteArray uncompressed(const QByteArray &packed)
{
    AllocationSteps::take();
    QByteArray raw = qUncompress(packed);
    if (raw.isEmpty() && !packed.isEmpty())
        throw std::bad_alloc();
    return raw;
}

// The bytes of a row-major matrix of the given width, column by column.
QByteArray transposed(const QByteArray &matrix, std::size_t width)
{
    if (matrix.isEmpty())
        return matrix;
    const std::size_t height = std::size_t(matrix.size()) / width;
    AllocationSteps::take();
    QByteArray columns(matrix.size(), Qt::Uninitialized);
    const char *in = matrix.constData();
    char *out = columns.data();
    for (std::size_t column = 0; column < width; ++column)
        for (std::size_t row = 0; row < height; ++row)
            *out++ = in[row * width + column];
    return columns;
}

// Bytes of equal significance side by side (every first byte, then every second
// ...): values of several bytes compress far better so, the unused alpha of
// RGB32 and the high bytes of small offsets to almost nothing.
QByteArray planar(const QByteArray &values, std::size_t width)
{
    return transposed(values, width);
}

QByteArray interleaved(const QByteArray &planes, std::size_t width)
{
    return planes.isEmpty() ? planes : transposed(planes, std::size_t(planes.size()) / width);
}

template <typename T>
QByteArray bytesOf(const std::vector<T> &values)
{
    AllocationSteps::take();
    return QByteArray(reinterpret_cast<const char *>(values.data()), qsizetype(values.size() * sizeof(T)));
}

template <typename T>
std::vector<T> valuesOf(const QByteArray &bytes)
{
    AllocationSteps::take();
    std::vector<T> values(std::size_t(bytes.size()) / sizeof(T));
    std::memcpy(values.data(), bytes.constData(), values.size() * sizeof(T));
    return values;
}

// The rectangle's rows of stored bytes, one after the other.
QByteArray rowsOf(const QImage &image, const QRect &rectangle)
{
    const std::size_t bytes = bytesPerValue(image);
    const std::size_t row = bytes * std::size_t(rectangle.width());
    AllocationSteps::take();
    QByteArray rows(qsizetype(row * std::size_t(rectangle.height())), Qt::Uninitialized);
    for (int y = 0; y < rectangle.height(); ++y)
        std::memcpy(rows.data() + row * std::size_t(y),
                    image.constScanLine(rectangle.top() + y) + bytes * std::size_t(rectangle.left()), row);
    return rows;
}

// rows (as rowsOf gives them) with every target of the patch taking its
// source's value from image. Sources are never targets, so reading them from
// the image before the patch is applied gives what applying it gives.
QByteArray patchedRows(const QImage &image, const QRect &rectangle, QByteArray rows, const FillPatch &patch)
{
    const std::size_t bytes = bytesPerValue(image);
    const std::size_t row = bytes * std::size_t(rectangle.width());
    AllocationSteps::take();
    char *out = rows.data();
    for (std::size_t i = 0; i < patch.targets.size(); ++i) {
        const Point &to = patch.targets[i];
        const Point &from = patch.sources[i];
        std::memcpy(out + row * std::size_t(to.y - rectangle.top()) + bytes * std::size_t(to.x - rectangle.left()),
                    image.constScanLine(from.y) + bytes * std::size_t(from.x), bytes);
    }
    return rows;
}

// The image's own pixels, so that writing them later takes no memory: an image
// still sharing its pixels copies them at the first write, and that copy can fail.
void makeWritable(QImage &image)
{
    AllocationSteps::take();
    if (!image.bits())
        throw std::bad_alloc();
}

// Writes rows (as rowsOf gives them) into a writable image; takes no memory.
void writeRows(QImage &image, const QRect &rectangle, const QByteArray &rows)
{
    const std::size_t bytes = bytesPerValue(image);
    const std::size_t row = bytes * std::size_t(rectangle.width());
    for (int y = 0; y < rectangle.height(); ++y)
        std::memcpy(image.scanLine(rectangle.top() + y) + bytes * std::size_t(rectangle.left()),
                    rows.constData() + row * std::size_t(y), row);
}

} // namespace

StoredChange StoredChange::apply(QImage &image, const FillPatch &patch)
{
    // Everything that can fail comes first: the image changes only once the
    // change is stored whole.
    makeWritable(image);
    StoredChange change;
    AllocationSteps::take();
    std::vector<qint32> runs;
    QRect bounds;
    for (const Point &p : patch.targets) {
        const std::size_t n = runs.size();
        if (n && runs[n - 3] == p.y && runs[n - 2] + runs[n - 1] == p.x)
            ++runs[n - 1];
        else
            runs.insert(runs.end(), {p.y, p.x, 1});
        bounds |= QRect(p.x, p.y, 1, 1);
    }
    change.runs = bytesOf(runs);

    // Sparse keeps two offsets and a value a target, dense the rectangle twice.
    const std::size_t value = bytesPerValue(image);
    const std::size_t sparse = patch.targets.size() * (2 * sizeof(qint32) + value);
    const std::size_t dense = 2 * value * std::size_t(bounds.width()) * std::size_t(bounds.height());
    if (dense < sparse && image.depth() >= 8) {
        const QByteArray before = rowsOf(image, bounds);
        const QByteArray after = patchedRows(image, bounds, before, patch);
        change.rectangle = bounds;
        change.before = compressed(planar(before, value));
        change.after = compressed(planar(after, value));
        writeRows(image, bounds, after);
        return change;
    }
    // Each offset as its difference from the one before: neighbouring targets
    // mostly copy neighbouring sources, and their differences are zero.
    AllocationSteps::take();
    std::vector<qint32> offsets;
    offsets.reserve(2 * patch.targets.size());
    qint32 dx = 0, dy = 0;
    for (std::size_t i = 0; i < patch.targets.size(); ++i) {
        const qint32 x = patch.sources[i].x - patch.targets[i].x;
        const qint32 y = patch.sources[i].y - patch.targets[i].y;
        offsets.push_back(x - dx);
        offsets.push_back(y - dy);
        dx = x;
        dy = y;
    }
    change.offsets = compressed(planar(bytesOf(offsets), sizeof(qint32)));
    AllocationSteps::take();
    change.overwritten = compressed(planar(storedValues(image, patch), value));
    applyPatch(image, patch);
    return change;
}

FillPatch StoredChange::expanded() const
{
    AllocationSteps::take();
    FillPatch patch;
    const std::vector<qint32> runList = valuesOf<qint32>(runs);
    for (std::size_t r = 0; r + 2 < runList.size(); r += 3) {
        for (qint32 i = 0; i < runList[r + 2]; ++i)
            patch.targets.push_back({runList[r + 1] + i, runList[r]});
    }
    if (!offsets.isEmpty()) {
        const std::vector<qint32> steps = valuesOf<qint32>(interleaved(uncompressed(offsets), sizeof(qint32)));
        patch.sources.reserve(patch.targets.size());
        qint32 dx = 0, dy = 0;
        for (std::size_t i = 0; i < patch.targets.size(); ++i) {
            dx += steps[2 * i];
            dy += steps[2 * i + 1];
            patch.sources.push_back({patch.targets[i].x + dx, patch.targets[i].y + dy});
        }
    }
    return patch;
}

void StoredChange::undo(QImage &image) const
{
    if (isDense()) {
        const QByteArray rows = interleaved(uncompressed(before), bytesPerValue(image));
        makeWritable(image);
        writeRows(image, rectangle, rows);
        return;
    }
    const FillPatch patch = expanded();
    const QByteArray values = interleaved(uncompressed(overwritten), bytesPerValue(image));
    makeWritable(image);
    restoreValues(image, patch, values);
}

void StoredChange::redo(QImage &image) const
{
    if (isDense()) {
        const QByteArray rows = interleaved(uncompressed(after), bytesPerValue(image));
        makeWritable(image);
        writeRows(image, rectangle, rows);
        return;
    }
    const FillPatch patch = expanded();
    makeWritable(image);
    applyPatch(image, patch);
}

void StoredChange::markTargets(QImage &map) const
{
    const std::vector<qint32> runList = valuesOf<qint32>(runs);
    for (std::size_t r = 0; r + 2 < runList.size(); r += 3)
        std::memset(map.scanLine(runList[r]) + runList[r + 1], 255, std::size_t(runList[r + 2]));
}

std::size_t StoredChange::bytes() const
{
    return std::size_t(runs.capacity() + offsets.capacity() + overwritten.capacity() + before.capacity()
                       + after.capacity());
}
