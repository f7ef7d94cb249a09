#ifndef PIXELSTATUS_H
#define PIXELSTATUS_H

// State of one target pixel during a fill.
struct PixelStatus
{
    bool known = false;     // its colour may serve as a neighbour
    bool hasSource = false; // synthesised at least once; sourceX/sourceY are valid
    int sourceX = 0;        // source point whose colour it holds, valid with hasSource
    int sourceY = 0;
};

#endif
