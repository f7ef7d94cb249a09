#ifndef ENGINE_POINT_H
#define ENGINE_POINT_H

// A pixel position relative to the target or the source region.
struct Point
{
    int x = 0;
    int y = 0;
    friend bool operator==(const Point &, const Point &) = default;
};

#endif
