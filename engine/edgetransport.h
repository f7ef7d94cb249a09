#ifndef EDGETRANSPORT_H
#define EDGETRANSPORT_H

#include "cancelpoll.h"

class ScaleLevel;

// The first estimate of a hole at the coarsest scale of a coarse-to-fine fill:
// no copied texture yet, but colours that carry the edges around the hole on
// into it, so that the patch search finds the patches that fit that layout
// instead of growing whatever texture happened to start.
//
// The masked pixels are set ring by ring from the hole's edge inwards, each as
// a weighted mean of the pixels already set a few steps around it. Where the
// colours around a pixel run along one direction (a stem, the border between
// two areas), the pixels along that line weigh most, and values sampled
// along the line itself between pixels, so the line goes on into the hole;
// where they do not, all near pixels weigh alike. A few sweeps along the same
// lines then smooth the creases between the rings. This follows coherence
// transport as Bornemann and März describe it (2007). Texture strength is
// carried like the colours.
//
// In the lines-first order, clear lines that run into the hole (a stem, the
// border of a leaf) are continued before the rest: from the front pixel where
// a line enters most clearly, the source patch that best fits what is set
// around it is copied in, as Criminisi, Pérez and Toyama order their fill
// (2004), until no line enters; then the rings take the rest. A transported
// line is a blur of itself, which the patch search at the coarsest level reads
// as bokeh and lets the textures on either side close over; a copied one it
// reads as a line.
namespace EdgeTransport {

enum class Order {
    Rings,      // for a hole too shallow to halve: a thin stroke
    LinesFirst, // for the coarsest level of a deeper hole
};

void fill(ScaleLevel &level, Order order, CancelPoll &poll = CancelPoll::never());

} // namespace EdgeTransport

#endif
