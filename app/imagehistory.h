#ifndef IMAGEHISTORY_H
#define IMAGEHISTORY_H

#include <QImage>

#include <array>
#include <memory>

// The last eight states of the edited image, in a ring of owning slots. State c
// lives in slot c mod 8; state indices only grow until the history is cleared.
// Every image is released exactly when it leaves the history.
//
// Thread rule: the GUI thread owns it; a fill's worker thread calls append()
// while the window is blocked, and the GUI thread reads again only after that
// thread has ended.
class ImageHistory
{
public:
    static constexpr int Capacity = 8;

    // The current state's image; null before a load and after a failed one.
    QImage *currentImage() const { return historySlots[slotOf(historyPos)].get(); }
    QImage *slotImage(int slot) const { return historySlots[std::size_t(slot)].get(); }
    int position() const { return historyPos; }
    int last() const { return historyEnd; }

    // Empties every slot; both counters become 0.
    void clear();
    // Stores image (taking ownership) as state 0 of an empty history.
    void setLoaded(std::unique_ptr<QImage> image);
    // Makes image the new current and last state: later states are dropped, and
    // the state eight steps back gives up its slot.
    void append(std::unique_ptr<QImage> image);

    // The state before the current one is still held.
    bool canUndo() const;
    // The image of the state before the current one; null when canUndo() is false.
    QImage previousImage() const;
    bool canRedo() const { return historyPos != historyEnd; }
    void stepBack() { --historyPos; }
    void stepForward() { ++historyPos; }

private:
    static std::size_t slotOf(int state) { return std::size_t(state % Capacity); }

    std::array<std::unique_ptr<QImage>, Capacity> historySlots;
    int historyEnd = 0;
    int historyPos = 0;
};

#endif
