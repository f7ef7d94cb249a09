/*
 * Derives coarser levels of an image and measures the hole and the texture at a level. halved()
 * works from pixels, masked and source but leaves the new level's texture empty, so
 * measureTexture() has to run on each level whose texture is read. depths() turns the mask into
 * distances over the area round the hole, and holeDepth() reduces them to their maximum.
 */
#include "scalelevel.h"

#include "blockaverage.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The coarse range [first, last] of the pixels whose whole block lies in the
// fine range [first, last]; a block at an odd far edge has one row or column.
void halveRange(int first, int last, int fineSize, int *coarseFirst, int *coarseLast)
{
    *coarseFirst = (first + 1) / 2;
    *coarseLast = last == fineSize - 1 ? (fineSize - 1) / 2 : (last + 1) / 2 - 1;
}

} // namespace

ScaleLevel ScaleLevel::halved(CancelPoll &poll) const
{
    ScaleLevel coarse;
    // Rounded up so that an odd side keeps its last column: width 5 gives 3, and the third block
    // is column 4 alone.
    coarse.width = (width + 1) / 2;
    coarse.height = (height + 1) / 2;
    const std::size_t size = std::size_t(coarse.width) * std::size_t(coarse.height);
    coarse.pixels.resize(size);
    coarse.masked.resize(size);
    for (int y = 0; y < coarse.height; ++y) {
        poll.step(4 * std::int64_t(coarse.width));
        const int y0 = 2 * y;
        const int y1 = std::min(y0 + 1, height - 1);
        for (int x = 0; x < coarse.width; ++x) {
            const int x0 = 2 * x;
            const int x1 = std::min(x0 + 1, width - 1);
            const std::size_t block[4] = {index(x0, y0), index(x1, y0), index(x0, y1), index(x1, y1)};
            // The numeric order of the flags is their strength: a block of 0, 1, 2 and 0 becomes
            // Excluded, and one ToFill outweighs the rest. Renumbering the constants would change
            // which flag wins.
            const std::uint8_t flag = std::max({masked[block[0]], masked[block[1]], masked[block[2]], masked[block[3]]});
            const std::size_t c = coarse.index(x, y);
            coarse.masked[c] = flag;
            if (flag) {
                coarse.pixels[c] = 0;
                continue;
            }
            // Repeated positions at an odd edge count twice, which weighs the
            // block's one row or column evenly.
            coarse.pixels[c] = blockAverage(pixels[block[0]], pixels[block[1]], pixels[block[2]], pixels[block[3]]);
        }
    }
    if (!source.isEmpty()) {
        int left, right, top, bottom;
        // With width 9, a source from 3 to 8 becomes 2 to 4: coarse column 1 would also need
        // column 2, while column 4 stands for column 8 alone.
        halveRange(source.left(), source.right(), width, &left, &right);
        halveRange(source.top(), source.bottom(), height, &top, &bottom);
        // A range too thin to hold a whole block comes out reversed, as 3 to 3 gives 2 to 1, and
        // the coarse source stays empty.
        if (left <= right && top <= bottom)
            coarse.source = QRect(QPoint(left, top), QPoint(right, bottom));
    }
    return coarse;
}

// Elsewhere and Excluded pixels get depth 0 just as known ones do. The result is row-major over
// area, not over the level, so it is indexed from area's top left corner.
std::vector<int> ScaleLevel::depths(QRect *area, CancelPoll &poll) const
{
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (int y = 0; y < height; ++y) {
        poll.step(width);
        for (int x = 0; x < width; ++x) {
            if (masked[index(x, y)] == ToFill) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (left > right) {
        *area = QRect();
        return {};
    }
    *area = QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(-1, -1, 1, 1).intersected(QRect(0, 0, width, height));
    // The margin of one pixel brings in the zeros from which distances grow. Where the hole
    // touches the level's edge there is no margin, and the edge itself does not count as known.
    const int w = area->width(), h = area->height();
    // Chessboard distance in two passes. A hole without any known pixel is as
    // deep as the level is large.
    const int far = std::max(width, height) + 1;
    std::vector<int> depth(std::size_t(w) * std::size_t(h));
    const auto at = [&depth, w](int x, int y) -> int & { return depth[std::size_t(y) * std::size_t(w) + std::size_t(x)]; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            at(x, y) = masked[index(area->left() + x, area->top() + y)] == ToFill ? far : 0;
    // This pass carries distances from the left and the row above, the next from the right and the
    // row below; both read neighbours already updated, so the scan directions matter. In a single
    // row with five pixels to fill between two known ones, the first gives 0 1 2 3 4 5 0 and the
    // second 0 1 2 3 2 1 0.
    for (int y = 0; y < h; ++y) {
        poll.step(4 * std::int64_t(w));
        for (int x = 0; x < w; ++x) {
            int &d = at(x, y);
            if (!d)
                continue;
            if (x > 0)
                d = std::min(d, at(x - 1, y) + 1);
            if (y > 0)
                for (int dx = std::max(-1, -x); dx <= std::min(1, w - 1 - x); ++dx)
                    d = std::min(d, at(x + dx, y - 1) + 1);
        }
    }
    for (int y = h - 1; y >= 0; --y) {
        poll.step(4 * std::int64_t(w));
        for (int x = w - 1; x >= 0; --x) {
            int &d = at(x, y);
            if (!d)
                continue;
            if (x + 1 < w)
                d = std::min(d, at(x + 1, y) + 1);
            if (y + 1 < h)
                for (int dx = std::max(-1, -x); dx <= std::min(1, w - 1 - x); ++dx)
                    d = std::min(d, at(x + dx, y + 1) + 1);
        }
    }
    return depth;
}

int ScaleLevel::holeDepth(CancelPoll &poll) const
{
    QRect area;
    const std::vector<int> depth = depths(&area, poll);
    // The vector is empty when nothing is to be filled, and then has no maximum to read.
    return depth.empty() ? 0 : *std::max_element(depth.begin(), depth.end());
}

std::int64_t ScaleLevel::maskedCount() const
{
    return std::int64_t(std::count_if(masked.begin(), masked.end(), [](std::uint8_t m) { return m == ToFill; }));
}

void ScaleLevel::measureTexture(CancelPoll &poll)
{
    // Differences between known neighbours, then their mean over a 5 x 5 window
    // of the known pixels: summed along each row, then down the columns over the
    // last five rows' sums, so that the sums need a few rows, not a photo's worth.
    constexpr int Reach = 2;
    constexpr int Rows = 2 * Reach + 1;
    const std::size_t w = std::size_t(width);
    // Masked pixels keep this zero, so texture they had taken from patches is lost.
    texture.assign(pixels.size(), 0);
    if (!width || !height)
        return;
    // The weights add up to 256, so the shift brings the result back to 0..255.
    const auto brightness = [this](std::size_t i) {
        const QRgb p = pixels[i];
        return int((77 * ((p >> 16) & 0xffu) + 150 * ((p >> 8) & 0xffu) + 29 * (p & 0xffu)) >> 8);
    };
    // Per kind (across, down, known) and row slot, a row's window sums.
    std::vector<std::uint32_t> sums(3 * Rows * w);
    // Row 7 reuses the slot of row 2. The five rows of a window have different remainders, so they
    // never share one.
    const auto slot = [&sums, w](int kind, int y) { return sums.data() + (std::size_t(kind) * Rows + std::size_t(y % Rows)) * w; };
    std::vector<std::uint32_t> line(w + 1);
    std::vector<std::uint32_t> raw(w);
    // line[x] is the total of raw before x, so a window is one subtraction: in a wide row, x = 4
    // takes line[7] - line[2], which is raw[2] to raw[6].
    const auto boxRow = [&](std::uint32_t *out) {
        line[0] = 0;
        for (std::size_t x = 0; x < w; ++x)
            line[x + 1] = line[x] + raw[x];
        for (int x = 0; x < width; ++x)
            out[x] = line[std::size_t(std::min(x + Reach + 1, width))] - line[std::size_t(std::max(x - Reach, 0))];
    };
    const auto sumRow = [&](int y) {
        for (int kind = 0; kind < 3; ++kind) {
            for (int x = 0; x < width; ++x) {
                const std::size_t i = index(x, y);
                std::uint32_t v = 0;
                // A difference needs both pixels known; otherwise it counts as zero.
                if (!masked[i]) {
                    if (kind == 2)
                        v = 1;
                    else if (kind == 0 && x + 1 < width && !masked[i + 1])
                        v = std::uint32_t(std::abs(brightness(i + 1) - brightness(i)));
                    else if (kind == 1 && y + 1 < height && !masked[i + w])
                        v = std::uint32_t(std::abs(brightness(i + w) - brightness(i)));
                }
                raw[std::size_t(x)] = v;
            }
            boxRow(slot(kind, y));
        }
    };
    // Sums run two rows ahead of the row being written, and the loop goes on past the bottom to
    // finish the last rows.
    for (int ahead = 0; ahead < height + Reach; ++ahead) {
        poll.step(8 * std::int64_t(width));
        if (ahead < height)
            sumRow(ahead);
        const int y = ahead - Reach;
        if (y < 0)
            continue;
        // The slots of rows past the bottom still hold rows from further up, so the window must
        // stop at the last row.
        const int first = std::max(y - Reach, 0), last = std::min(y + Reach, height - 1);
        for (int x = 0; x < width; ++x) {
            const std::size_t i = index(x, y);
            if (masked[i])
                continue;
            std::uint32_t across = 0, down = 0, count = 0;
            for (int r = first; r <= last; ++r) {
                across += slot(0, r)[x];
                down += slot(1, r)[x];
                count += slot(2, r)[x];
            }
            if (!count)
                continue;
            // Rounded to the nearest: a sum of 140 over 25 known pixels gives 152 / 25 = 6.
            const std::uint32_t a = std::min<std::uint32_t>(63, (across + count / 2) / count);
            const std::uint32_t d = std::min<std::uint32_t>(63, (down + count / 2) / count);
            texture[i] = std::uint16_t(a | d << 8);
        }
    }
}
