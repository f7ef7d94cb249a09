#ifndef IMAGEHISTORY_H
#define IMAGEHISTORY_H

#include "fillpatch.h"
#include "storedchange.h"

#include <QByteArray>
#include <QImage>

#include <array>
#include <cstddef>

// The last eight states of the edited image. State indices only grow until the
// history is cleared; states from last() - 7 to last() are held, and state c
// keeps its place in slot c mod 8.
//
// Only the current state's pixels are kept whole. Every later state is kept as
// the change that made it, compressed (StoredChange). Undo and redo work in
// place, so a state costs a few bytes for each pixel its fill changed, never
// much more than a compressed copy of the changed rectangle, and a change is
// released exactly when its state leaves the history.
//
// The GUI thread owns it; nothing changes it while a fill runs.
class ImageHistory
{
public:
    static constexpr int Capacity = 8;

    // The current state's image; null before a load and after a failed one. The
    // same object for the whole document, so a view may keep pointing at it.
    const QImage *currentImage() const { return image.isNull() ? nullptr : &image; }
    // The image of the state before the current one, made on request; null when
    // that state is not held or memory ran out to make it.
    QImage previousImage() const;
    int position() const { return historyPos; }
    int last() const { return historyEnd; }

    // Empties the history; both counters become 0.
    void clear();
    // Makes image state 0 of an empty history.
    void setLoaded(const QImage &loaded);
    // Applies a fill's patch to the current image, making the result the new
    // current and last state: later states are dropped, and the state eight
    // steps back leaves the history. False when memory ran out; then nothing changed.
    bool append(const FillPatch &patch);

    // The state before the current one is still held.
    bool canUndo() const;
    bool canRedo() const { return historyPos != historyEnd; }
    // Undo and redo; false when memory ran out to unpack the change, and then
    // nothing changed.
    bool stepBack();
    bool stepForward();

    // What the held changes take in memory, beyond the current image.
    std::size_t changeBytes() const;

    // A map of the image's size, 255 at every pixel a change from the loaded state
    // to the current one wrote. Null when one of those changes is no longer held,
    // or memory ran out to make the map.
    QImage changedSinceLoad() const;

private:
    // What turned state c - 1 into state c.
    struct Change
    {
        bool held = false;
        int state = 0; // c
        StoredChange stored;
    };
    static std::size_t slotOf(int state) { return std::size_t(state % Capacity); }

    QImage image;
    std::array<Change, Capacity> changes; // state c's change in slot c mod 8; slot of state 0: the load
    int historyEnd = 0;
    int historyPos = 0;
};

#endif
