#include "displaypyramid.h"

#include "displaycopies.h"
#include "viewgeometry.h"

#include <QThread>

#include <algorithm>

namespace {

int longerSide(const QSize &size)
{
    return std::max(size.width(), size.height());
}

} // namespace

DisplayPyramid::DisplayPyramid(QObject *parent) : QObject(parent)
{
}

DisplayPyramid::~DisplayPyramid()
{
    // Keeps no thread running after the canvas is gone.
    cancel();
}

void DisplayPyramid::cancel()
{
    for (const Job &job : m_running)
        job.handover->cancel = true;
    for (const Job &job : m_running) {
        job.thread->wait();
        // Orders the job's reads of the photo before whatever change follows, in a
        // way the thread checker sees (Qt's own ordering of a thread's end is
        // through locks it cannot see).
        const std::lock_guard<std::mutex> lock(job.handover->mutex);
        job.handover->photo = QImage();
    }
    // The current job may have got to its end before it saw the cancel; its
    // copies are then as good as if it had been seen to end.
    if (m_current && m_current->copies && m_current->copies->complete)
        take(std::move(*m_current->copies));
    for (const Job &job : m_running)
        delete job.thread;
    m_running.clear();
    m_current.reset();
}

void DisplayPyramid::abandon()
{
    if (m_current)
        m_current->cancel = true;
    m_current.reset();
}

void DisplayPyramid::rebuild(const QImage &photo, float zoom)
{
    cancel();
    m_levels.clear();
    m_levelsReady = false;
    m_stale = false;
    m_onScreen = QImage();
    m_onScreenZoom = 0.0f;
    m_patchRect = QRect();
    m_patch = QImage();
    m_zoom = zoom;
    m_photoSize = photo.size();
    m_photoFormat = photo.format();
    m_photoSpace = photo.colorSpace();
    if (!photo.isNull())
        start(photo, {}, zoom);
}

void DisplayPyramid::refresh(const QImage &photo, float zoom, const QRect &changed)
{
    if (!madeFrom(photo)) {
        rebuild(photo, zoom);
        return;
    }
    cancel();
    m_zoom = zoom;
    m_stale = m_levelsReady;
    // Converted now, from the photo as it is: a few fills' area takes milliseconds.
    const QRect area = changed.intersected(photo.rect());
    m_patchRect = QRect();
    m_patch = QImage();
    if (m_stale && !area.isEmpty() && qint64(area.width()) * area.height() <= MaximumPatchPixels) {
        const bool converted = DisplayCopies::needsConversion(photo);
        if (converted)
            m_patch = DisplayCopies::toScreen(photo.copy(area));
        if (!converted || !m_patch.isNull())
            m_patchRect = area;
    }
    start(photo, {}, zoom);
}

bool DisplayPyramid::madeFrom(const QImage &photo) const
{
    return photo.size() == m_photoSize && photo.format() == m_photoFormat && photo.colorSpace() == m_photoSpace;
}

void DisplayPyramid::resume(const QImage &photo, float zoom)
{
    // A new profile leaves the pixels and their cacheKey() as they were.
    if (!madeFrom(photo)) {
        rebuild(photo, zoom);
        return;
    }
    if (m_current || photo.isNull())
        return;
    m_zoom = zoom;
    if (!m_levelsReady || m_stale)
        start(photo, {}, zoom);
    else
        showAt(photo, zoom);
}

bool DisplayPyramid::wantsOnScreen(float zoom) const
{
    const QSize size = ViewGeometry::zoomedSize(m_photoSize, zoom);
    return zoom < 1.0f && (m_stale || m_onScreenZoom != zoom) && !size.isEmpty()
        && qint64(size.width()) * size.height() <= MaximumOnScreenPixels;
}

void DisplayPyramid::showAt(const QImage &photo, float zoom)
{
    m_zoom = zoom;
    // While the levels are those of an earlier state, the job making the current
    // ones is followed by ready(), and the canvas asks again.
    if (!m_levelsReady || m_stale || !wantsOnScreen(zoom))
        return;
    abandon();
    // The photo only where level 0 is the photo itself: a job holding it makes the
    // next fill copy it.
    const bool fromPhoto = m_levels[std::size_t(ViewGeometry::pyramidLevel(zoom, levelCount()))].isNull();
    start(fromPhoto ? photo : QImage(), m_levels, zoom);
}

DisplayPyramid::Copies DisplayPyramid::makeCopies(const Handover &handover, std::vector<QImage> levels, float zoom,
                                                  bool onScreen, const QSize &size)
{
    const QImage &photo = handover.photo;
    Copies copies;
    copies.zoom = zoom;
    bool levelsDone = !levels.empty();
    if (levels.empty()) {
        levels = DisplayCopies::buildLevels(photo, SmallestExtent, &handover.cancel);
        levelsDone = !levels.empty()
            && longerSide(levels.back().isNull() ? photo.size() : levels.back().size()) <= SmallestExtent;
    }
    copies.levels = std::move(levels);
    if (levelsDone && onScreen && !handover.cancel) {
        const QImage &level = copies.levels[std::size_t(ViewGeometry::pyramidLevel(zoom, int(copies.levels.size())))];
        copies.onScreen = DisplayCopies::reduced(level.isNull() ? photo : level, size,
                                                 [&handover] { return handover.cancel.load(); });
    }
    copies.complete = levelsDone && (!onScreen || !copies.onScreen.isNull());
    return copies;
}

void DisplayPyramid::start(const QImage &photo, std::vector<QImage> levels, float zoom)
{
    m_current = std::make_shared<Handover>();
    // Shares the photo's pixels until the job ends or cancel() has waited for it.
    m_current->photo = photo;
    const bool onScreen = wantsOnScreen(zoom);
    const QSize size = ViewGeometry::zoomedSize(m_photoSize, zoom);
    QThread *thread = QThread::create([levels = std::move(levels), zoom, onScreen, size, handover = m_current] {
        Copies copies = makeCopies(*handover, levels, zoom, onScreen, size);
        const std::lock_guard<std::mutex> lock(handover->mutex);
        handover->photo = QImage();
        handover->copies = std::move(copies);
    });
    m_running.push_back({thread, m_current});
    connect(thread, &QThread::finished, this, [this, handover = m_current] { windUp(handover); });
    thread->start();
}

void DisplayPyramid::windUp(const std::shared_ptr<Handover> &handover)
{
    const auto job = std::find_if(m_running.begin(), m_running.end(),
                                  [&handover](const Job &running) { return running.handover == handover; });
    // cancel() has waited for it already.
    if (job == m_running.end())
        return;
    std::optional<Copies> copies;
    {
        // As in cancel(): the job's reads come before anything the GUI thread does next.
        const std::lock_guard<std::mutex> lock(handover->mutex);
        copies.swap(handover->copies);
    }
    job->thread->deleteLater();
    m_running.erase(job);
    if (handover != m_current)
        return;
    m_current.reset();
    // Short of memory, a job leaves no levels; the earlier ones stay.
    if (copies && !copies->levels.empty())
        take(std::move(*copies));
    emit ready();
}

void DisplayPyramid::take(Copies copies)
{
    m_levels = std::move(copies.levels);
    m_levelsReady = true;
    m_stale = false;
    m_patchRect = QRect();
    m_patch = QImage();
    m_onScreen = copies.onScreen;
    m_onScreenZoom = m_onScreen.isNull() ? 0.0f : copies.zoom;
}

bool DisplayPyramid::isReady() const
{
    return m_levelsReady && !m_stale && !wantsOnScreen(m_zoom);
}

QImage DisplayPyramid::level(int index) const
{
    if (!m_levelsReady || index < 0 || index >= int(m_levels.size()))
        return QImage();
    return m_levels[std::size_t(index)];
}

QImage DisplayPyramid::onScreen(float zoom) const
{
    return m_onScreenZoom == zoom ? m_onScreen : QImage();
}
