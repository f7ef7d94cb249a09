#ifndef KNOWNMAP_H
#define KNOWNMAP_H

#include "sharedaccess.h"

#include <cstdint>
#include <vector>

// Which target pixels are known, one bit each, row by row. Early in a large
// hole a walk must look hundreds of pixels away for its neighbours; here it
// reads 64 pixels a word instead of a cell each. The calling thread sets bits as
// it writes visits while a second thread may read them, hence the shared accesses.
class KnownMap
{
public:
    static constexpr int WordBits = 64;

    // A width x height target, nothing known.
    void reset(int width, int height)
    {
        wordsPerRow = (width + WordBits - 1) / WordBits;
        words.assign(std::size_t(wordsPerRow) * std::size_t(height), 0);
    }

    // Only the calling thread sets bits.
    void set(int x, int y)
    {
        std::uint64_t &word = words[wordIndex(x, y)];
        const std::uint64_t bit = std::uint64_t(1) << (x % WordBits);
        if (const std::uint64_t old = SharedAccess::read(word); !(old & bit))
            SharedAccess::write(word, old | bit);
    }

    bool isKnown(int x, int y) const
    {
        return SharedAccess::read(words[wordIndex(x, y)]) >> (x % WordBits) & 1;
    }

    // Calls f(x) for each known pixel of row y from x0 to x1, left to right.
    template<class F>
    void forEachKnown(int y, int x0, int x1, F &&f) const
    {
        const std::uint64_t *row = words.data() + std::size_t(y) * wordsPerRow;
        for (int w = x0 / WordBits; w <= x1 / WordBits; ++w) {
            std::uint64_t bits = SharedAccess::read(row[w]);
            const int base = w * WordBits;
            if (base < x0)
                bits &= ~std::uint64_t(0) << (x0 - base);
            if (x1 - base < WordBits - 1)
                bits &= ~(~std::uint64_t(0) << (x1 - base + 1));
            for (; bits; bits &= bits - 1)
                f(base + __builtin_ctzll(bits));
        }
    }

private:
    std::size_t wordIndex(int x, int y) const { return std::size_t(y) * wordsPerRow + std::size_t(x / WordBits); }

    int wordsPerRow = 0;
    std::vector<std::uint64_t> words;
};

#endif
