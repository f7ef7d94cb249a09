#ifndef SCALELEVEL_H
#define SCALELEVEL_H

#include "cancelpoll.h"

#include <QRect>
#include <QRgb>

#include <cstddef>
#include <cstdint>
#include <vector>

// One scale of a coarse-to-fine fill: the working rectangle's pixels at that
// scale, which of them are to be filled, and which may be copied from. Level 0
// is the photo's own resolution; each further level halves both sides.
class ScaleLevel
{
public:
    int width = 0;
    int height = 0;
    // Row-major. Known pixels keep their colour; masked ones hold the fill's
    // current estimate.
    std::vector<QRgb> pixels;
    // ToFill where the pixel is to be filled; Elsewhere where it is masked but
    // belongs to a part of the hole filled on its own, far from this one: neither
    // filled here nor copied from; Excluded where the user forbade copying it. No
    // patch holding one but ToFill is copied, and a coarser pixel takes the
    // strongest flag of its block. Anything non-zero is not known.
    static constexpr std::uint8_t ToFill = 255;
    static constexpr std::uint8_t Elsewhere = 1;
    static constexpr std::uint8_t Excluded = 2;
    std::vector<std::uint8_t> masked;
    QRect source; // the pixels that may be copied from, in this level's coordinates; may be empty
    // How strongly the brightness changes around each pixel, across and down
    // (mean absolute differences, 0..63, in the low and high byte). Known pixels
    // have it from their neighbourhood; masked ones take it from the patches
    // that fill them, so that a hole's estimate keeps the texture's strength
    // even while its colours are still a blend.
    std::vector<std::uint16_t> texture;

    std::size_t index(int x, int y) const { return std::size_t(y) * std::size_t(width) + std::size_t(x); }

    // The next coarser level: each pixel the mean of a 2 x 2 block (fewer at an
    // odd right or bottom edge). A block with any masked pixel is masked (to be
    // filled when any of its pixels is), so the object's colours never reach a
    // known coarse pixel; a coarse pixel is a source pixel only when its whole block is.
    ScaleLevel halved(CancelPoll &poll = CancelPoll::never()) const;

    // How many steps (to any of the eight neighbours) the masked pixel farthest
    // from a known one lies from it: about half the hole's width.
    int holeDepth(CancelPoll &poll = CancelPoll::never()) const;
    // Each pixel's steps to the nearest known pixel (0 for a known one), over
    // area: the bounds of the pixels to fill grown by one, within the level.
    std::vector<int> depths(QRect *area, CancelPoll &poll = CancelPoll::never()) const;

    // The pixels to fill.
    std::int64_t maskedCount() const;

    // Sets texture for the known pixels (from known pixels only) and zero for masked ones.
    void measureTexture(CancelPoll &poll = CancelPoll::never());
};

#endif
