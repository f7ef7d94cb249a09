#ifndef HEIFBOXES_H
#define HEIFBOXES_H

// HEIF files written box by box, for shapes libheif's encoder never makes: a grid
// whose cells all show one small tile, or a picture that declares more pixels than
// it codes. A few kilobytes can declare gigabytes of pixels that way. The coded
// tile comes from a small image libheif encoded, so only the container is made
// up here.

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QtEndian>

namespace HeifBoxes {

inline QByteArray be16(quint32 value)
{
    QByteArray bytes(2, '\0');
    qToBigEndian(quint16(value), bytes.data());
    return bytes;
}

inline QByteArray be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

inline QByteArray box(const char *type, const QByteArray &payload)
{
    return be32(quint32(8 + payload.size())) + QByteArray(type, 4) + payload;
}

inline QByteArray fullBox(const char *type, int version, quint32 flags, const QByteArray &payload)
{
    return box(type, be32((quint32(version) << 24) | flags) + payload);
}

// Where the first box of the type starts in bytes, or -1.
inline qsizetype findBox(const QByteArray &bytes, const char *type)
{
    const qsizetype at = bytes.indexOf(QByteArray(type, 4));
    return at < 4 ? -1 : at - 4;
}

// The coded data of a single-image HEIC without metadata, as libheif writes it:
// its decoder configuration box and the stream, which is all of the last box.
struct CodedTile
{
    QByteArray hvcC; // the whole box
    QByteArray stream;
    QSize size;
};

inline CodedTile codedTileOf(const QByteArray &heic, const QSize &size)
{
    CodedTile tile;
    tile.size = size;
    const qsizetype hvcC = findBox(heic, "hvcC");
    if (hvcC >= 0)
        tile.hvcC = heic.mid(hvcC, qFromBigEndian<quint32>(heic.constData() + hvcC));
    // Top-level boxes one after another; the stream is the 'mdat' payload.
    for (qsizetype at = 0; at + 8 <= heic.size();) {
        const quint32 length = qFromBigEndian<quint32>(heic.constData() + at);
        if (length < 8)
            break;
        if (heic.mid(at + 4, 4) == "mdat")
            tile.stream = heic.mid(at + 8, length - 8);
        at += length;
    }
    return tile;
}

enum IspeChoice { FirstIspe, LastIspe };

// The file with its first (a single image's) or last (a grid's) 'ispe'
// declaring size instead.
inline QByteArray withDeclaredSize(QByteArray heic, const QSize &size, IspeChoice which = FirstIspe)
{
    const qsizetype at = which == FirstIspe ? heic.indexOf("ispe") : heic.lastIndexOf("ispe");
    const qsizetype ispe = at < 4 ? -1 : at - 4;
    if (ispe < 0)
        return QByteArray();
    heic.replace(ispe + 12, 8, be32(quint32(size.width())) + be32(quint32(size.height())));
    return heic;
}

struct Grid
{
    int columns = 1;
    int rows = 1;
    QSize output;      // as the grid declares it, in its data and its 'ispe'
    bool shared = false; // every cell shows tile item 1; else each has its own copy
};

// A HEIC whose primary image is the grid, its cells coded by tile.
inline QByteArray gridFile(const CodedTile &tile, const Grid &grid)
{
    const int cells = grid.columns * grid.rows;
    const int tiles = grid.shared ? 1 : cells;
    const quint32 gridId = quint32(tiles + 1);
    const bool wide = grid.output.width() > 0xffff || grid.output.height() > 0xffff;
    const QByteArray descriptor = QByteArray(1, '\0') + QByteArray(1, char(wide ? 1 : 0))
        + QByteArray(1, char(grid.rows - 1)) + QByteArray(1, char(grid.columns - 1))
        + (wide ? be32(quint32(grid.output.width())) + be32(quint32(grid.output.height()))
                : be16(quint32(grid.output.width())) + be16(quint32(grid.output.height())));

    const QByteArray ftyp = box("ftyp", QByteArray("heic") + be32(0) + "mif1heic");
    // The meta box's size does not depend on the offsets it holds.
    const auto meta = [&](quint32 dataStart) {
        QByteArray iloc = QByteArray(1, char(0x44)) + QByteArray(1, '\0') + be16(gridId);
        for (quint32 id = 1; id <= quint32(tiles); ++id)
            iloc += be16(id) + be16(0) + be16(1) + be32(dataStart + quint32(descriptor.size()) + (id - 1) * quint32(tile.stream.size()))
                + be32(quint32(tile.stream.size()));
        iloc += be16(gridId) + be16(0) + be16(1) + be32(dataStart) + be32(quint32(descriptor.size()));

        QByteArray infos = be16(gridId);
        for (quint32 id = 1; id <= quint32(tiles); ++id)
            infos += fullBox("infe", 2, 1, be16(id) + be16(0) + "hvc1" + QByteArray(1, '\0'));
        infos += fullBox("infe", 2, 0, be16(gridId) + be16(0) + "grid" + QByteArray(1, '\0'));

        QByteArray references = be16(gridId) + be16(quint32(cells));
        for (int cell = 0; cell < cells; ++cell)
            references += be16(grid.shared ? 1 : quint32(cell + 1));

        const QByteArray properties = box("ipco", tile.hvcC + fullBox("ispe", 0, 0, be32(quint32(tile.size.width())) + be32(quint32(tile.size.height())))
                                                      + fullBox("ispe", 0, 0, be32(quint32(grid.output.width())) + be32(quint32(grid.output.height()))));
        QByteArray associations = be32(gridId);
        for (quint32 id = 1; id <= quint32(tiles); ++id)
            associations += be16(id) + QByteArray(1, 2) + QByteArray(1, char(0x81)) + QByteArray(1, 2);
        associations += be16(gridId) + QByteArray(1, 1) + QByteArray(1, 3);

        return fullBox("meta", 0, 0,
                       fullBox("hdlr", 0, 0, be32(0) + "pict" + be32(0) + be32(0) + be32(0) + QByteArray(1, '\0'))
                           + fullBox("pitm", 0, 0, be16(gridId)) + fullBox("iloc", 0, 0, iloc)
                           + fullBox("iinf", 0, 0, infos) + fullBox("iref", 0, 0, box("dimg", references))
                           + box("iprp", properties + fullBox("ipma", 0, 0, associations)));
    };
    const quint32 dataStart = quint32(ftyp.size() + meta(0).size() + 8);
    QByteArray data = descriptor;
    for (int i = 0; i < tiles; ++i)
        data += tile.stream;
    return ftyp + meta(dataStart) + box("mdat", data);
}

} // namespace HeifBoxes

#endif
