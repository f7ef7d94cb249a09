#include "scribblearea.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QWheelEvent>

ScribbleArea::ScribbleArea(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StaticContents);
    setMouseTracking(true);
}

ScribbleArea::~ScribbleArea() = default;

QPoint ScribbleArea::viewOffsets() const
{
    if (!m_image)
        return QPoint();
    return ViewGeometry::viewOffsets(size(), m_image->size(), m_zoomFactor);
}

void ScribbleArea::setImage(const QImage *image)
{
    m_image = image;
    if (!m_image)
        return;
    if (!m_mask || m_mask->size() != m_image->size())
        m_mask = std::make_unique<QImage>(m_image->size(), QImage::Format_ARGB32);
    clearMask();
}

void ScribbleArea::clearMask()
{
    if (m_mask) {
        m_mask->fill(0);
        m_maskPainted = false;
    }
    emit maskChanged(false);
    update();
}

void ScribbleArea::setPenWidth(int val)
{
    m_penWidth = val;
}

void ScribbleArea::setZoomFactor(float factor)
{
    if (!m_image) {
        setMinimumSize(0, 0);
        resize(0, 0);
        update();
        return;
    }
    m_zoomFactor = factor;
    emit zoomFactorChanged(factor);
    // The new minimum goes first: resize() clamps to the old one, which after a
    // zoom-out would keep the canvas at the previous, larger zoom's size.
    setMinimumSize(ViewGeometry::zoomedSize(m_image->size(), factor));
    fitToViewport();
    repaint();
}

void ScribbleArea::fitToViewport()
{
    if (QWidget *viewport = parentWidget()) {
        // Scroll bars come and go only after a zoom has resized the canvas, and take
        // their room from the viewport or give it back; the canvas follows each
        // change (eventFilter), or it would leave a strip of the viewport uncovered.
        viewport->installEventFilter(this);
        resize(viewport->size());
    }
    mapSourceRectToWidget();
}

bool ScribbleArea::eventFilter(QObject *watched, QEvent *event)
{
    if (m_image && watched == parentWidget() && event->type() == QEvent::Resize) {
        fitToViewport();
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void ScribbleArea::paintStrokeTo(const QPoint &point)
{
    if (!m_image)
        return;
    const QPoint offsets = viewOffsets();
    {
        QPainter painter(m_mask.get());
        painter.setPen(QPen(QBrush(m_penColor, Qt::SolidPattern), m_penWidth, Qt::SolidLine, Qt::RoundCap,
                            Qt::RoundJoin));
        const QPoint from = ViewGeometry::widgetToImage(m_lastMousePos, offsets, m_zoomFactor);
        const QPoint to = ViewGeometry::widgetToImage(point, offsets, m_zoomFactor);
        // A click must leave a dot, but a zero-length line draws nothing.
        if (from == to)
            painter.drawPoint(from);
        else
            painter.drawLine(from, to);
    }
    if (!m_maskPainted)
        emit maskChanged(true);
    m_maskPainted = true;

    // Only the segment's box, grown by half the pen and a margin, needs repainting.
    const int reach = ViewGeometry::strokeReach(m_penWidth, m_zoomFactor);
    update(ViewGeometry::normalizedFrame(QRect(m_lastMousePos, point)).adjusted(-reach, -reach, reach, reach));
    m_lastMousePos = point;
}

void ScribbleArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_image)
        return;
    const QPoint pos = event->position().toPoint();
    if (m_maskPainted) {
        const int handle = ViewGeometry::handleAt(m_handles, pos);
        if (handle >= 0) {
            setCursor(ViewGeometry::handleCursor(handle));
            m_activeHandle = handle;
            return;
        }
        if (hitFrameEdge(pos)) {
            setCursor(Qt::SizeAllCursor);
            m_movingRect = true;
            m_lastMousePos = pos;
            return;
        }
    }
    update(m_widgetSourceRect); // the frame hides while a stroke is drawn
    m_lastMousePos = pos;
    m_strokeActive = true;
}

void ScribbleArea::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (event->buttons() & Qt::LeftButton) {
        if (m_strokeActive) {
            paintStrokeTo(pos);
        } else if (m_movingRect) {
            update(m_widgetSourceRect);
            m_widgetSourceRect.translate(pos - m_lastMousePos);
            m_lastMousePos = pos;
            update(m_widgetSourceRect);
        } else if (m_activeHandle >= 0 && m_maskPainted) {
            updateFrameArea();
            m_widgetSourceRect = ViewGeometry::dragHandle(m_widgetSourceRect, m_activeHandle, pos);
            updateHandles(m_widgetSourceRect.left(), m_widgetSourceRect.top(), m_widgetSourceRect.right(),
                          m_widgetSourceRect.bottom());
            updateFrameArea();
        }
        return;
    }
    unsetCursor();
    if (m_maskPainted)
        updateHoverCursor(pos);
}

void ScribbleArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_strokeActive) {
        paintStrokeTo(event->position().toPoint());
        m_strokeActive = false;
        deriveSourceRect();
        update(m_widgetSourceRect);
    } else if (m_movingRect) {
        m_movingRect = false;
        updateHandles(m_widgetSourceRect.left(), m_widgetSourceRect.top(), m_widgetSourceRect.right(),
                      m_widgetSourceRect.bottom());
        mapSourceRectFromWidget();
        update(m_widgetSourceRect);
        unsetCursor();
    } else if (m_activeHandle >= 0 && m_maskPainted) {
        m_activeHandle = -1;
        updateFrameArea();
        m_widgetSourceRect = ViewGeometry::normalizedFrame(m_widgetSourceRect);
        updateHandles(m_widgetSourceRect.left(), m_widgetSourceRect.top(), m_widgetSourceRect.right(),
                      m_widgetSourceRect.bottom());
        mapSourceRectFromWidget();
        update(m_widgetSourceRect);
        unsetCursor();
    }
}

void ScribbleArea::wheelEvent(QWheelEvent *event)
{
    if (!m_image)
        return;
    // A tilted wheel, or Alt with the wheel, turns in x; it zooms all the same.
    const QPoint turn = event->angleDelta();
    setZoomFactor(ViewGeometry::wheelZoom(m_zoomFactor, turn.y() != 0 ? turn.y() : turn.x()));
    event->accept(); // the wheel zooms; it never scrolls the view
}

void ScribbleArea::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    if (!m_image)
        return;
    const QPoint offsets = viewOffsets();
    QPainter painter(this);
    painter.save();
    painter.setTransform(ViewGeometry::imageToWidget(offsets, m_zoomFactor));
    painter.drawImage(QPointF(0, 0), *m_image);
    painter.drawImage(QPointF(0, 0), *m_mask);
    painter.restore();

    if (m_maskPainted && !m_strokeActive)
        drawSourceFrame(painter);

    const QSize shown = ViewGeometry::zoomedSize(m_image->size(), m_zoomFactor);
    if (width() > shown.width() || height() > shown.height()) {
        painter.setPen(QColor(Qt::black));
        painter.drawRect(ViewGeometry::imageBorder(m_image->size(), offsets, m_zoomFactor));
    }
}
