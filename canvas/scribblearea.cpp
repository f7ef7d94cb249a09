// The canvas's state, its sizing in the scroll area, the mask strokes and drawing.

#include "scribblearea.h"

#include "displaycopies.h"

#include <cstring>

#include <QAbstractScrollArea>
#include <QPainter>
#include <QPaintEvent>

ScribbleArea::ScribbleArea(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StaticContents);
    setMouseTracking(true);
    // Takes the focus first in its window (as the scroll area did), so that the
    // pen size, pan and before/after keys arrive without a click first.
    setFocusPolicy(Qt::StrongFocus);
    connect(&m_display, &DisplayPyramid::ready, this, [this] {
        // The zoom may have changed while the copies were made.
        if (m_image)
            m_display.showAt(*m_image, m_zoomFactor);
        update();
    });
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
    // cacheKey() keeps its upper half while the pixels are changed in place, and
    // its lower half counts the changes.
    const qint64 key = image ? image->cacheKey() : 0;
    const bool samePhoto = image && image == m_image && (key >> 32) == (m_imageKey >> 32);
    const bool unchanged = samePhoto && key == m_imageKey;
    m_image = image;
    m_imageKey = key;
    // The previous state of another image means nothing any more.
    m_previousImage = QImage();
    if (unchanged) {
        // After a fill that changed nothing: only a job stopped for it starts again.
        m_display.resume(*m_image, m_zoomFactor);
    } else if (samePhoto) {
        // A fill writes only under its mask; undo and redo only where fills wrote.
        if (m_maskBounds.isValid())
            m_changedArea |= m_maskBounds;
        m_display.refresh(*m_image, m_zoomFactor, m_changedArea);
    } else {
        m_changedArea = QRect();
        m_display.rebuild(m_image ? *m_image : QImage(), m_zoomFactor);
    }
    if (!m_image)
        return;
    if (!m_mask || m_mask->size() != m_image->size()) {
        m_mask = std::make_unique<QImage>(m_image->size(), QImage::Format_ARGB32);
        m_mask->fill(0);
        m_paintedArea = QRect();
    }
    clearMask();
}

void ScribbleArea::imageAboutToChange()
{
    m_display.cancel();
}

void ScribbleArea::setPreviousImageSource(std::function<QImage()> source)
{
    m_previousImageSource = std::move(source);
}

void ScribbleArea::clearMask()
{
    if (m_mask) {
        clearArea(*m_mask, m_paintedArea);
        m_paintedArea = QRect();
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
    m_display.showAt(*m_image, factor);
    emit zoomFactorChanged(factor);
    // The new minimum goes first: resize() clamps to the old one, which after a
    // zoom-out would keep the canvas at the previous, larger zoom's size.
    setMinimumSize(ViewGeometry::zoomedSize(m_image->size(), factor));
    fitToViewport();
    updatePenOutline();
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
        updatePenOutline();
        update();
    }
    return QWidget::eventFilter(watched, event);
}

QAbstractScrollArea *ScribbleArea::scrollArea() const
{
    QWidget *viewport = parentWidget();
    auto *area = viewport ? qobject_cast<QAbstractScrollArea *>(viewport->parentWidget()) : nullptr;
    return area && area->viewport() == viewport ? area : nullptr;
}

void ScribbleArea::paintStrokeTo(const QPoint &point)
{
    if (!m_image)
        return;
    const QPoint offsets = viewOffsets();
    QImage *layer = m_strokeExcludes ? exclusionLayer() : m_mask.get();
    QRect &area = m_strokeExcludes ? m_excludedArea : m_paintedArea;
    {
        QPainter painter(layer);
        painter.setPen(QPen(QBrush(m_strokeExcludes ? QColor::fromRgba(ExclusionColour) : m_penColor, Qt::SolidPattern), m_penWidth,
                            Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Clearing leaves 0, the value of an unpainted mask pixel.
        if (m_strokeErases)
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
        const QPoint from = ViewGeometry::widgetToImage(m_lastMousePos, offsets, m_zoomFactor);
        const QPoint to = ViewGeometry::widgetToImage(point, offsets, m_zoomFactor);
        if (!m_strokeErases) {
            const int margin = ViewGeometry::strokeMargin(m_penWidth);
            area |= ViewGeometry::normalizedFrame(QRect(from, to))
                        .adjusted(-margin, -margin, margin, margin)
                        .intersected(layer->rect());
        }
        // A click must leave a dot, but a zero-length line draws nothing.
        if (from == to)
            painter.drawPoint(from);
        else
            painter.drawLine(from, to);
    }
    if (!m_strokeErases && !m_strokeExcludes) {
        if (!m_maskPainted)
            emit maskChanged(true);
        m_maskPainted = true;
    }
    if (!m_strokeErases && m_strokeExcludes && !m_exclusionPainted) {
        m_exclusionPainted = true;
        emit exclusionChanged(true);
    }

    // Only the segment's box, grown by half the pen and a margin, needs repainting.
    const int reach = ViewGeometry::strokeReach(m_penWidth, m_zoomFactor);
    update(ViewGeometry::normalizedFrame(QRect(m_lastMousePos, point)).adjusted(-reach, -reach, reach, reach));
    m_lastMousePos = point;
}

void ScribbleArea::endStroke(const QPoint &point)
{
    paintStrokeTo(point);
    m_strokeActive = false;
    if (m_strokeExcludes) {
        // The selection and its source rectangle stay as they were.
        m_strokeExcludes = false;
        m_strokeErases = false;
        exclusionReplaced();
        return;
    }
    deriveSourceRect();
    // An eraser that took the last painted pixel leaves the mask as clearing does.
    if (m_strokeErases && m_maskPainted && !m_maskBounds.isValid()) {
        m_maskPainted = false;
        emit maskChanged(false);
    }
    m_strokeErases = false;
    update(m_widgetSourceRect);
}

void ScribbleArea::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    if (!m_image)
        return;
    const QPoint offsets = viewOffsets();
    const bool showingPrevious = !m_previousImage.isNull();
    QPainter painter(this);
    painter.save();
    painter.setTransform(ViewGeometry::imageToWidget(offsets, m_zoomFactor));
    if (showingPrevious) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, m_zoomFactor < 1.0f);
        painter.drawImage(QPointF(0, 0), m_previousImage);
    } else {
        drawPhoto(painter);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        if (m_exclusion && m_exclusionPainted) {
            // Translucent, so that the photo shows through what must not be copied.
            painter.setOpacity(ExclusionOpacity);
            painter.drawImage(QPointF(0, 0), *m_exclusion);
            painter.setOpacity(1.0);
        }
        painter.drawImage(QPointF(0, 0), *m_mask);
    }
    painter.restore();

    if (m_maskPainted && !m_strokeActive && !m_lasso.isActive() && !showingPrevious)
        drawSourceFrame(painter);
    if (m_lasso.isActive()) {
        painter.save();
        painter.setTransform(ViewGeometry::imageToWidget(offsets, m_zoomFactor));
        m_lasso.draw(painter);
        painter.restore();
    }

    const QSize shown = ViewGeometry::zoomedSize(m_image->size(), m_zoomFactor);
    if (width() > shown.width() || height() > shown.height()) {
        painter.setPen(QColor(Qt::black));
        painter.drawRect(ViewGeometry::imageBorder(m_image->size(), offsets, m_zoomFactor));
    }
    m_penOutline.draw(painter);
}

void ScribbleArea::drawPhoto(QPainter &painter) const
{
    const QImage onScreen = m_display.onScreen(m_zoomFactor);
    if (!onScreen.isNull()) {
        // Already the size it is shown at: copied pixel for pixel.
        painter.save();
        painter.resetTransform();
        painter.drawImage(viewOffsets(), onScreen);
        painter.restore();
        drawChangedArea(painter);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m_zoomFactor < 1.0f);
    if (!m_display.hasLevels()) {
        // A new image's first copies are on their way; its unconverted colours
        // would be seen to jump.
        if (!DisplayCopies::needsConversion(*m_image))
            painter.drawImage(QPointF(0, 0), *m_image);
        return;
    }
    const QImage level = m_display.level(ViewGeometry::pyramidLevel(m_zoomFactor, m_display.levelCount()));
    // A null level 0 means the image needs no conversion and is shown itself.
    const QImage &shown = level.isNull() ? *m_image : level;
    // Each level covers the whole image, whatever its rounded size.
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(m_image->size())), shown, QRectF(shown.rect()));
    drawChangedArea(painter);
}

void ScribbleArea::drawChangedArea(QPainter &painter) const
{
    const QRect area = m_display.patchRect();
    if (area.isEmpty())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m_zoomFactor < 1.0f);
    const QImage patch = m_display.patch();
    // A null patch: the image needs no conversion.
    if (patch.isNull())
        painter.drawImage(QRectF(area), *m_image, QRectF(area));
    else
        painter.drawImage(QRectF(area), patch, QRectF(patch.rect()));
}
