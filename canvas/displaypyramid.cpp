#include "displaypyramid.h"

#include "displaycopies.h"
#include "viewgeometry.h"

#include <QtConcurrent/QtConcurrentRun>

DisplayPyramid::DisplayPyramid(QObject *parent) : QObject(parent)
{
}

DisplayPyramid::~DisplayPyramid()
{
    // The job's last step is short; waiting for it keeps no thread busy after the
    // canvas is gone.
    if (m_watcher) {
        m_cancel->store(true);
        m_watcher->waitForFinished();
    }
}

void DisplayPyramid::abandon()
{
    if (m_cancel)
        m_cancel->store(true);
    // Deleting the watcher also drops its finished signal if that is still queued.
    m_watcher.reset();
    m_cancel.reset();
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
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    m_watcher = std::make_unique<QFutureWatcher<Copies>>();
    connect(m_watcher.get(), &QFutureWatcherBase::finished, this, &DisplayPyramid::finish);
    // The photo goes by value: the history may change its own pixels meanwhile,
    // which then detach from the worker's.
    const bool onScreen = wantsOnScreen(zoom);
    const QSize size = ViewGeometry::zoomedSize(m_photoSize, zoom);
    m_watcher->setFuture(
        QtConcurrent::run([photo, levels = std::move(levels), zoom, onScreen, size, cancel = m_cancel]() mutable {
            Copies copies;
            copies.zoom = zoom;
            copies.levels = levels.empty() ? DisplayCopies::buildLevels(photo, SmallestExtent, cancel.get())
                                           : std::move(levels);
            if (onScreen && !cancel->load()) {
                const QImage &level = copies.levels[std::size_t(
                    ViewGeometry::pyramidLevel(zoom, int(copies.levels.size())))];
                copies.onScreen = DisplayCopies::reduced(level.isNull() ? photo : level, size);
            }
            return copies;
        }));
}

void DisplayPyramid::finish()
{
    Copies copies = m_watcher->result();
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
