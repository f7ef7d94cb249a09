#ifndef PHOTO_H
#define PHOTO_H

#include "photometadata.h"

#include <QByteArray>
#include <QImage>

// A photo as its file gave it: the pixels upright, in the file's own depth, alpha
// and colour profile, and what else the file carries. The editor keeps one per
// document (the history holds the images) and saves every state with it.
struct Photo
{
    QImage image;
    PhotoMetadata metadata;
    QByteArray jpegBytes; // the whole file when it is a JPEG, for saves that keep its blocks
    // Whether the reader turned the stored pixels upright as the file's
    // orientation said; a save then writes orientation 1. Where it did not (Qt
    // ignores the EXIF orientation of PNG and WebP), the tag is kept, so that
    // other viewers show the saved photo as they showed the original.
    bool turnedUpright = false;
};

#endif
