/*
 * Edits one full image in place: append() applies a patch and stores its change in a ring slot,
 * and the step methods undo or redo stored changes. Each of these turns std::bad_alloc into a
 * false return and moves the counters only after success.
 */
#include "imagehistory.h"

#include <new>

QImage ImageHistory::previousImage() const
{
    if (!canUndo())
        return QImage();
    // Undo writes into its argument, so it gets a deep copy and the current image keeps its
    // pixels.
    QImage previous = image.copy();
    if (previous.isNull())
        return previous;
    try {
        changes[slotOf(historyPos)].stored.undo(previous);
    } catch (const std::bad_alloc &) {
        return QImage();
    }
    return previous;
}

void ImageHistory::clear()
{
    image = QImage();
    changes = {};
    historyEnd = 0;
    historyPos = 0;
}

void ImageHistory::setLoaded(const QImage &loaded)
{
    image = loaded;
    changes[0].held = true;
}

bool ImageHistory::append(const FillPatch &patch)
{
    Change change;
    try {
        change.held = true;
        change.state = historyPos + 1;
        change.stored = StoredChange::apply(image, patch);
    } catch (const std::bad_alloc &) {
        return false;
    }
    ++historyPos;
    // Drops the redo states: appending at position 2 with last state 5 empties slots 3, 4 and 5.
    for (int state = historyPos; state <= historyEnd; ++state)
        changes[slotOf(state)] = Change();
    historyEnd = historyPos;
    // Whatever still sits in the slot is state historyPos - 8, which leaves the ring.
    changes[slotOf(historyPos)] = std::move(change);
    return true;
}

bool ImageHistory::canUndo() const
{
    // With last state 10, states 3 to 10 are held, so undo stops at position 3.
    return historyPos != 0 && historyPos > historyEnd - Capacity + 1 && changes[slotOf(historyPos - 1)].held;
}

bool ImageHistory::stepBack()
{
    try {
        changes[slotOf(historyPos)].stored.undo(image);
    } catch (const std::bad_alloc &) {
        return false;
    }
    --historyPos;
    return true;
}

bool ImageHistory::stepForward()
{
    try {
        // Needs canRedo() to be true; otherwise this slot does not hold the next state.
        changes[slotOf(historyPos + 1)].stored.redo(image);
    } catch (const std::bad_alloc &) {
        return false;
    }
    ++historyPos;
    return true;
}

QImage ImageHistory::changedSinceLoad() const
{
    if (image.isNull())
        return QImage();
    for (int state = 1; state <= historyPos; ++state) {
        const Change &change = changes[slotOf(state)];
        // A slot may hold a later state: once state 9 exists, slot 1 no longer holds state 1.
        if (!change.held || change.state != state)
            return QImage();
    }
    QImage map(image.size(), QImage::Format_Grayscale8);
    if (map.isNull())
        return map;
    map.fill(0);
    try {
        for (int state = 1; state <= historyPos; ++state)
            changes[slotOf(state)].stored.markTargets(map);
    } catch (const std::bad_alloc &) {
        return QImage();
    }
    return map;
}

std::size_t ImageHistory::changeBytes() const
{
    std::size_t total = 0;
    for (const Change &change : changes)
        total += change.stored.bytes();
    return total;
}
