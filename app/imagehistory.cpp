#include "imagehistory.h"

void ImageHistory::clear()
{
    historyEnd = 0;
    historyPos = 0;
    for (auto &slot : historySlots)
        slot.reset();
}

void ImageHistory::setLoaded(std::unique_ptr<QImage> image)
{
    historySlots[0] = std::move(image);
}

void ImageHistory::append(std::unique_ptr<QImage> image)
{
    ++historyPos;
    for (int state = historyPos; state <= historyEnd; ++state)
        historySlots[slotOf(state)].reset();
    historyEnd = historyPos;
    // Whatever still sits in the slot is state historyPos - 8, which leaves the ring.
    historySlots[slotOf(historyPos)] = std::move(image);
}

bool ImageHistory::canUndo() const
{
    return historyPos != 0 && historyPos > historyEnd - Capacity + 1 && historySlots[slotOf(historyPos - 1)];
}

QImage ImageHistory::previousImage() const
{
    return canUndo() ? *historySlots[slotOf(historyPos - 1)] : QImage();
}
