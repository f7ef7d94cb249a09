#include "differencetable.h"

#include <cmath>

void DifferenceTable::build()
{
    // Each step is one IEEE double operation in this order; the results then sit at
    // least 0.00045 away from an integer, so the truncation is stable, and d = -256
    // gives exactly 65536.
    const double logFull = std::log(74.05135510263715);
    for (int d = -256; d <= 255; ++d) {
        double x = d * 0.00390625;
        x = x / 0.117;
        x = x * x;
        x = x + 1.0;
        const double v = std::log(x) / logFull * 65536.0;
        entries[d + 256] = std::int32_t(v);
    }
}
