#ifndef SCRIBBLEAREA_H
#define SCRIBBLEAREA_H

#include "displaypyramid.h"
#include "lassooutline.h"
#include "pangesture.h"
#include "penoutline.h"
#include "viewgeometry.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractScrollArea;

// The canvas: shows the current image at a zoom factor, lets the user paint the
// red mask over what is to be removed (and erase it with Ctrl), or draw round it
// with Shift (a lasso; with Ctrl too, it takes away), and shows the
// source rectangle as a dashed frame with eight handles for moving and resizing
// it. A circle around the pointer shows the pen; the middle button, or the left
// one with Space held, pans the view; holding backslash shows the previous state.
// It shows the image without owning it (the image history does) and owns the mask.
//
// Data members carry an m_ prefix throughout, so that the public accessors can
// keep the plain names the rest of the program reads: zoomFactor(), mask(),
// maskBounds(), sourceRect(), penWidth(), widgetSourceRect(), handles().
class ScribbleArea : public QWidget
{
    Q_OBJECT

public:
    // The marker size control and the pen size keys keep the width within these.
    static constexpr int MinimumPenWidth = 5;
    static constexpr int MaximumPenWidth = 100;
    static constexpr int PenWidthStep = 5;

    explicit ScribbleArea(QWidget *parent = nullptr);
    ~ScribbleArea() override;

    // Shows image (not owned; null shows nothing) and clears the mask. The same
    // image again, changed in place since (same object, same data), has its
    // display copies remade while the old ones stay shown; unchanged, they are
    // kept. Another photo in the same object goes through a null image first.
    void setImage(const QImage *image);
    // To be called just before the image shown is changed in place: stops the
    // display jobs, so that none shares its pixels and the change copies nothing.
    void imageAboutToChange();
    void setZoomFactor(float factor);
    float zoomFactor() const { return m_zoomFactor; }

    // What a fill reads. The mask has the image's size; painted pixels are
    // 0xffff0000, the rest 0.
    QImage mask() const { return m_mask ? *m_mask : QImage(); }
    QRect maskBounds() const { return m_maskBounds; }
    QRect sourceRect() const { return m_sourceRect; }

    bool isMaskPainted() const { return m_maskPainted; }
    int penWidth() const { return m_penWidth; }
    QRect widgetSourceRect() const { return m_widgetSourceRect; }
    const ViewGeometry::Handles &handles() const { return m_handles; }
    QPoint viewOffsets() const;
    // The pen's circle around the pointer in widget coordinates, null while hidden.
    QRectF penOutline() const { return m_penOutline.circle(); }
    // The lasso's outline in image coordinates while one is drawn; empty otherwise.
    QPolygon lassoOutline() const { return m_lasso.points(); }
    bool isShowingPreviousImage() const { return !m_previousImage.isNull(); }
    // The reduced and colour-converted copies of the current image are ready;
    // until then those of the state before are drawn, with the area changed since
    // over them, or for a new image the image itself when it needs no conversion.
    bool isDisplayReady() const { return m_display.isReady(); }

    // The painted pixels as a map of the image's size (Format_Alpha8, 255 where
    // painted); null without an image.
    QImage selection() const;
    // Replaces the mask by selection (Format_Alpha8 of the image's size, non-zero
    // where selected) and derives the source rectangle as after a stroke.
    void setSelection(const QImage &selection);
    // While on, strokes and the lasso paint (and with Ctrl erase) the exclusion
    // instead of the selection: areas a fill must not copy from.
    void setExclusionMode(bool on);
    bool isExclusionMode() const { return m_exclusionMode; }
    // The excluded pixels as a map of the image's size (Format_Alpha8, 255 where
    // excluded); null when nothing is excluded.
    QImage exclusion() const;
    bool isExclusionPainted() const { return m_exclusionPainted; }

    // Grows or shrinks the painted pixels by radius with a round pen; the source
    // rectangle follows as after a stroke.
    void growSelection(int radius);
    void shrinkSelection(int radius);

    // Where the backslash key takes the image of the state before the current
    // one from; a null image means there is none.
    void setPreviousImageSource(std::function<QImage()> source);

signals:
    void zoomFactorChanged(float factor);
    void maskChanged(bool painted);
    void exclusionChanged(bool painted);
    // The pen size keys changed the width; the marker size control follows it.
    void penWidthStepped(int width);

public slots:
    void clearMask();
    // Empties the exclusion; showing another image does not, so that it stays
    // through fills, undo and redo.
    void clearExclusion();
    void setPenWidth(int val);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void paintStrokeTo(const QPoint &point);
    void endStroke(const QPoint &point);
    void endLasso(const QPoint &point);
    void deriveSourceRect();
    // After the mask changed other than by a stroke: bounds, source rectangle,
    // whether anything is painted, and the view.
    void maskReplaced();
    // After the exclusion changed: whether anything is excluded, and the view.
    void exclusionReplaced();
    // The exclusion's pixels, made at the first use at the image's size.
    QImage *exclusionLayer();
    // A painted layer (the mask or the exclusion) as a map, Format_Alpha8, 255 where
    // painted; area holds every painted pixel, and only it is read or cleared, since
    // on a 100-megapixel photo a whole layer is 400 MB.
    static QImage mapOf(const QImage &layer, const QRect &area);
    static void clearArea(QImage &layer, const QRect &area);
    void mapSourceRectToWidget();
    void mapSourceRectFromWidget();
    void updateHandles(int left, int top, int right, int bottom);
    bool hitFrameEdge(const QPoint &point) const;
    bool overFrame(const QPoint &point) const;
    void updateHoverCursor(const QPoint &point);
    void drawSourceFrame(QPainter &painter) const;
    // Below 1 smoothed from the nearest larger copy, so that fine detail shows no
    // moiré; from 1 up sharp, so that single pixels can be judged.
    void drawPhoto(QPainter &painter) const;
    // Over the copies of an earlier state, the area changed since.
    void drawChangedArea(QPainter &painter) const;
    // The area to repaint for the frame, also while it is inverted.
    void updateFrameArea();
    // Sizes the canvas to its viewport (and at least the zoomed image) and puts the
    // frame where the picture now is.
    void fitToViewport();
    QAbstractScrollArea *scrollArea() const;
    bool dragInProgress() const;
    void stepPenWidth(int step);
    // Space (pan), backslash (previous state) and Ctrl (eraser) act while held;
    // false for any other key.
    bool holdKey(QKeyEvent *event, bool held);
    void setPanKeyHeld(bool held);
    void setEraseKeyHeld(bool held);
    void showPreviousImage(bool show);
    void trackPointer(const QPoint &pos);
    // Shows, moves or hides the pen's circle for the pointer's last known place.
    void updatePenOutline();

    ViewGeometry::Handles m_handles;
    int m_handleSize = 8;
    QRect m_maskBounds;
    QRect m_sourceRect;
    QRect m_widgetSourceRect;
    float m_zoomFactor = 1.0f;
    bool m_maskPainted = false;
    bool m_strokeActive = false;
    bool m_strokeErases = false;
    bool m_strokeExcludes = false;
    bool m_movingRect = false;
    int m_activeHandle = -1;
    int m_penWidth = 20;
    QColor m_penColor = QColor::fromRgba(0xffff0000);
    const QImage *m_image = nullptr;
    // The image's cacheKey() when last shown: another one means its pixels changed.
    qint64 m_imageKey = 0;
    // Where fills changed the image since it was set: the union of their masks'
    // bounds, so also where any undo or redo changes it.
    QRect m_changedArea;
    std::unique_ptr<QImage> m_mask;
    // Painted like the mask, in ExclusionColour; made only once something is
    // excluded, since on a 100-megapixel photo it takes 400 MB.
    std::unique_ptr<QImage> m_exclusion;
    QRect m_excludedArea; // holds every excluded pixel, as m_paintedArea does for the mask
    bool m_exclusionMode = false;
    bool m_exclusionPainted = false;
    static constexpr QRgb ExclusionColour = 0xff00c040;
    static constexpr qreal ExclusionOpacity = 0.45;
    // Holds every pixel painted since the mask was last cleared, so that clearing
    // and finding the bounds touch only that part of a large mask.
    QRect m_paintedArea;
    QPoint m_lastMousePos;

    PanGesture m_pan;
    Qt::MouseButton m_panButton = Qt::NoButton;
    PenOutline m_penOutline;
    LassoOutline m_lasso;
    QPoint m_pointerPos;
    bool m_pointerInside = false;
    bool m_panKeyHeld = false;
    bool m_eraseKeyHeld = false;
    std::function<QImage()> m_previousImageSource;
    // Shown in place of the current image while backslash is held.
    QImage m_previousImage;
    DisplayPyramid m_display;
};

#endif
