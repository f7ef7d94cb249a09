#include "scribblearea.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QWheelEvent>

namespace {

constexpr float MinimumZoom = 0.25f;
constexpr float MaximumZoom = 4.0f;
// One standard wheel notch (120) changes the zoom by 0.12, the zoom commands' step.
constexpr double ZoomPerWheelUnit = 0.001;

} // namespace

ScribbleArea::ScribbleArea(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StaticContents);
    setMouseTracking(true);
}

ScribbleArea::~ScribbleArea() = default;

QPoint ScribbleArea::viewOffsets() const
{
    if (!image)
        return QPoint();
    return ViewGeometry::viewOffsets(size(), image->size(), m_zoomFactor);
}

void ScribbleArea::setImage(const QImage *newImage)
{
    image = newImage;
    if (!image)
        return;
    if (!m_mask || m_mask->size() != image->size())
        m_mask = std::make_unique<QImage>(image->size(), QImage::Format_ARGB32);
    clearMask();
}

void ScribbleArea::clearMask()
{
    if (m_mask) {
        m_mask->fill(0);
        maskPainted = false;
    }
    emit maskChanged(false);
    update();
}

void ScribbleArea::setPenWidth(int val)
{
    penWidth = val;
}

void ScribbleArea::setZoomFactor(float factor)
{
    if (!image) {
        setMinimumSize(0, 0);
        resize(0, 0);
        update();
        return;
    }
    m_zoomFactor = factor;
    emit zoomFactorChanged(factor);
    // The new minimum goes first: resize() clamps to the old one, which after a
    // zoom-out would keep the canvas at the previous, larger zoom's size.
    setMinimumSize(int(image->width() * double(factor)), int(image->height() * double(factor)));
    if (parentWidget())
        resize(parentWidget()->size());
    mapSourceRectToWidget();
    repaint();
}

void ScribbleArea::paintStrokeTo(const QPoint &point)
{
    if (!image)
        return;
    const QPoint offsets = viewOffsets();
    {
        QPainter painter(m_mask.get());
        painter.setPen(QPen(QBrush(penColor, Qt::SolidPattern), penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPoint from = ViewGeometry::widgetToImage(lastMousePos, offsets, m_zoomFactor);
        const QPoint to = ViewGeometry::widgetToImage(point, offsets, m_zoomFactor);
        // A click must leave a dot, but a zero-length line draws nothing.
        if (from == to)
            painter.drawPoint(from);
        else
            painter.drawLine(from, to);
    }
    if (!maskPainted)
        emit maskChanged(true);
    maskPainted = true;

    // Only the segment's box, grown by half the pen and a margin, needs repainting.
    const int reach = int((penWidth / 2 + 2) * double(m_zoomFactor));
    update(ViewGeometry::normalizedFrame(QRect(lastMousePos, point)).adjusted(-reach, -reach, reach, reach));
    lastMousePos = point;
}

void ScribbleArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !image)
        return;
    const QPoint pos = event->position().toPoint();
    if (maskPainted) {
        const int handle = ViewGeometry::handleAt(handles, pos);
        if (handle >= 0) {
            setCursor(ViewGeometry::handleCursor(handle));
            activeHandle = handle;
            return;
        }
        if (hitFrameEdge(pos)) {
            setCursor(Qt::SizeAllCursor);
            movingRect = true;
            lastMousePos = pos;
            return;
        }
    }
    update(widgetSourceRect); // the frame hides while a stroke is drawn
    lastMousePos = pos;
    strokeActive = true;
}

void ScribbleArea::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (event->buttons() & Qt::LeftButton) {
        if (strokeActive) {
            paintStrokeTo(pos);
        } else if (movingRect) {
            update(widgetSourceRect);
            widgetSourceRect.translate(pos - lastMousePos);
            lastMousePos = pos;
            update(widgetSourceRect);
        } else if (activeHandle >= 0 && maskPainted) {
            updateFrameArea();
            widgetSourceRect = ViewGeometry::dragHandle(widgetSourceRect, activeHandle, pos);
            updateHandles(widgetSourceRect.left(), widgetSourceRect.top(), widgetSourceRect.right(),
                          widgetSourceRect.bottom());
            updateFrameArea();
        }
        return;
    }
    unsetCursor();
    if (maskPainted)
        updateHoverCursor(pos);
}

void ScribbleArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (strokeActive) {
        paintStrokeTo(event->position().toPoint());
        strokeActive = false;
        deriveSourceRect();
        update(widgetSourceRect);
    } else if (movingRect) {
        movingRect = false;
        updateHandles(widgetSourceRect.left(), widgetSourceRect.top(), widgetSourceRect.right(),
                      widgetSourceRect.bottom());
        mapSourceRectFromWidget();
        update(widgetSourceRect);
        unsetCursor();
    } else if (activeHandle >= 0 && maskPainted) {
        activeHandle = -1;
        updateFrameArea();
        widgetSourceRect = ViewGeometry::normalizedFrame(widgetSourceRect);
        updateHandles(widgetSourceRect.left(), widgetSourceRect.top(), widgetSourceRect.right(),
                      widgetSourceRect.bottom());
        mapSourceRectFromWidget();
        update(widgetSourceRect);
        unsetCursor();
    }
}

void ScribbleArea::wheelEvent(QWheelEvent *event)
{
    if (!image)
        return;
    // A tilted wheel, or Alt with the wheel, turns in x; it zooms all the same.
    const QPoint turn = event->angleDelta();
    float factor = m_zoomFactor + (turn.y() != 0 ? turn.y() : turn.x()) * ZoomPerWheelUnit;
    if (factor < MinimumZoom)
        factor = MinimumZoom;
    else if (factor > MaximumZoom)
        factor = MaximumZoom;
    setZoomFactor(factor);
    event->accept(); // the wheel zooms; it never scrolls the view
}

void ScribbleArea::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    if (!image)
        return;
    const QPoint offsets = viewOffsets();
    const double z = m_zoomFactor;
    QPainter painter(this);
    painter.save();
    painter.translate(QPointF(offsets));
    painter.scale(z, z);
    painter.drawImage(QPointF(0, 0), *image);
    painter.drawImage(QPointF(0, 0), *m_mask);
    painter.restore();

    if (maskPainted && !strokeActive)
        drawSourceFrame(painter);

    const double shownWidth = image->width() * z;
    const double shownHeight = image->height() * z;
    if (width() > shownWidth || height() > shownHeight) {
        painter.setPen(QColor(Qt::black));
        painter.drawRect(QRect(offsets.x() - 1, offsets.y() - 1, int(shownWidth + 1), int(shownHeight + 1)));
    }
}
