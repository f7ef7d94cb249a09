#include "displaypyramid.h"

#include "displaycopies.h"
#include "viewgeometry.h"

#include <QThread>

#include <algorithm>

DisplayPyramid::DisplayPyramid(QObject *parent) : QObject(parent)
{
}

DisplayPyramid::~DisplayPyramid()
{
    // A cancelled job's last step is short; waiting for it keeps no thread
    // running after the canvas is gone.
    abandon();
    for (const Running &job : m_running) {
        job.thread->wait();
        // As when a job's end is seen: the lock orders the job's reads before the
        // photo it held is freed, with the queued call that held it, in a way the
        // thread checker sees.
        { const std::lock_guard<std::mutex> lock(job.handover->mutex); }
        delete job.thread;
    }
}

void DisplayPyramid::abandon()
{
    if (m_handover)
        m_handover->cancel = true;
    m_thread = nullptr;
    m_handover.reset();
}

void DisplayPyramid::rebuild(const QImage &photo, float zoom)
{
    abandon();
    m_levels.clear();
    m_levelsReady = false;
    m_onScreen = QImage();
    m_onScreenZoom = 0.0f;
    m_zoom = zoom;
    m_photoSize = photo.size();
    if (!photo.isNull())
        start(photo, {}, zoom);
}

bool DisplayPyramid::wantsOnScreen(float zoom) const
{
    const QSize size = ViewGeometry::zoomedSize(m_photoSize, zoom);
    return zoom < 1.0f && m_onScreenZoom != zoom && !size.isEmpty()
        && qint64(size.width()) * size.height() <= MaximumOnScreenPixels;
}

void DisplayPyramid::showAt(const QImage &photo, float zoom)
{
    m_zoom = zoom;
    if (!m_levelsReady || !wantsOnScreen(zoom))
        return;
    abandon();
    // The photo only where level 0 is the photo itself: a job holding it makes the
    // next fill copy it.
    const bool fromPhoto = m_levels[std::size_t(ViewGeometry::pyramidLevel(zoom, levelCount()))].isNull();
    start(fromPhoto ? photo : QImage(), m_levels, zoom);
}

void DisplayPyramid::start(const QImage &photo, std::vector<QImage> levels, float zoom)
{
    m_handover = std::make_shared<Handover>();
    const bool onScreen = wantsOnScreen(zoom);
    const QSize size = ViewGeometry::zoomedSize(m_photoSize, zoom);
    // The photo goes by value: the history may change its own pixels meanwhile,
    // which then detach from the worker's.
    QThread *thread = QThread::create([photo, levels = std::move(levels), zoom, onScreen, size,
                                       handover = m_handover] {
        Copies copies;
        copies.zoom = zoom;
        copies.levels = levels.empty() ? DisplayCopies::buildLevels(photo, SmallestExtent, &handover->cancel) : levels;
        if (onScreen && !handover->cancel) {
            const QImage &level = copies.levels[std::size_t(
                ViewGeometry::pyramidLevel(zoom, int(copies.levels.size())))];
            copies.onScreen = DisplayCopies::reduced(level.isNull() ? photo : level, size);
        }
        const std::lock_guard<std::mutex> lock(handover->mutex);
        handover->copies = std::move(copies);
    });
    m_thread = thread;
    m_running.push_back({thread, m_handover});
    // The GUI thread holds the photo too until it has seen the job end, so that a
    // change of the photo in place meanwhile detaches from the job's pixels; the
    // lock, taken also for an abandoned job, orders the job's reads before any
    // later change in a way the thread checker sees (Qt's own ordering of a
    // thread's end is through locks it cannot see).
    connect(thread, &QThread::finished, this, [this, thread, handover = m_handover, photoHeld = photo]() mutable {
        { const std::lock_guard<std::mutex> lock(handover->mutex); }
        photoHeld = QImage();
        m_running.erase(std::find_if(m_running.begin(), m_running.end(),
                                     [thread](const Running &job) { return job.thread == thread; }));
        thread->deleteLater();
        if (thread == m_thread)
            finish();
    });
    thread->start();
}

void DisplayPyramid::finish()
{
    Copies copies;
    {
        const std::lock_guard<std::mutex> lock(m_handover->mutex);
        copies = std::move(*m_handover->copies);
    }
    abandon();
    m_levels = std::move(copies.levels);
    m_levelsReady = true;
    m_onScreen = copies.onScreen;
    m_onScreenZoom = m_onScreen.isNull() ? 0.0f : copies.zoom;
    emit ready();
}

bool DisplayPyramid::isReady() const
{
    return m_levelsReady && !wantsOnScreen(m_zoom);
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
