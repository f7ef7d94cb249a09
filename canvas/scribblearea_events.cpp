// The canvas's input: strokes, frame drags and pans by mouse, the wheel zoom, the
// keys, and the pen's circle that follows the pointer.

#include "scribblearea.h"

#include "displaycopies.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

bool ScribbleArea::dragInProgress() const
{
    return m_strokeActive || m_lasso.isActive() || m_movingRect || m_activeHandle >= 0 || m_pan.isActive();
}

void ScribbleArea::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    trackPointer(pos);
    if (!m_image || dragInProgress())
        return;
    const bool panPress = event->button() == Qt::MiddleButton
        || (event->button() == Qt::LeftButton && m_panKeyHeld);
    if (panPress) {
        m_pan.begin(scrollArea(), event->globalPosition().toPoint());
        m_panButton = event->button();
        setCursor(Qt::ClosedHandCursor);
        updatePenOutline();
        return;
    }
    // The previous state is only looked at; nothing is painted or moved on it.
    if (event->button() != Qt::LeftButton || isShowingPreviousImage())
        return;
    // With Ctrl the press erases, also on the frame and its handles.
    const bool erases = event->modifiers() & Qt::ControlModifier;
    // With Shift it draws a lasso, also on the frame and its handles.
    if (event->modifiers() & Qt::ShiftModifier) {
        m_strokeExcludes = m_exclusionMode;
        m_lasso.begin(ViewGeometry::widgetToImage(pos, viewOffsets(), m_zoomFactor), erases);
        update(m_widgetSourceRect); // the frame hides while an outline is drawn, as for a stroke
        updatePenOutline();
        return;
    }
    if (m_maskPainted && !erases) {
        const int handle = ViewGeometry::handleAt(m_handles, pos);
        if (handle >= 0) {
            setCursor(ViewGeometry::handleCursor(handle));
            m_activeHandle = handle;
            updatePenOutline();
            return;
        }
        if (hitFrameEdge(pos)) {
            setCursor(Qt::SizeAllCursor);
            m_movingRect = true;
            m_lastMousePos = pos;
            updatePenOutline();
            return;
        }
    }
    update(m_widgetSourceRect); // the frame hides while a stroke is drawn
    m_lastMousePos = pos;
    m_strokeActive = true;
    m_strokeErases = erases;
    m_strokeExcludes = m_exclusionMode;
    updatePenOutline();
}

void ScribbleArea::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    trackPointer(pos);
    if (m_pan.isActive()) {
        m_pan.moveTo(event->globalPosition().toPoint());
        return;
    }
    if (event->buttons() & Qt::LeftButton) {
        if (m_strokeActive) {
            paintStrokeTo(pos);
        } else if (m_lasso.isActive()) {
            const QRect before = m_lasso.bounds();
            if (m_lasso.extendTo(ViewGeometry::widgetToImage(pos, viewOffsets(), m_zoomFactor)))
                update(ViewGeometry::imageRectToWidget(before.united(m_lasso.bounds()), viewOffsets(), m_zoomFactor)
                           .adjusted(-2, -2, 2, 2));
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
    m_eraseKeyHeld = event->modifiers() & Qt::ControlModifier;
    updateHoverCursor(pos);
    updatePenOutline();
}

void ScribbleArea::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    trackPointer(pos);
    if (m_pan.isActive()) {
        // The button that started the pan ends it; letting go of Space does not.
        if (event->button() == m_panButton) {
            m_pan.end();
            updateHoverCursor(pos);
            updatePenOutline();
        }
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (m_strokeActive) {
        endStroke(pos);
    } else if (m_lasso.isActive()) {
        endLasso(pos);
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
    updatePenOutline();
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

void ScribbleArea::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_BracketRight || key == Qt::Key_BracketLeft) {
        stepPenWidth(key == Qt::Key_BracketRight ? PenWidthStep : -PenWidthStep);
        event->accept();
    } else if (!holdKey(event, true)) {
        QWidget::keyPressEvent(event);
    }
}

void ScribbleArea::keyReleaseEvent(QKeyEvent *event)
{
    if (!holdKey(event, false))
        QWidget::keyReleaseEvent(event);
}

bool ScribbleArea::holdKey(QKeyEvent *event, bool held)
{
    // A held key repeats as release and press pairs marked as repeats; only the
    // first press and the last release count.
    const bool counts = !event->isAutoRepeat();
    switch (event->key()) {
    case Qt::Key_Space:
        if (counts)
            setPanKeyHeld(held);
        break;
    case Qt::Key_Backslash:
        if (counts)
            showPreviousImage(held);
        break;
    case Qt::Key_Control:
        if (counts)
            setEraseKeyHeld(held);
        break;
    default:
        return false;
    }
    event->accept();
    return true;
}

void ScribbleArea::trackPointer(const QPoint &pos)
{
    m_pointerPos = pos;
    // A drag keeps sending moves after the pointer has left.
    m_pointerInside = rect().contains(pos);
}

void ScribbleArea::enterEvent(QEnterEvent *event)
{
    trackPointer(event->position().toPoint());
    m_eraseKeyHeld = event->modifiers() & Qt::ControlModifier;
    updatePenOutline();
}

void ScribbleArea::leaveEvent(QEvent *event)
{
    Q_UNUSED(event);
    m_pointerInside = false;
    updatePenOutline();
}

// Nothing drawn depends on the focus, so neither handler repaints (as QWidget's
// would, the whole canvas).
void ScribbleArea::focusInEvent(QFocusEvent *event)
{
    Q_UNUSED(event);
}

void ScribbleArea::focusOutEvent(QFocusEvent *event)
{
    Q_UNUSED(event);
    // The releases of keys held now go elsewhere; let go of them here.
    setPanKeyHeld(false);
    setEraseKeyHeld(false);
    showPreviousImage(false);
}

void ScribbleArea::stepPenWidth(int step)
{
    const int width = qBound(MinimumPenWidth, m_penWidth + step, MaximumPenWidth);
    if (width == m_penWidth)
        return;
    setPenWidth(width);
    emit penWidthStepped(width);
    updatePenOutline();
}

void ScribbleArea::setPanKeyHeld(bool held)
{
    if (held == m_panKeyHeld)
        return;
    m_panKeyHeld = held;
    // A drag under way keeps its cursor; a pan keeps going until its button is released.
    if (!dragInProgress())
        updateHoverCursor(m_pointerPos);
    updatePenOutline();
}

void ScribbleArea::setEraseKeyHeld(bool held)
{
    m_eraseKeyHeld = held;
    // Over the frame, Ctrl turns a move or resize into erasing; the cursor says so.
    if (!dragInProgress())
        updateHoverCursor(m_pointerPos);
    updatePenOutline();
}

void ScribbleArea::showPreviousImage(bool show)
{
    if (show) {
        if (!m_image || dragInProgress() || !m_previousImageSource)
            return;
        m_previousImage = m_previousImageSource();
        // Shown in the colours the current state is shown in.
        if (DisplayCopies::needsConversion(m_previousImage))
            m_previousImage = DisplayCopies::toScreen(m_previousImage);
        if (m_previousImage.isNull())
            return;
    } else {
        if (m_previousImage.isNull())
            return;
        m_previousImage = QImage();
    }
    update();
    updatePenOutline();
}

void ScribbleArea::updateHoverCursor(const QPoint &point)
{
    if (m_panKeyHeld) {
        setCursor(Qt::OpenHandCursor);
        return;
    }
    unsetCursor();
    // While the previous state is shown, the frame is neither drawn nor grabbed.
    if (!m_maskPainted || isShowingPreviousImage() || m_eraseKeyHeld)
        return;
    const int handle = ViewGeometry::handleAt(m_handles, point);
    if (handle >= 0)
        setCursor(ViewGeometry::handleCursor(handle));
    else if (hitFrameEdge(point))
        setCursor(Qt::SizeAllCursor);
}

void ScribbleArea::updatePenOutline()
{
    // Over the picture only, and not where a press would do something else than
    // paint: during drags, with Space held, over the frame without Ctrl (its cursor
    // says move or resize) and on the previous state.
    const bool shown = m_image && m_pointerInside && !dragInProgress() && !m_panKeyHeld
        && !isShowingPreviousImage()
        && ViewGeometry::shownImage(m_image->size(), viewOffsets(), m_zoomFactor).contains(m_pointerPos)
        && !(m_maskPainted && !m_eraseKeyHeld && overFrame(m_pointerPos));
    update(m_penOutline.area());
    if (shown)
        m_penOutline.show(ViewGeometry::penOutline(m_pointerPos, viewOffsets(), m_zoomFactor, m_penWidth),
                          m_eraseKeyHeld);
    else
        m_penOutline.hide();
    update(m_penOutline.area());
}
