#ifndef CHANGEMAP_H
#define CHANGEMAP_H

#include <QImage>

// Which pixels of an edited picture differ from the picture as it was opened,
// for saves that keep what did not change. Callers that know the changes (a
// fill's targets) pass their own map and skip this comparison.
namespace ChangeMap {

// A Format_Grayscale8 map of image's size, 255 where image differs from opened
// and 0 elsewhere. Null when the sizes differ or memory runs out.
QImage between(const QImage &opened, const QImage &image);

} // namespace ChangeMap

#endif
