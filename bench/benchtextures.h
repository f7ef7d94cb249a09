#ifndef BENCHTEXTURES_H
#define BENCHTEXTURES_H

#include <QImage>
#include <QSize>

// Pictures of the surfaces on which a fill behaves most differently. The shared
// photographs hold fine texture but no sky, bokeh or plain wall, so those are
// synthesised: smooth colour fields with the fine noise a camera sensor adds,
// which is what makes them slow to match exactly. Every picture is the same for
// every run.
namespace BenchTextures {

// A clear sky: a vertical blue gradient with a faint horizontal drift.
QImage smoothSky(const QSize &size);
// An out-of-focus background: soft-edged bright discs over a dark green-brown
// field.
QImage bokeh(const QSize &size);
// A painted plaster wall: one colour under a lighting gradient with faint
// mottling at two scales.
QImage flatWall(const QSize &size);
// Moss and ferns on a forest floor, cut from a shared photograph; null when it
// cannot be read.
QImage fineTexture(const QSize &size);

} // namespace BenchTextures

#endif
