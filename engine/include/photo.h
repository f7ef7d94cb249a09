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
};

#endif
