#ifndef RANDOMGENERATOR_H
#define RANDOMGENERATOR_H

#include <cstdint>

// The fill's random source: a 32-bit linear congruential generator giving 15-bit
// draws. Its exact sequence is part of what makes a fill reproducible from its seed,
// so the editor and the command-line tool must share it unchanged.
class RandomGenerator
{
public:
    void seed(std::uint32_t value) { state = value; }
    std::uint32_t currentState() const { return state; }

    // 0..32767
    std::uint32_t next15()
    {
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 0x7fffu;
    }

    // Two successive 15-bit draws as one value below 2^30.
    std::uint32_t draw()
    {
        const std::uint32_t first = next15();
        return first * 32768u + next15();
    }

private:
    std::uint32_t state = 0;
};

#endif
