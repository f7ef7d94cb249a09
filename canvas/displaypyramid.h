#ifndef DISPLAYPYRAMID_H
#define DISPLAYPYRAMID_H

#include <QColorSpace>
#include <QImage>
#include <QObject>
#include <QRect>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The copies of one state of a photo that the canvas draws, built on a worker
// thread so that painting never scales or converts the whole photo: halvings of
// the photo in sRGB, and from them the photo area-averaged to the size it has on
// screen at the zoom last asked for. Each job gets its images as values before
// its thread starts, and leaves its copies, a value, in a slot of its own under a
// mutex; the thread's finished signal, queued, then has the GUI thread take them.
//
// The history changes the photo in place. A job sharing its pixels then would make
// that change copy the whole photo, so cancel() stops every job (each checks
// between bands of rows) and waits for it before such a change: no job holds the
// photo afterwards.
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
    // A changed area is converted at once, on the GUI thread, up to this size;
    // the area of a few fills is far smaller.
    static constexpr qint64 MaximumPatchPixels = 4'000'000;

    explicit DisplayPyramid(QObject *parent = nullptr);
    ~DisplayPyramid() override;

    // Starts building the copies of photo (null: none) for showing it at zoom; the
    // copies of any other photo are dropped at once.
    void rebuild(const QImage &photo, float zoom);
    // The photo shown changed in place, only within changed: its copies stay shown
    // until those of the new state are ready, with changed, converted at once,
    // over them.
    void refresh(const QImage &photo, float zoom, const QRect &changed);
    // Starts making the copy for another zoom, once the levels are there; photo
    // is the same state rebuild() was given (read only where no level serves).
    void showAt(const QImage &photo, float zoom);
    // Starts again what cancel() stopped, when the photo did not change after all.
    void resume(const QImage &photo, float zoom);
    // Stops every job and waits for it; a job that had got to its end leaves its
    // copies. Afterwards no job shares the photo's pixels.
    void cancel();

    // The levels of the current state are built and, below 1, the copy for the
    // zoom last asked for too.
    bool isReady() const;
    // Levels to draw from, maybe those of an earlier state (see isCurrent()).
    bool hasLevels() const { return m_levelsReady; }
    // The levels are of the current state; if not, drawing them needs the patch over.
    bool isCurrent() const { return !m_stale; }
    // A job is running for the current state.
    bool isBuilding() const { return bool(m_current); }
    int levelCount() const { return int(m_levels.size()); }
    // Level 0 is the photo converted to sRGB, or null when the photo itself can be
    // shown; level k is half of level k - 1. Null until the levels are built.
    QImage level(int index) const;
    // The photo area-averaged to its size on screen at zoom, or null when there
    // is none for that zoom (yet).
    QImage onScreen(float zoom) const;
    // Where the levels of an earlier state are out of date, while they are shown;
    // invalid when they are not, or the area was too large to convert at once.
    QRect patchRect() const { return m_stale ? m_patchRect : QRect(); }
    // That area of the photo in sRGB; null when the photo needs no conversion and
    // its own pixels are drawn there.
    QImage patch() const { return m_stale ? m_patch : QImage(); }

signals:
    void ready();

private:
    struct Copies
    {
        std::vector<QImage> levels;
        QImage onScreen;
        float zoom = 1.0f;
        // Every step ran to its end.
        bool complete = false;
    };

    // What one job and the GUI thread share; the job's own, so an abandoned job
    // leaves its copies where nobody looks. The photo is the job's until it ends.
    struct Handover
    {
        std::atomic<bool> cancel{false};
        QImage photo;
        std::mutex mutex;
        std::optional<Copies> copies;
    };

    struct Job
    {
        QThread *thread;
        std::shared_ptr<Handover> handover;
    };

    void start(const QImage &photo, std::vector<QImage> levels, float zoom);
    static Copies makeCopies(const Handover &handover, std::vector<QImage> levels, float zoom, bool onScreen,
                             const QSize &size);
    // The copies are of a photo of that size, format and profile: a base to draw a
    // change of its pixels over.
    bool madeFrom(const QImage &photo) const;
    // Whether a copy for zoom is wanted and not there yet.
    bool wantsOnScreen(float zoom) const;
    void windUp(const std::shared_ptr<Handover> &handover);
    void take(Copies copies);
    // Lets a job under way run to its end unseen; it holds none of the canvas's copies.
    void abandon();

    std::vector<QImage> m_levels;
    bool m_levelsReady = false;
    bool m_stale = false;
    QImage m_onScreen;
    float m_onScreenZoom = 0.0f;
    float m_zoom = 1.0f;
    QSize m_photoSize;
    QImage::Format m_photoFormat = QImage::Format_Invalid;
    QColorSpace m_photoSpace;
    QRect m_patchRect;
    QImage m_patch;
    // The slot of the job for the current state; null when none runs.
    std::shared_ptr<Handover> m_current;
    // Every job not yet wound up, abandoned ones included.
    std::vector<Job> m_running;
};

#endif
