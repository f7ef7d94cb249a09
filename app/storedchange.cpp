#include "storedchange.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

// Fast compression: a fill's change is stored while the user waits.
constexpr int CompressionLevel = 1;

QByteArray compressed(const QByteArray &raw)
{
    QByteArray packed = qCompress(raw, CompressionLevel);
    if (packed.isEmpty() && !raw.isEmpty())
        throw std::bad_alloc();
    // qCompress allocates for the worst case and keeps that allocation.
    packed.squeeze();
    return packed;
}

QByteArray uncompressed(const QByteArray &packed)
{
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
    QByteArray columns(matrix.size(), Qt::Uninitialized);
    for (std::size_t column = 0; column < width; ++column)
        for (std::size_t row = 0; row < height; ++row)
            columns[qsizetype(column * height + row)] = matrix[qsizetype(row * width + column)];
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
    return QByteArray(reinterpret_cast<const char *>(values.data()), qsizetype(values.size() * sizeof(T)));
}

template <typename T>
std::vector<T> valuesOf(const QByteArray &bytes)
{
    std::vector<T> values(std::size_t(bytes.size()) / sizeof(T));
    std::memcpy(values.data(), bytes.constData(), values.size() * sizeof(T));
    return values;
}

std::size_t bytesPerPixel(const QImage &image)
{
    return image.depth() >= 8 ? std::size_t(image.depth() / 8) : 1;
}

// The rectangle's rows of stored bytes, one after the other.
QByteArray rowsOf(const QImage &image, const QRect &rectangle)
{
    const std::size_t bytes = bytesPerPixel(image);
    const std::size_t row = bytes * std::size_t(rectangle.width());
    QByteArray rows(qsizetype(row * std::size_t(rectangle.height())), Qt::Uninitialized);
    for (int y = 0; y < rectangle.height(); ++y)
        std::memcpy(rows.data() + row * std::size_t(y),
                    image.constScanLine(rectangle.top() + y) + bytes * std::size_t(rectangle.left()), row);
    return rows;
}

void writeRows(QImage &image, const QRect &rectangle, const QByteArray &rows)
{
    if (!image.bits())
        throw std::bad_alloc();
    const std::size_t bytes = bytesPerPixel(image);
    const std::size_t row = bytes * std::size_t(rectangle.width());
    for (int y = 0; y < rectangle.height(); ++y)
        std::memcpy(image.scanLine(rectangle.top() + y) + bytes * std::size_t(rectangle.left()),
                    rows.constData() + row * std::size_t(y), row);
}

} // namespace

StoredChange StoredChange::apply(QImage &image, const FillPatch &patch)
{
    StoredChange change;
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
    const std::size_t value = bytesPerPixel(image);
    const std::size_t sparse = patch.targets.size() * (2 * sizeof(qint32) + value);
    const std::size_t dense = 2 * value * std::size_t(bounds.width()) * std::size_t(bounds.height());
    if (dense < sparse && image.depth() >= 8) {
        change.rectangle = bounds;
        change.before = compressed(planar(rowsOf(image, bounds), value));
        applyPatch(image, patch);
        change.after = compressed(planar(rowsOf(image, bounds), value));
        return change;
    }
    // Each offset as its difference from the one before: neighbouring targets
    // mostly copy neighbouring sources, and their differences are zero.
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
    change.overwritten = compressed(planar(storedValues(image, patch), value));
    applyPatch(image, patch);
    return change;
}

FillPatch StoredChange::expanded() const
{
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
    if (isDense())
        writeRows(image, rectangle, interleaved(uncompressed(before), bytesPerPixel(image)));
    else
        restoreValues(image, expanded(), interleaved(uncompressed(overwritten), bytesPerPixel(image)));
}

void StoredChange::redo(QImage &image) const
{
    if (isDense())
        writeRows(image, rectangle, interleaved(uncompressed(after), bytesPerPixel(image)));
    else
        applyPatch(image, expanded());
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
