#ifndef PHOTOMETADATAEXIV2_H
#define PHOTOMETADATAEXIV2_H

// PhotoMetadata's Exiv2 containers, for the files that implement it.

#include "photometadata.h"

// Exiv2 0.27's headers still use std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

struct PhotoMetadata::Data
{
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    Exiv2::IptcData iptc;
};

// Sets Exiv2 up once per process (muted log, a locked XMP toolkit); call before
// any use of Exiv2.
void initialiseExiv2();

#endif
