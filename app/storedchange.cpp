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
    return packed;
}

QByteArray uncompressed(const QByteArray &packed)
{
    QByteArray raw = qUncompress(packed);
    if (raw.isEmpty() && !packed.isEmpty())
        throw std::bad_alloc();
    return raw;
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
        change.before = compressed(rowsOf(image, bounds));
        applyPatch(image, patch);
        change.after = compressed(rowsOf(image, bounds));
        return change;
    }
    std::vector<qint32> offsets;
    offsets.reserve(2 * patch.targets.size());
    for (std::size_t i = 0; i < patch.targets.size(); ++i) {
        offsets.push_back(patch.sources[i].x - patch.targets[i].x);
        offsets.push_back(patch.sources[i].y - patch.targets[i].y);
    }
    change.offsets = compressed(bytesOf(offsets));
    change.overwritten = compressed(storedValues(image, patch));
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
        const std::vector<qint32> offsetList = valuesOf<qint32>(uncompressed(offsets));
        patch.sources.reserve(patch.targets.size());
        for (std::size_t i = 0; i < patch.targets.size(); ++i)
            patch.sources.push_back({patch.targets[i].x + offsetList[2 * i], patch.targets[i].y + offsetList[2 * i + 1]});
    }
    return patch;
}

void StoredChange::undo(QImage &image) const
{
    if (isDense())
        writeRows(image, rectangle, uncompressed(before));
    else
        restoreValues(image, expanded(), uncompressed(overwritten));
}

void StoredChange::redo(QImage &image) const
{
    if (isDense())
        writeRows(image, rectangle, uncompressed(after));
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
