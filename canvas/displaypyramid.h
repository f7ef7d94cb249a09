#ifndef DISPLAYPYRAMID_H
#define DISPLAYPYRAMID_H

#include <QImage>
#include <QObject>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The copies of one state of a photo that the canvas draws, built on a worker
// thread so that painting never scales or converts the whole photo: halvings of
// the photo in sRGB, and from them the photo area-averaged to the size it has on
// screen at the zoom last asked for. Each job runs on a thread of its own, gets
// its images as values before the thread starts, and leaves its copies, a value,
// in a slot of its own under a mutex; the thread's finished signal, queued, then
// has the GUI thread take them. The copies of an earlier state are dropped at once.
class QThread;

class DisplayPyramid : public QObject
{
    Q_OBJECT

public:
    // Levels stop halving once the longer side is at most this.
    static constexpr int SmallestExtent = 64;
    // No on-screen copy larger than this (at zooms just below 1 on the largest
    // photos); those views are drawn from the nearest level.
    static constexpr qint64 MaximumOnScreenPixels = 24'000'000;

    explicit DisplayPyramid(QObject *parent = nullptr);
    ~DisplayPyramid() override;

    // Starts building the copies of photo (null: none) for showing it at zoom.
    void rebuild(const QImage &photo, float zoom);
    // Starts making the copy for another zoom, once the levels are there; photo
    // is the same state rebuild() was given (read only where no level serves).
    void showAt(const QImage &photo, float zoom);

    // The levels are built and, below 1, the copy for the zoom last asked for too.
    bool isReady() const;
    bool hasLevels() const { return m_levelsReady; }
    int levelCount() const { return int(m_levels.size()); }
    // Level 0 is the photo converted to sRGB, or null when the photo itself can be
    // shown; level k is half of level k - 1. Null until the levels are built.
    QImage level(int index) const;
    // The photo area-averaged to its size on screen at zoom, or null when there
    // is none for that zoom (yet).
    QImage onScreen(float zoom) const;

signals:
    void ready();

private:
    struct Copies
    {
        std::vector<QImage> levels;
        QImage onScreen;
        float zoom = 1.0f;
    };

    // What one job and the GUI thread share; the job's own, so an abandoned job
    // leaves its copies where nobody looks.
    struct Handover
    {
        std::atomic<bool> cancel{false};
        std::mutex mutex;
        std::optional<Copies> copies;
    };

    void start(const QImage &photo, std::vector<QImage> levels, float zoom);
    // Whether a copy for zoom is wanted and not there yet.
    bool wantsOnScreen(float zoom) const;
    void finish();
    // Lets a job under way run to its end unseen; it holds nothing of the canvas.
    void abandon();

    std::vector<QImage> m_levels;
    bool m_levelsReady = false;
    QImage m_onScreen;
    float m_onScreenZoom = 0.0f;
    float m_zoom = 1.0f;
    QSize m_photoSize;
    // The current job's thread and slot; null when none runs for the current state.
    QThread *m_thread = nullptr;
    std::shared_ptr<Handover> m_handover;
    // Every job not yet wound up, abandoned ones included.
    struct Running
    {
        QThread *thread;
        std::shared_ptr<Handover> handover;
    };
    std::vector<Running> m_running;
};

#endif
