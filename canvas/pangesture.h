#ifndef PANGESTURE_H
#define PANGESTURE_H

#include <QPoint>
#include <QPointer>

class QAbstractScrollArea;

// Moves a scroll area's view with the pointer, so that the picture follows the
// hand. Works on global positions: the canvas moves under the pointer while it
// scrolls, so its own coordinates would chase themselves.
class PanGesture
{
public:
    bool isActive() const { return active; }

    // Starts a pan at globalPos. Without a view (a canvas outside a scroll area)
    // the pan is still in progress but moves nothing.
    void begin(QAbstractScrollArea *view, const QPoint &globalPos);
    void moveTo(const QPoint &globalPos);
    void end();

private:
    QPointer<QAbstractScrollArea> view;
    QPoint grabbedAt;
    QPoint scrollAtGrab;
    bool active = false;
};

#endif
