#ifndef EDGETRANSPORT_H
#define EDGETRANSPORT_H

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
namespace EdgeTransport {

void fill(ScaleLevel &level);

} // namespace EdgeTransport

#endif
