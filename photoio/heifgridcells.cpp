#include "heifgridcells.h"

#include <QtEndian>

#include <algorithm>
#include <vector>

namespace {

// One box inside [from, end) of bytes: its type and payload, or none.
struct Box
{
    QByteArray type;
    qsizetype payload = 0;
    qsizetype end = 0;
};

// Every read is checked against the range it may use, so that a box that claims
// more bytes than there are ends the walk instead of reading past the file.
class Boxes
{
public:
    Boxes(const QByteArray &bytes, qsizetype from, qsizetype end) : bytes(bytes), at(from), end(end) {}

    bool next(Box *box)
    {
        if (at + 8 > end)
            return false;
        quint64 size = read32(at);
        qsizetype header = 8;
        if (size == 1) {
            if (at + 16 > end)
                return false;
            size = (quint64(read32(at + 8)) << 32) | read32(at + 12);
            header = 16;
        } else if (size == 0) {
            size = quint64(end - at);
        }
        if (size < quint64(header) || size > quint64(end - at))
            return false;
        box->type = bytes.mid(at + 4, 4);
        box->payload = at + header;
        box->end = at + qsizetype(size);
        at = box->end;
        return true;
    }

    quint32 read32(qsizetype offset) const { return qFromBigEndian<quint32>(bytes.constData() + offset); }
    quint16 read16(qsizetype offset) const { return qFromBigEndian<quint16>(bytes.constData() + offset); }

private:
    const QByteArray &bytes;
    qsizetype at;
    qsizetype end;
};

} // namespace

HeifGridCells HeifGridCells::of(const QByteArray &bytes)
{
    HeifGridCells found;
    Boxes top(bytes, 0, bytes.size());
    Box meta;
    while (top.next(&meta) && meta.type != "meta") {
    }
    if (meta.type != "meta" || meta.payload + 4 > meta.end)
        return found;

    // 'pitm' names the primary item; 'iref' lists what each derived item is made of.
    quint32 primary = 0;
    bool hasPrimary = false;
    Box iref;
    Boxes children(bytes, meta.payload + 4, meta.end);
    for (Box child; children.next(&child);) {
        if (child.type == "pitm" && child.payload + 4 <= child.end) {
            const bool wide = bytes[child.payload] != 0;
            if (child.payload + (wide ? 8 : 6) > child.end)
                return found;
            primary = wide ? children.read32(child.payload + 4) : children.read16(child.payload + 4);
            hasPrimary = true;
        } else if (child.type == "iref") {
            iref = child;
        }
    }
    if (!hasPrimary || iref.type.isEmpty() || iref.payload + 4 > iref.end)
        return found;

    const bool wideIds = bytes[iref.payload] != 0;
    const qsizetype idSize = wideIds ? 4 : 2;
    Boxes references(bytes, iref.payload + 4, iref.end);
    for (Box reference; references.next(&reference);) {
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
        std::sort(tiles.begin(), tiles.end());
        found.cells = int(count);
        found.distinctTiles = int(std::unique(tiles.begin(), tiles.end()) - tiles.begin());
        return found;
    }
    return found;
}
