#ifndef BLOCKAVERAGE_H
#define BLOCKAVERAGE_H

#include <QRgb>

// The mean of a 2 x 2 block of pixels, each channel rounded to nearest (halves
// up). The engine's coarser scales and the canvas's display copies halve with
// it, so a halved photo reads the same to both.
constexpr QRgb blockAverage(QRgb a, QRgb b, QRgb c, QRgb d)
{
    QRgb mean = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const unsigned sum = ((a >> shift) & 0xffu) + ((b >> shift) & 0xffu) + ((c >> shift) & 0xffu)
            + ((d >> shift) & 0xffu);
        mean |= QRgb((sum + 2) / 4) << shift;
    }
    return mean;
}

#endif
