#ifndef TILEDVALUES_H
#define TILEDVALUES_H

#include <QRect>

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

// Colour (four channels) and texture (two) as the coarse start averages them.
using StartValues = std::array<float, 6>;

// Values over a rectangle, kept only in the tiles that were asked for: a thin
// stroke across a whole photo touches a small part of its bounds.
class TiledValues
{
public:
    void reset(const QRect &bounds)
    {
        rect = bounds;
        tilesAcross = (bounds.width() + TileSide - 1) / TileSide;
        tiles.clear();
        tiles.resize(std::size_t(tilesAcross) * std::size_t((bounds.height() + TileSide - 1) / TileSide));
    }
    // Makes the tiles that hold [x0, x1] x [y0, y1] (within the bounds) and
    // calls fresh with the pixel rectangle of each one it makes, to fill it.
    template<typename Fresh>
    void cover(int x0, int y0, int x1, int y1, Fresh fresh)
    {
        for (int ty = (y0 - rect.top()) / TileSide; ty <= (y1 - rect.top()) / TileSide; ++ty) {
            for (int tx = (x0 - rect.left()) / TileSide; tx <= (x1 - rect.left()) / TileSide; ++tx) {
                std::unique_ptr<StartValues[]> &tile = tiles[std::size_t(ty) * std::size_t(tilesAcross) + std::size_t(tx)];
                if (tile)
                    continue;
                tile = std::make_unique<StartValues[]>(TileSide * TileSide);
                fresh(QRect(rect.left() + tx * TileSide, rect.top() + ty * TileSide, TileSide, TileSide).intersected(rect));
            }
        }
    }
    // (x, y) must lie in a tile made by cover().
    StartValues &at(int x, int y) { return tileOf(x, y)[index(x, y)]; }
    const StartValues &at(int x, int y) const { return tileOf(x, y)[index(x, y)]; }

private:
    static constexpr int TileSide = 32;

    StartValues *tileOf(int x, int y) const
    {
        const int dx = x - rect.left(), dy = y - rect.top();
        return tiles[std::size_t(dy / TileSide) * std::size_t(tilesAcross) + std::size_t(dx / TileSide)].get();
    }
    int index(int x, int y) const { return ((y - rect.top()) % TileSide) * TileSide + (x - rect.left()) % TileSide; }

    QRect rect;
    int tilesAcross = 0;
    std::vector<std::unique_ptr<StartValues[]>> tiles;
};

#endif
