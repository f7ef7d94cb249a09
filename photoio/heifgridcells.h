#ifndef HEIFGRIDCELLS_H
#define HEIFGRIDCELLS_H

#include <QByteArray>
#include <QSize>

// The cells of a HEIF file's primary image where it is derived from others (a
// grid of tiles), and the size the grid's own data gives it, read from the
// file's boxes before libheif decodes anything. libheif 1.15 has no call that
// lists them; it sizes a grid by its data, whatever its 'ispe' declares, and a
// grid that shows one small tile in every cell makes a few kilobytes decode into
// gigabytes, tile by tile.
struct HeifGridCells
{
    // Reads bytes, a whole HEIF file; leaves both counts 0 when the primary image
    // is not derived, or when the boxes cannot be followed (libheif then reports
    // the damage itself).
    static HeifGridCells of(const QByteArray &bytes);

    // Whether some tile fills more than one cell.
    bool repeatsTiles() const { return distinctTiles < cells; }

    int cells = 0;
    int distinctTiles = 0;
    // The picture the grid's data describes; invalid when it is no grid or its
    // data cannot be found.
    QSize output;
};

#endif
