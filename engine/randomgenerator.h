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
        state = state * Multiplier + Increment;
        return (state >> 16) & 0x7fffu;
    }

    // Moves ahead as count calls of next15() would, in a few steps.
    void skip(std::uint32_t count)
    {
        std::uint32_t multiplier = Multiplier;
        std::uint32_t increment = Increment;
        for (; count; count >>= 1) {
            if (count & 1)
                state = state * multiplier + increment;
            // The step applied twice: s -> m (m s + c) + c.
            increment = increment * multiplier + increment;
            multiplier *= multiplier;
        }
    }

    // Two successive 15-bit draws as one value below 2^30.
    std::uint32_t draw()
    {
        const std::uint32_t first = next15();
        return first * 32768u + next15();
    }

private:
    static constexpr std::uint32_t Multiplier = 1103515245u;
    static constexpr std::uint32_t Increment = 12345u;

    std::uint32_t state = 0;
};

#endif
