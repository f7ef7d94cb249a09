#ifndef DIFFERENCETABLE_H
#define DIFFERENCETABLE_H

#include <array>
#include <cstdint>

// Cost of a difference d (-256..255) between two 8-bit channel values: a Cauchy
// curve, quadratic for small d, flattening for large ones, scaled so that the full
// range (d = -256) costs exactly 65536. The -256 entry doubles as the cost of a
// neighbour position that cannot be used.
class DifferenceTable
{
public:
    static constexpr int Size = 512;
    static constexpr std::int32_t Unusable = 65536;

    void build();
    std::int32_t operator()(int d) const { return entries[d + 256]; }
    // Pointer to the entry for d = 0; valid for indices -256..255.
    const std::int32_t *centre() const { return entries.data() + 256; }

private:
    std::array<std::int32_t, Size> entries{};
};

#endif
