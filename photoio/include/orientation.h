#ifndef ORIENTATION_H
#define ORIENTATION_H

#include <QImage>
#include <QImageIOHandler>
#include <QPoint>
#include <QRect>
#include <QSize>

// How a file's stored pixels stand against the picture upright, and the mapping
// between the two, exactly as Qt's readers turn them: mirror and flip first, then
// a quarter turn clockwise. Every reader and writer of photos uses this one type,
// so that a pixel the editor changed is found again in the stored file.
class Orientation
{
public:
    Orientation() = default;
    Orientation(QImageIOHandler::Transformations transformation, const QSize &stored);

    // The transformation an EXIF or TIFF orientation tag (1 to 8) asks for; none
    // for any other value.
    static QImageIOHandler::Transformations fromTag(int tag);

    QImageIOHandler::Transformations transformation() const { return turn; }
    bool isNone() const { return turn == QImageIOHandler::TransformationNone; }
    bool swapsSides() const { return turn & QImageIOHandler::TransformationRotate90; }
    QSize storedSize() const { return stored; }
    QSize uprightSize() const { return swapsSides() ? stored.transposed() : stored; }

    QPoint toUpright(const QPoint &stored) const;
    QPoint toStored(const QPoint &upright) const;
    QRect toUpright(const QRect &stored) const;

    // The stored pixels turned upright, keeping the colour profile, resolution and
    // texts, which Qt's turned copies lose. Null when memory runs out.
    QImage turnedUpright(const QImage &storedPixels) const;

private:
    QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone;
    QSize stored;
};

#endif
