// velmend-icongen: paints Velmend's toolbar and application icons with QPainter
// and writes them as PNG files under the given resources folder.
//
// Every icon is drawn on a 32-unit grid and scaled to its output size, so the
// application icon stays sharp at each size instead of being shrunk from one bitmap.
// Shapes sit on half units so their 1 px outlines land on whole pixels at 32 px.

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr qreal kGrid = 32.0;

// A fill runs from light at the top to dark at the bottom; the outline is darker
// still so each shape keeps its edge on a light toolbar.
struct Tone
{
    QColor light;
    QColor dark;
    QColor outline;
};

const Tone kBlue{QColor(0x74, 0xb4, 0xf2), QColor(0x23, 0x6c, 0xc8), QColor(0x12, 0x3d, 0x78)};
const Tone kYellow{QColor(0xff, 0xe0, 0x7a), QColor(0xf0, 0xb4, 0x2a), QColor(0x8a, 0x5e, 0x08)};
const Tone kYellowShade{QColor(0xf2, 0xc4, 0x4c), QColor(0xd8, 0x96, 0x1c), QColor(0x8a, 0x5e, 0x08)};
const Tone kGreen{QColor(0x8c, 0xde, 0x6a), QColor(0x3a, 0xa2, 0x2c), QColor(0x1b, 0x5a, 0x14)};
const Tone kRed{QColor(0xf5, 0x7a, 0x6e), QColor(0xcc, 0x2a, 0x22), QColor(0x70, 0x14, 0x10)};
const Tone kOrange{QColor(0xff, 0xb8, 0x5c), QColor(0xec, 0x76, 0x14), QColor(0x7e, 0x3c, 0x06)};
const Tone kSteel{QColor(0xc9, 0xd1, 0xda), QColor(0x7a, 0x86, 0x94), QColor(0x2c, 0x33, 0x3b)};
const Tone kGraphite{QColor(0x96, 0x9f, 0xaa), QColor(0x48, 0x50, 0x5a), QColor(0x1a, 0x1e, 0x23)};
const Tone kGlass{QColor(0xff, 0xff, 0xff), QColor(0xcd, 0xe2, 0xf6), QColor(0x2c, 0x33, 0x3b)};
const Tone kPaper{QColor(0xff, 0xff, 0xff), QColor(0xe2, 0xe8, 0xee), QColor(0x12, 0x3d, 0x78)};

const QColor kSymbol(0x1c, 0x52, 0x9c);

// One device pixel at 32 px, a little thinner in proportion at larger sizes so the
// big application icons do not look heavy. Returned in the painter's current units.
qreal outlineWidth(const QPainter &painter)
{
    const qreal pixels = std::max(1.0, painter.device()->width() / 40.0);
    return pixels / std::sqrt(std::abs(painter.worldTransform().determinant()));
}

void fillShape(QPainter &painter, const QPainterPath &shape, const Tone &tone)
{
    const QRectF bounds = shape.boundingRect();
    QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
    gradient.setColorAt(0.0, tone.light);
    gradient.setColorAt(1.0, tone.dark);
    painter.setBrush(gradient);
    painter.setPen(QPen(tone.outline, outlineWidth(painter), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(shape);
}

QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

QPainterPath thickLine(const QPainterPath &centerLine, qreal width)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(centerLine);
}

// The "return" arrow: head pointing left at the top, tail hooking round on the right.
QPainterPath hookArrow()
{
    QPainterPath centerLine(QPointF(11.0, 11.5));
    centerLine.lineTo(18.5, 11.5);
    centerLine.arcTo(QRectF(11.0, 11.5, 15.0, 15.0), 90.0, -180.0);
    centerLine.lineTo(12.5, 26.5);
    const QPainterPath head = polygon({{2.5, 11.5}, {12.5, 2.5}, {12.5, 20.5}});
    return thickLine(centerLine, 6.0).united(head).simplified();
}

QPainterPath mirrored(const QPainterPath &path)
{
    return QTransform(-1, 0, 0, 1, kGrid, 0).map(path);
}

// Magnifying glass with its lens centred on (13.5, 13.5); the caller draws the
// symbol inside the lens in kSymbol.
void drawMagnifier(QPainter &painter)
{
    const QPointF centre(13.5, 13.5);
    QPainterPath handle;
    handle.addRoundedRect(QRectF(-2.5, 0.0, 5.0, 10.0), 2.0, 2.0);
    QTransform toCorner;
    toCorner.translate(21.0, 21.0);
    toCorner.rotate(-45.0);
    fillShape(painter, toCorner.map(handle), kGraphite);

    QPainterPath rim;
    rim.addEllipse(centre, 10.5, 10.5);
    QPainterPath lens;
    lens.addEllipse(centre, 7.5, 7.5);
    fillShape(painter, rim.subtracted(lens), kSteel);
    fillShape(painter, lens, kGlass);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kSymbol);
}

// White symbol on a round blue badge; the caller draws the symbol in white.
void drawBlueDisc(QPainter &painter)
{
    QPainterPath disc;
    disc.addEllipse(QPointF(16.0, 16.0), 14.5, 14.5);
    fillShape(painter, disc, kBlue);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
}

void drawOpen(QPainter &painter)
{
    fillShape(painter, polygon({{2.5, 8.5}, {10.5, 8.5}, {12.5, 11.5}, {25.5, 11.5}, {25.5, 28.5}, {2.5, 28.5}}),
              kYellowShade);
    fillShape(painter, polygon({{2.5, 28.5}, {6.5, 16.5}, {29.5, 16.5}, {25.5, 28.5}}), kYellow);

    // Arrow leaving the folder towards the top right corner.
    QPainterPath arrow = polygon({{0.0, -2.5}, {9.0, -2.5}, {9.0, -6.5}, {16.0, 0.0}, {9.0, 6.5}, {9.0, 2.5}, {0.0, 2.5}});
    QTransform outOfFolder;
    outOfFolder.translate(16.5, 16.5);
    outOfFolder.rotate(-45.0);
    fillShape(painter, outOfFolder.map(arrow), kGreen);
}

void drawSave(QPainter &painter)
{
    fillShape(painter, polygon({{3.5, 3.5}, {24.5, 3.5}, {28.5, 7.5}, {28.5, 28.5}, {3.5, 28.5}}), kBlue);

    QPainterPath shutter;
    shutter.addRect(QRectF(9.5, 3.5, 13.0, 9.0));
    fillShape(painter, shutter, kSteel);
    painter.fillRect(QRectF(18.0, 5.0, 3.0, 6.0), kBlue.outline);

    QPainterPath label;
    label.addRect(QRectF(7.5, 16.5, 17.0, 12.0));
    fillShape(painter, label, kPaper);
    painter.fillRect(QRectF(10.0, 20.0, 12.0, 1.0), kSteel.dark);
    painter.fillRect(QRectF(10.0, 24.0, 12.0, 1.0), kSteel.dark);
}

void drawUndo(QPainter &painter)
{
    fillShape(painter, hookArrow(), kBlue);
}

void drawRedo(QPainter &painter)
{
    fillShape(painter, mirrored(hookArrow()), kBlue);
}

void drawClear(QPainter &painter)
{
    QPainterPath bar;
    bar.addRoundedRect(QRectF(-14.5, -3.5, 29.0, 7.0), 2.0, 2.0);
    QTransform down, up;
    down.translate(16.0, 16.0).rotate(45.0);
    up.translate(16.0, 16.0).rotate(-45.0);
    fillShape(painter, down.map(bar).united(up.map(bar)).simplified(), kRed);
}

void drawVelmend(QPainter &painter)
{
    fillShape(painter, polygon({{7.5, 3.5}, {28.5, 16.0}, {7.5, 28.5}}), kBlue);
}

// Velmend's triangle, large, with a small one in front: the same fill, from the
// coarse scale to the fine.
void drawVelmendMultiScale(QPainter &painter)
{
    fillShape(painter, polygon({{3.5, 3.5}, {22.5, 14.5}, {3.5, 25.5}}), kBlue);
    fillShape(painter, polygon({{15.5, 15.5}, {28.5, 22.0}, {15.5, 28.5}}), kYellow);
}

// A green patch the fill must not copy from, under a red "not allowed" sign.
void drawExcludeFromSource(QPainter &painter)
{
    QPainterPath patch;
    patch.addRoundedRect(QRectF(3.5, 5.5, 20.0, 16.0), 3.0, 3.0);
    fillShape(painter, patch, kGreen);
    QPainterPath ring;
    ring.addEllipse(QPointF(21.0, 20.0), 9.5, 9.5);
    QPainterPath inside;
    inside.addEllipse(QPointF(21.0, 20.0), 6.0, 6.0);
    QPainterPath bar;
    bar.addRect(QRectF(-7.0, -1.75, 14.0, 3.5));
    QTransform across;
    across.translate(21.0, 20.0).rotate(45.0);
    fillShape(painter, ring.subtracted(inside).united(across.map(bar)).simplified(), kRed);
}

void drawZoomIn(QPainter &painter)
{
    drawMagnifier(painter);
    painter.drawRect(QRectF(8.0, 12.0, 11.0, 3.0));
    painter.drawRect(QRectF(12.0, 8.0, 3.0, 11.0));
}

void drawNormalView(QPainter &painter)
{
    drawMagnifier(painter);
    for (const qreal left : {9.0, 16.0}) {
        painter.drawRect(QRectF(left + 1.0, 9.0, 2.0, 9.0));
        painter.drawRect(QRectF(left, 10.0, 1.0, 2.0));
    }
    painter.drawRect(QRectF(13.0, 11.0, 2.0, 2.0));
    painter.drawRect(QRectF(13.0, 15.0, 2.0, 2.0));
}

void drawZoomOut(QPainter &painter)
{
    drawMagnifier(painter);
    painter.drawRect(QRectF(8.0, 12.0, 11.0, 3.0));
}

// The four corners of a picture inside the lens: the whole picture in view.
void drawFitToWindow(QPainter &painter)
{
    drawMagnifier(painter);
    for (const qreal x : {9.0, 14.0}) {
        for (const qreal y : {9.0, 14.0}) {
            painter.drawRect(QRectF(x, y == 9.0 ? 9.0 : 16.0, 4.0, 2.0));
            painter.drawRect(QRectF(x == 9.0 ? 9.0 : 16.0, y, 2.0, 4.0));
        }
    }
}

void drawInformation(QPainter &painter)
{
    drawBlueDisc(painter);
    painter.drawEllipse(QPointF(16.0, 9.0), 2.5, 2.5);
    painter.drawRoundedRect(QRectF(14.0, 13.0, 4.0, 12.0), 1.0, 1.0);
}

void drawHelp(QPainter &painter)
{
    drawBlueDisc(painter);
    QPainterPath hook(QPointF(11.5, 12.0));
    hook.arcTo(QRectF(11.5, 7.5, 9.0, 9.0), 180.0, -240.0);
    hook.quadTo(QPointF(16.0, 17.5), QPointF(16.0, 20.0));
    painter.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(hook);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(16.0, 24.5), 2.25, 2.25);
}

// A block eraser, orange at the rubbing end and blue at the other, seen from above
// and in front and tilted up to the right. It is scaled to fill the icon whatever
// its proportions, leaving room for the outline.
void drawEraser(QPainter &painter)
{
    constexpr qreal length = 24.0, depth = 8.5, height = 5.0, skew = 5.0, split = 10.5;
    QTransform tilt;
    tilt.rotate(-30.0);

    struct Face
    {
        QPainterPath shape;
        Tone tone;
    };
    const auto top = [&](qreal from, qreal to) {
        return polygon({{from + skew, 0.0}, {to + skew, 0.0}, {to, depth}, {from, depth}});
    };
    const auto front = [&](qreal from, qreal to) {
        return polygon({{from, depth}, {to, depth}, {to, depth + height}, {from, depth + height}});
    };
    // The top catches the light and stops short of the dark front, so the edge between them reads.
    const auto lit = [](const Tone &tone) {
        return Tone{tone.light, tone.dark.lighter(118), tone.outline};
    };
    const auto shaded = [](const Tone &tone, int lightFactor, int darkFactor) {
        return Tone{tone.dark.darker(lightFactor), tone.dark.darker(darkFactor), tone.outline};
    };
    const Face faces[] = {
        {top(0.0, split), lit(kOrange)},
        {front(0.0, split), shaded(kOrange, 108, 135)},
        {top(split, length), lit(kBlue)},
        {front(split, length), shaded(kBlue, 108, 135)},
        {polygon({{length, depth}, {length + skew, 0.0}, {length + skew, height}, {length, depth + height}}),
         shaded(kBlue, 115, 150)},
    };

    QRectF bounds;
    for (const Face &face : faces)
        bounds = bounds.united(tilt.map(face.shape).boundingRect());
    // A little slack beyond the 1 px margin: antialiased corners spill slightly.
    const qreal room = kGrid - 2.5 - outlineWidth(painter);
    const qreal scale = room / std::max(bounds.width(), bounds.height());

    painter.save();
    painter.translate(kGrid / 2.0, kGrid / 2.0);
    painter.scale(scale, scale);
    painter.translate(-bounds.center());
    painter.setTransform(tilt, true);
    for (const Face &face : faces)
        fillShape(painter, face.shape, face.tone);
    painter.restore();
}

using DrawFunction = void (*)(QPainter &);

QImage paintIcon(int size, DrawFunction draw)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / kGrid, size / kGrid);
    draw(painter);
    return image;
}

struct Icon
{
    const char *path;
    int size;
    DrawFunction draw;
};

const Icon kIcons[] = {
    {"img/open.png", 32, drawOpen},
    {"img/save.png", 32, drawSave},
    {"img/undo.png", 32, drawUndo},
    {"img/redo.png", 32, drawRedo},
    {"img/clear.png", 32, drawClear},
    {"img/velmend.png", 32, drawVelmend},
    {"img/velmend-multiscale.png", 32, drawVelmendMultiScale},
    {"img/exclude.png", 32, drawExcludeFromSource},
    {"img/zoom-in.png", 32, drawZoomIn},
    {"img/normal-view.png", 32, drawNormalView},
    {"img/zoom-out.png", 32, drawZoomOut},
    {"img/fit-to-window.png", 32, drawFitToWindow},
    {"img/information.png", 32, drawInformation},
    {"img/help.png", 32, drawHelp},
    {"img/velmend-icon.png", 128, drawEraser},
    {"desktop/velmend-256.png", 256, drawEraser},
    {"desktop/velmend-48.png", 48, drawEraser},
    {"desktop/velmend-32.png", 32, drawEraser},
};

bool writeIcon(const QDir &root, const Icon &icon)
{
    const QString fileName = root.filePath(QString::fromLatin1(icon.path));
    if (!QDir().mkpath(QFileInfo(fileName).path())) {
        std::fprintf(stderr, "velmend-icongen: cannot create folder for %s\n", qPrintable(fileName));
        return false;
    }
    QImageWriter writer(fileName, "png");
    if (!writer.write(paintIcon(icon.size, icon.draw))) {
        std::fprintf(stderr, "velmend-icongen: %s: %s\n", qPrintable(fileName), qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: velmend-icongen RESOURCES_FOLDER\n");
        return 1;
    }
    const QDir root(arguments.at(1));
    bool allWritten = true;
    for (const Icon &icon : kIcons)
        allWritten = writeIcon(root, icon) && allWritten;
    return allWritten ? 0 : 2;
}
