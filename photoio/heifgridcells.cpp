/*
 * Follows the primary item through a HEIF file's boxes without decoding a picture. One pass over
 * the children of 'meta' collects 'pitm', 'iref', 'iloc' and 'idat' in whatever order they come;
 * the 'dimg' reference made from the primary item then gives the cell counts. Only after that does
 * 'iloc' lead to the item's own data, from which the output size is read, so the counts survive
 * when that last stage fails.
 */
#include "heifgridcells.h"

#include "heifboxreader.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// Where the item's data starts and how long it is, from the 'iloc' box: its
// first extent, at a file offset or inside 'idat'. False when the box cannot be
// followed or does not list the item.
bool locate(const QByteArray &bytes, const HeifBox &iloc, const HeifBox &idat, quint32 item, qsizetype *start,
            qsizetype *length)
{
    const HeifBoxReader reader(bytes, 0, bytes.size());
    qsizetype at = iloc.payload;
    const auto has = [&](qsizetype count) { return at + count <= iloc.end; };
    if (!has(6))
        return false;
    const int version = uchar(bytes[at]);
    if (version > 2)
        return false;
    at += 4;
    const int offsetSize = uchar(bytes[at]) >> 4;
    const int lengthSize = uchar(bytes[at]) & 0x0f;
    const int baseOffsetSize = uchar(bytes[at + 1]) >> 4;
    const int indexSize = version >= 1 ? uchar(bytes[at + 1]) & 0x0f : 0;
    // A field is absent, four bytes or eight; another width would throw off the position of all
    // that follows.
    for (const int size : {offsetSize, lengthSize, baseOffsetSize, indexSize}) {
        if (size != 0 && size != 4 && size != 8)
            return false;
    }
    at += 2;
    const int idSize = version < 2 ? 2 : 4;
    if (!has(idSize))
        return false;
    const quint64 items = reader.readSized(at, idSize);
    at += idSize;
    for (quint64 i = 0; i < items; ++i) {
        // The fixed part of an entry, checked in one go: in version 1 with a four-byte base offset
        // that is 2 + 2 + 2 + 4 + 2 = 12 bytes.
        if (!has(idSize + (version >= 1 ? 2 : 0) + 2 + baseOffsetSize + 2))
            return false;
        const quint64 id = reader.readSized(at, idSize);
        at += idSize;
        const int method = version >= 1 ? reader.read16(at) & 0x0f : 0;
        at += version >= 1 ? 2 : 0;
        at += 2; // data reference index
        const quint64 baseOffset = reader.readSized(at, baseOffsetSize);
        at += baseOffsetSize;
        const quint64 extents = reader.read16(at);
        at += 2;
        const qsizetype extentSize = indexSize + offsetSize + lengthSize;
        // Dividing the bytes left, rather than multiplying the count, cannot overflow, and max()
        // avoids a division by zero when no extent field is stored. With 80 bytes left and 8-byte
        // extents, 10 pass and 11 fail. This also keeps the skip below inside the box.
        if (extents > quint64(iloc.end - at) / quint64(std::max<qsizetype>(extentSize, 1)))
            return false;
        if (id != item || extents == 0) {
            at += qsizetype(extents) * extentSize;
            continue;
        }
        const quint64 offset = baseOffset + reader.readSized(at + indexSize, offsetSize);
        const quint64 extentLength = reader.readSized(at + indexSize + offsetSize, lengthSize);
        qsizetype from = 0;
        qsizetype end = bytes.size();
        // Method 1 counts offsets from the start of the 'idat' payload, method 0 from the start of
        // the file; others are refused.
        if (method == 1) {
            if (idat.type.isEmpty())
                return false;
            from = idat.payload;
            end = idat.end;
        } else if (method != 0) {
            return false;
        }
        // Compared while still unsigned, so a huge offset is refused before the cast to qsizetype
        // could turn it negative.
        if (offset > quint64(end - from))
            return false;
        *start = from + qsizetype(offset);
        // An extent length of 0 means everything up to the end, and one longer than what remains
        // is cut to fit.
        const qsizetype left = end - *start;
        *length = extentLength == 0 ? left : qsizetype(std::min<quint64>(extentLength, quint64(left)));
        return true;
    }
    return false;
}

// The output size an 'grid' item's data declares, or an invalid size.
QSize gridOutput(const QByteArray &bytes, qsizetype start, qsizetype length)
{
    // Four bytes precede the sizes, so two 16-bit sizes need 8 bytes and two 32-bit ones 12; bit 0
    // of the second byte says which.
    if (length < 8)
        return QSize();
    const HeifBoxReader reader(bytes, 0, bytes.size());
    const bool wide = (uchar(bytes[start + 1]) & 1) != 0;
    if (wide && length < 12)
        return QSize();
    const quint64 width = wide ? reader.read32(start + 4) : reader.read16(start + 4);
    const quint64 height = wide ? reader.read32(start + 8) : reader.read16(start + 6);
    if (width == 0 || height == 0 || width > quint64(std::numeric_limits<int>::max())
        || height > quint64(std::numeric_limits<int>::max()))
        return QSize();
    return QSize(int(width), int(height));
}

} // namespace

HeifGridCells HeifGridCells::of(const QByteArray &bytes)
{
    HeifGridCells found;
    HeifBoxReader top(bytes, 0, bytes.size());
    HeifBox meta;
    while (top.next(&meta) && meta.type != "meta") {
    }
    if (meta.type != "meta" || meta.payload + 4 > meta.end)
        return found;

    // 'pitm' names the primary item; 'iref' lists what each derived item is made of.
    quint32 primary = 0;
    bool hasPrimary = false;
    HeifBox iref;
    HeifBox iloc;
    HeifBox idat;
    HeifBoxReader children(bytes, meta.payload + 4, meta.end);
    for (HeifBox child; children.next(&child);) {
        if (child.type == "pitm" && child.payload + 4 <= child.end) {
            // A nonzero version byte means 32-bit item numbers, so the box needs 4 + 4 bytes
            // instead of 4 + 2.
            const bool wide = bytes[child.payload] != 0;
            if (child.payload + (wide ? 8 : 6) > child.end)
                return found;
            primary = wide ? children.read32(child.payload + 4) : children.read16(child.payload + 4);
            hasPrimary = true;
        } else if (child.type == "iref") {
            iref = child;
        } else if (child.type == "iloc") {
            iloc = child;
        } else if (child.type == "idat") {
            idat = child;
        }
    }
    // 'iloc' and 'idat' are not required here: without them the cells can still be counted, and at
    // most the output size is lost.
    if (!hasPrimary || iref.type.isEmpty() || iref.payload + 4 > iref.end)
        return found;

    const bool wideIds = bytes[iref.payload] != 0;
    const qsizetype idSize = wideIds ? 4 : 2;
    HeifBoxReader references(bytes, iref.payload + 4, iref.end);
    for (HeifBox reference; references.next(&reference);) {
        if (reference.type != "dimg" || reference.payload + idSize + 2 > reference.end)
            continue;
        const auto idAt = [&](qsizetype offset) {
            return wideIds ? references.read32(offset) : quint32(references.read16(offset));
        };
        if (idAt(reference.payload) != primary)
            continue;
        const qsizetype count = references.read16(reference.payload + idSize);
        const qsizetype first = reference.payload + idSize + 2;
        if (first + count * idSize > reference.end)
            return HeifGridCells();
        std::vector<quint32> tiles;
        tiles.reserve(std::size_t(count));
        for (qsizetype i = 0; i < count; ++i)
            tiles.push_back(idAt(first + i * idSize));
        // std::unique drops only neighbouring duplicates, hence the sort: tiles 7, 5, 7, 7 become
        // 5, 7, 7, 7, giving 4 cells and 2 distinct tiles.
        std::sort(tiles.begin(), tiles.end());
        found.cells = int(count);
        found.distinctTiles = int(std::unique(tiles.begin(), tiles.end()) - tiles.begin());
        qsizetype start = 0;
        qsizetype length = 0;
        if (!iloc.type.isEmpty() && locate(bytes, iloc, idat, primary, &start, &length))
            found.output = gridOutput(bytes, start, length);
        return found;
    }
    return found;
}
