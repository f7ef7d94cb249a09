#ifndef MASKFILE_H
#define MASKFILE_H

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

// A mask given as an image file: a pixel is masked where its alpha and its
// brightest channel are both at least 128, so white on black and red on
// transparent both work.
struct MaskFile
{
    QImage mask;  // Format_Alpha8: 255 where masked, 0 elsewhere
    QRect bounds; // the painted pixels' bounds, as the editor derives them

    // Reads path. False, with the reason, when the file cannot be read or memory
    // runs out.
    bool load(const QString &path, QString *reason);
    // Whether the mask suits a photo of photoSize; the reason says both sizes.
    bool fits(const QSize &photoSize, QString *reason) const;

    // Writes mask (Format_Alpha8, 255 where masked) as an 8-bit grey image, white
    // where masked: what load() reads back, in the format path's suffix names.
    // Saved as photos are, so a failed write leaves an existing file as it was.
    // False, with the reason, when it fails.
    static bool save(const QImage &mask, const QString &path, QString *reason);
};

#endif
