// How long a fill takes to stop once Cancel is pressed, on a 20-megapixel photo
// (path.jpg scaled up in code). Each case is first run once to learn how long it
// takes (up to a cap), then cancelled at many points spread over that time: a
// timer thread sets the observer's flag at the chosen moment and the time from
// then until fillRegion returns is the latency. Prints, per case, the largest
// latency and where in the run it fell. Measures; asserts nothing.
//
//   velmend-bench-cancel [--probes N] [--cap SECONDS] [--case NAME] [--at SECONDS]
//
// With --at, each case is cancelled once, at that moment, without a first run.

#include "maskgeometry.h"
#include "regionfill.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#include <time.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The processor time the calling thread has used: unlike the wall clock, it
// does not count the time the thread waited for a core on a busy machine.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Also notes the longest stretch without a poll, from the start of the run, in
// the fill thread's processor time.
class FlagObserver : public FillObserver
{
public:
    bool wasCanceled() override
    {
        note();
        return flag.load(std::memory_order_relaxed);
    }
    void start() { last = begun = threadSeconds(); }
    void note()
    {
        const double now = threadSeconds();
        if (now - last > longestGap) {
            longestGap = now - last;
            longestGapEnded = now - begun;
        }
        last = now;
    }
    std::atomic<bool> flag{false};
    double begun = 0, last = 0;
    double longestGap = 0;
    double longestGapEnded = 0;
};

// Sets the observer's flag after a delay unless the run ends first.
class CancelTimer
{
public:
    CancelTimer(FlagObserver &observer, Clock::duration delay)
        : thread([this, &observer, delay] {
              std::unique_lock lock(mutex);
              if (woken.wait_until(lock, Clock::now() + delay, [this] { return finished; }))
                  return;
              setAt = Clock::now();
              observer.flag.store(true, std::memory_order_relaxed);
          })
    {
    }
    // The moment the flag was set, or nothing when the run ended before.
    std::optional<Clock::time_point> stop()
    {
        {
            std::lock_guard lock(mutex);
            finished = true;
        }
        woken.notify_all();
        thread.join();
        return setAt;
    }

private:
    std::mutex mutex;
    std::condition_variable woken;
    bool finished = false;
    std::optional<Clock::time_point> setAt;
    std::thread thread;
};

struct Case
{
    QString name;
    FillRequest request;
};

QImage discMask(const QSize &size, const QPoint &centre, int radius)
{
    QImage mask(size, QImage::Format_ARGB32);
    mask.fill(0);
    QPainter painter(&mask);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::red);
    painter.drawEllipse(centre, radius, radius);
    return mask;
}

QImage rectMask(const QSize &size, const QRect &rect)
{
    QImage mask(size, QImage::Format_ARGB32);
    mask.fill(0);
    QPainter(&mask).fillRect(rect, Qt::red);
    return mask;
}

FillRequest request(const QImage &image, const QImage &mask, const QRect &source, FillMethod method)
{
    FillRequest r;
    r.image = image;
    r.mask = mask;
    r.maskBounds = MaskGeometry::maskBounds(mask);
    r.sourceRect = source;
    r.seed = 7;
    r.method = method;
    r.produceImage = false; // as the window asks
    return r;
}

std::vector<Case> cases(const QImage &photo)
{
    const QSize size = photo.size();
    const QPoint centre(size.width() / 2, size.height() / 2);
    // About 500,000 pixels.
    const QImage disc = discMask(size, centre, 400);
    const QRect around = MaskGeometry::sourceRectAround(MaskGeometry::maskBounds(disc), size);
    // About 5 megapixels, and a 12 x 12 source beside it.
    const QImage big = rectMask(size, QRect(centre - QPoint(1250, 1000), QSize(2500, 2000)));
    const QRect tiny(100, 100, 12, 12);
    QImage all(size, QImage::Format_ARGB32);
    all.fill(Qt::red);
    std::vector<Case> list;
    for (const FillMethod method : {FillMethod::Exact, FillMethod::MultiScale}) {
        const QString m = method == FillMethod::Exact ? QStringLiteral("exact") : QStringLiteral("multiscale");
        list.push_back({m + QStringLiteral("-disc-editor-source"), request(photo, disc, around, method)});
        list.push_back({m + QStringLiteral("-disc-whole-source"), request(photo, disc, QRect(), method)});
        list.push_back({m + QStringLiteral("-5mp-hole-12x12-source"), request(photo, big, tiny, method)});
        list.push_back({m + QStringLiteral("-whole-photo-masked"), request(photo, all, QRect(), method)});
    }
    return list;
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    int probes = 24;
    double cap = 30.0;
    QString only;
    double onlyAt = -1;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--probes"))
            probes = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--cap"))
            cap = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--case"))
            only = args[i + 1];
        else if (args[i] == QLatin1String("--at"))
            onlyAt = args[i + 1].toDouble();
    }
    QImage photo(QStringLiteral(VELMEND_PHOTOS_DIR "/path.jpg"));
    if (photo.isNull()) {
        std::fprintf(stderr, "cannot read path.jpg\n");
        return 1;
    }
    photo = photo.scaled(5600, 3500, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    std::printf("photo %dx%d, %d probes a case, runs capped at %.0f s\n", photo.width(), photo.height(), probes, cap);
    std::printf("%-36s %10s %8s %14s %14s %8s\n", "case", "run_s", "probes", "max_latency_ms", "at_s", "missed");
    double worst = 0;
    for (const Case &c : cases(photo)) {
        if (!only.isEmpty() && c.name != only)
            continue;
        std::vector<double> at;
        double runSeconds = cap;
        if (onlyAt >= 0) {
            at.push_back(onlyAt);
        } else {
            // How long the run takes, up to the cap.
            FlagObserver pilot;
            CancelTimer capTimer(pilot, std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(cap)));
            const Clock::time_point start = Clock::now();
            pilot.start();
            fillRegion(c.request, pilot);
            pilot.note();
            runSeconds = seconds(Clock::now() - start);
            capTimer.stop();
            std::printf("%-36s longest stretch without a poll: %.1f ms of processor time, ending at %.2f s of it\n",
                        qPrintable(c.name), 1000 * pilot.longestGap, pilot.longestGapEnded);
            // Early moments (set-up), then evenly over the run.
            at = {0.0, 0.002, 0.01, 0.03, 0.1, 0.2};
            for (int k = 1; k <= probes; ++k)
                at.push_back(runSeconds * k / (probes + 1));
        }
        double maxLatency = 0, maxAt = 0;
        int made = 0, missed = 0;
        for (const double t : at) {
            if (t >= runSeconds)
                continue;
            FlagObserver observer;
            CancelTimer timer(observer, std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t)));
            const Clock::time_point runStart = Clock::now();
            const FillResult result = fillRegion(c.request, observer);
            const Clock::time_point end = Clock::now();
            const std::optional<Clock::time_point> setAt = timer.stop();
            if (!setAt)
                continue; // ended before the flag was set
            ++made;
            if (result.outcome != FillOutcome::Canceled)
                ++missed; // the flag was set but the run still finished
            const double latency = seconds(end - *setAt);
            if (latency > maxLatency) {
                maxLatency = latency;
                maxAt = seconds(*setAt - runStart);
            }
        }
        worst = std::max(worst, maxLatency);
        std::printf("%-36s %10.2f %8d %14.1f %14.2f %8d\n", qPrintable(c.name), runSeconds, made, 1000 * maxLatency,
                    maxAt, missed);
        std::fflush(stdout);
    }
    std::printf("largest latency: %.1f ms\n", 1000 * worst);
    return 0;
}
