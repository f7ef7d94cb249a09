/*
 * Paints synthetic surfaces into a Canvas of float colours and cuts one real texture out of a
 * photograph. Each synthetic picture fills the Canvas pixel by pixel, then withSensorNoise adds
 * the grain and rounds to 8 bits once, at the end. flatWall also samples two ValueNoise reliefs,
 * whose lattices are drawn before painting starts. All randomness comes from generators with fixed
 * seeds, so the order of the draws is part of each picture: adding, removing or swapping one
 * changes the pixels that follow.
 */
#include "benchtextures.h"


#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace BenchTextures {

namespace {

// Channels use the 0 to 255 scale but may stray outside it, as flatWall's mottle and the grain can
// push them; only Canvas::channel clamps.
struct Colour
{
    float r = 0, g = 0, b = 0;
};

// t is not clamped here, so callers keep it within 0 to 1.
Colour mix(const Colour &a, const Colour &b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A picture in floating point, turned into 8-bit pixels with sensor noise: grain
// per pixel in brightness and, as demosaicing leaves it, coarser colour grain
// over 2 x 2 blocks.
class Canvas
{
public:
    explicit Canvas(const QSize &size) : size(size), pixels(std::size_t(size.width()) * size.height()) {}

    // Unchecked row-major access: callers clip to the picture first, as bokeh does for discs that
    // hang over an edge.
    Colour &at(int x, int y) { return pixels[std::size_t(y) * size.width() + x]; }

    QImage withSensorNoise(float luma, float chroma, unsigned seed) const
    {
        std::mt19937 random(seed);
        std::normal_distribution<float> grain(0.0f, 1.0f);
        // Rounded up so that an odd last column has a block: width 5 gives 3 blocks, and x = 4
        // reads block 2.
        const int blocksPerRow = (size.width() + 1) / 2;
        std::vector<Colour> blockGrain(std::size_t(blocksPerRow) * ((size.height() + 1) / 2));
        for (Colour &c : blockGrain)
            c = {chroma * grain(random), chroma * grain(random), chroma * grain(random)};
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                const Colour &c = pixels[std::size_t(y) * size.width() + x];
                const Colour &chromaGrain = blockGrain[std::size_t(y / 2) * blocksPerRow + x / 2];
                // One draw shared by the three channels, so this part of the grain shifts
                // brightness and not hue.
                const float l = luma * grain(random);
                line[x] = qRgb(channel(c.r + l + chromaGrain.r), channel(c.g + l + chromaGrain.g),
                               channel(c.b + l + chromaGrain.b));
            }
        }
        return image;
    }

private:
    static int channel(float v) { return std::clamp(int(std::lround(v)), 0, 255); }

    QSize size;
    std::vector<Colour> pixels;
};

// Smooth random relief in [-1, 1] with features about cell pixels wide.
class ValueNoise
{
public:
    // cell must be positive. The two extra columns and rows are needed because at() also reads the
    // lattice point after the pixel's own: with width 12 and cell 5 there are 4 columns, and x =
    // 11 reads columns 2 and 3.
    ValueNoise(const QSize &size, int cell, unsigned seed)
        : cell(cell), columns(size.width() / cell + 2), values(std::size_t(columns) * (size.height() / cell + 2))
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        for (float &v : values)
            v = value(random);
    }

    float at(int x, int y) const
    {
        const int cx = x / cell;
        const int cy = y / cell;
        const float fx = smooth(float(x % cell) / float(cell));
        const float fy = smooth(float(y % cell) / float(cell));
        const float top = lerp(value(cx, cy), value(cx + 1, cy), fx);
        const float bottom = lerp(value(cx, cy + 1), value(cx + 1, cy + 1), fx);
        return lerp(top, bottom, fy);
    }

private:
    // The slope is zero at 0 and 1, so neighbouring cells join without a visible crease; 0.25
    // becomes about 0.16.
    static float smooth(float t) { return t * t * (3.0f - 2.0f * t); }
    static float lerp(float a, float b, float t) { return a + (b - a) * t; }
    float value(int cx, int cy) const { return values[std::size_t(cy) * columns + cx]; }

    int cell;
    // Must stay declared before values, whose initialiser uses it.
    int columns;
    std::vector<float> values;
};

} // namespace

QImage smoothSky(const QSize &size)
{
    Canvas canvas(size);
    const Colour zenith{72, 128, 204};
    const Colour horizon{178, 206, 236};
    for (int y = 0; y < size.height(); ++y) {
        const float t = float(y) / float(size.height());
        for (int x = 0; x < size.width(); ++x) {
            const float drift = 0.06f * float(x) / float(size.width());
            // Squaring t keeps the upper sky near zenith: halfway down, the mix is only 0.225 plus
            // drift.
            canvas.at(x, y) = mix(zenith, horizon, std::min(1.0f, t * t * 0.9f + drift));
        }
    }
    return canvas.withSensorNoise(1.3f, 0.8f, 11);
}

QImage bokeh(const QSize &size)
{
    Canvas canvas(size);
    const Colour shade{28, 40, 30};
    const Colour light{70, 66, 44};
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            canvas.at(x, y) = mix(shade, light, 0.5f * float(x + y) / float(size.width() + size.height()));

    std::mt19937 random(23);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const Colour highlights[] = {{255, 214, 150}, {236, 246, 190}, {160, 210, 120}, {255, 180, 110}};
    for (int disc = 0; disc < 70; ++disc) {
        const float cx = unit(random) * float(size.width());
        const float cy = unit(random) * float(size.height());
        // Multiplying two draws favours small discs: radii span 10 to 65 but average about 24.
        const float radius = 10.0f + 55.0f * unit(random) * unit(random);
        const float softness = 1.5f + 4.0f * unit(random);
        const float strength = 0.15f + 0.45f * unit(random);
        const Colour &tint = highlights[disc % 4];
        // The edge fades to zero at radius + softness / 2, so a radius of 30 with softness 4 ends
        // at 32, inside a reach of 35.
        const int reach = int(radius + softness) + 1;
        for (int y = std::max(0, int(cy) - reach); y < std::min(size.height(), int(cy) + reach); ++y) {
            for (int x = std::max(0, int(cx) - reach); x < std::min(size.width(), int(cx) + reach); ++x) {
                const float distance = std::hypot(float(x) - cx, float(y) - cy);
                // Opaque inside, fading over the soft edge, slightly brighter at the rim.
                const float edge = std::clamp((radius - distance) / softness + 0.5f, 0.0f, 1.0f);
                const float rim = 1.0f + 0.15f * std::clamp(distance / radius, 0.0f, 1.0f);
                // Blends over earlier discs, so overlaps build up in drawing order. The weight
                // peaks near 0.6 * 1.15 = 0.69, which leaves some of what lies beneath visible.
                canvas.at(x, y) = mix(canvas.at(x, y), tint, std::min(1.0f, edge * strength * rim));
            }
        }
    }
    return canvas.withSensorNoise(2.0f, 1.2f, 29);
}

QImage flatWall(const QSize &size)
{
    Canvas canvas(size);
    const Colour paint{204, 194, 178};
    const ValueNoise fine(size, 5, 31);
    const ValueNoise broad(size, 40, 37);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const float light = 1.0f - 0.07f * float(x) / float(size.width()) - 0.04f * float(y) / float(size.height());
            // At most 4.5 levels either way, added equally to all channels.
            const float mottle = 2.5f * fine.at(x, y) + 2.0f * broad.at(x, y);
            canvas.at(x, y) = {paint.r * light + mottle, paint.g * light + mottle, paint.b * light + mottle};
        }
    }
    return canvas.withSensorNoise(1.4f, 0.7f, 41);
}

QImage fineTexture(const QSize &size)
{
    // A photo smaller than size gives the crop a negative corner; QImage::copy fills the part
    // outside the photo with zero pixels.
    const QImage photo(QStringLiteral(VELMEND_PHOTOS_DIR "/path.jpg"));
    if (photo.isNull())
        return {};
    // The moss and ferns at the bottom right, away from the trunks and the trail.
    return photo.copy(QRect(QPoint(photo.width() - size.width(), photo.height() - size.height()), size))
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace BenchTextures
