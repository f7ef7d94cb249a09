// What a small fill costs on a 100-megapixel photo against the same stroke on a
// 2.5-megapixel crop of it, in the engine and in the window (from the Velmend
// command to the wind-up), and what eight fills leave in the history. The
// paired figures are measured back to back in every iteration, so that their
// ratio holds on a shared, noisy machine.

#include "imagefile.h"
#include "imagehistory.h"
#include "mainwindow.h"
#include "maskgeometry.h"
#include "regionfill.h"
#include "scribblearea.h"
#include "startup.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace {

// 12000 x 8400 pixels, the forest path photograph enlarged; the crop is
// 1936 x 1296 around the stroke.
const QSize LargeSize(12000, 8400);
const QRect CropArea(5200, 3500, 1936, 1296);
// A short stroke, 9 pixels wide and about 280 long: roughly 2,400 pixels.
const QLine Stroke(QPoint(6000, 4000), QPoint(6240, 4150));

QImage makeLargePhoto()
{
    QImage image;
    if (!ImageFile::read(QStringLiteral(VELMEND_PHOTOS_DIR "/path.jpg"), &image))
        qFatal("cannot read path.jpg in %s", VELMEND_PHOTOS_DIR);
    return image.scaled(LargeSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

const QImage &largePhoto()
{
    static const QImage photo = makeLargePhoto();
    return photo;
}

QImage strokeMask(const QSize &size, const QPoint &shift)
{
    QImage mask(size, QImage::Format_ARGB32);
    mask.fill(0);
    QPainter painter(&mask);
    painter.setPen(QPen(QColor::fromRgba(0xffff0000), 9, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(Stroke.translated(-shift));
    return mask;
}

FillRequest strokeRequest(const QImage &image, const QPoint &shift)
{
    FillRequest request;
    request.image = image;
    request.mask = strokeMask(image.size(), shift);
    request.maskBounds = MaskGeometry::maskBounds(request.mask);
    request.sourceRect = MaskGeometry::sourceRectAround(request.maskBounds, image.size());
    request.seed = 11;
    request.produceImage = false;
    return request;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

qint64 statusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// The engine alone: the stroke on the crop, then on the whole photo.
void BM_SmallStrokeEngine(benchmark::State &state)
{
    const FillRequest crop = strokeRequest(largePhoto().copy(CropArea), CropArea.topLeft());
    const FillRequest full = strokeRequest(largePhoto(), QPoint());
    std::vector<double> cropMs, fullMs, ratios;
    for (auto _ : state) {
        FillObserver quiet;
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(fillRegion(crop, quiet));
        cropMs.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        benchmark::DoNotOptimize(fillRegion(full, quiet));
        fullMs.push_back(timer.nsecsElapsed() / 1e6);
        ratios.push_back(fullMs.back() / cropMs.back());
    }
    state.counters["crop_ms"] = median(cropMs);
    state.counters["full_ms"] = median(fullMs);
    state.counters["full_over_crop"] = median(ratios);
}

// The window, from the Velmend command to the wind-up, with the stroke painted
// through real mouse events.
class WindowRun
{
public:
    explicit WindowRun(const QImage &image)
    {
        if (!dir.isValid() || !image.save(dir.filePath(QStringLiteral("photo.bmp"))))
            qFatal("cannot write the benchmark's photo");
        start();
    }
    // The photo written from a picture made and released here, so that the
    // process holds nothing of it but what the window does.
    WindowRun()
    {
        if (!dir.isValid() || !makeLargePhoto().save(dir.filePath(QStringLiteral("photo.bmp"))))
            qFatal("cannot write the benchmark's photo");
    }
    void start()
    {
        window.setFillSeedSource([] { return 11u; });
        window.resize(1200, 900);
        window.show();
        window.loadFile(dir.filePath(QStringLiteral("photo.bmp")));
        canvas = window.findChild<ScribbleArea *>(QStringLiteral("scribbleArea"));
        velmendAct = window.findChild<QAction *>(QStringLiteral("velmendAct"));
    }

    // Paints the stroke where the view shows it, then fills; returns the fill's milliseconds.
    double strokeAndFill(const QPoint &shift)
    {
        canvas->setPenWidth(9);
        const QPoint from = canvas->viewOffsets() + Stroke.p1() - shift;
        const QPoint to = canvas->viewOffsets() + Stroke.p2() - shift;
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
        QElapsedTimer timer;
        timer.start();
        velmendAct->trigger();
        while (window.isFillRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return timer.nsecsElapsed() / 1e6;
    }

private:
    void send(QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(at), canvas->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &event);
    }

    QTemporaryDir dir;
    MainWindow window;
    ScribbleArea *canvas = nullptr;
    QAction *velmendAct = nullptr;
};

void BM_SmallStrokeWindow(benchmark::State &state)
{
    WindowRun crop(largePhoto().copy(CropArea));
    WindowRun full(largePhoto());
    std::vector<double> cropMs, fullMs, ratios;
    for (auto _ : state) {
        cropMs.push_back(crop.strokeAndFill(CropArea.topLeft()));
        fullMs.push_back(full.strokeAndFill(QPoint()));
        ratios.push_back(fullMs.back() / cropMs.back());
    }
    state.counters["crop_ms"] = median(cropMs);
    state.counters["full_ms"] = median(fullMs);
    state.counters["full_over_crop"] = median(ratios);
}

// The whole program's memory with a 100-megapixel photo open and eight fills
// done, measured alone: run with --benchmark_filter=WindowEightFills.
void BM_WindowEightFills(benchmark::State &state)
{
    for (auto _ : state) {
        WindowRun run;
        const qint64 before = statusKilobytes("VmRSS:");
        run.start();
        for (int n = 0; n < 8; ++n)
            run.strokeAndFill(QPoint(-n * 700, -n * 500));
        state.counters["rss_MB"] = double(statusKilobytes("VmRSS:")) / 1e3;
        state.counters["rss_before_open_MB"] = double(before) / 1e3;
        state.counters["peak_rss_MB"] = double(statusKilobytes("VmHWM:")) / 1e3;
    }
}

// Eight fills of small strokes kept in the history of a 100-megapixel photo.
void BM_HistoryEightFills(benchmark::State &state)
{
    for (auto _ : state) {
        const qint64 before = statusKilobytes("VmRSS:");
        ImageHistory history;
        history.setLoaded(largePhoto().copy());
        for (int n = 0; n < 8; ++n) {
            const QPoint shift(-n * 700, -n * 500);
            FillRequest request = strokeRequest(*history.currentImage(), shift);
            FillObserver quiet;
            const FillResult result = fillRegion(request, quiet);
            request = FillRequest();
            history.append(result.patch);
        }
        state.counters["image_MB"] = double(history.currentImage()->sizeInBytes()) / 1e6;
        state.counters["changes_MB"] = double(history.changeBytes()) / 1e6;
        state.counters["rss_growth_MB"] = double(statusKilobytes("VmRSS:") - before) / 1e3;
    }
}

// Eight fills, each of a fifth of a 5.6-megapixel photo, kept in the history
// against copies of the photo: what a change costs a changed pixel does not
// depend on the photo's size, and fills of a fifth of a 20-megapixel photo would
// take minutes each.
void BM_HistoryEightLargeFills(benchmark::State &state)
{
    for (auto _ : state) {
        ImageHistory history;
        history.setLoaded(largePhoto().scaled(3000, 1875, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        const QSize size = history.currentImage()->size();
        qint64 changed = 0;
        for (int n = 0; n < 8; ++n) {
            QImage mask(size, QImage::Format_ARGB32);
            mask.fill(0);
            QPainter painter(&mask);
            const QRect hole(150 + n * 190, 100 + (n % 4) * 180, 1340, 840); // a fifth of the photo
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 0, 0));
            painter.drawEllipse(hole.adjusted(-60, -60, 60, 60));
            painter.end();
            FillRequest request;
            request.image = *history.currentImage();
            request.mask = mask;
            request.maskBounds = MaskGeometry::maskBounds(mask);
            request.sourceRect = QRect(QPoint(), size);
            request.seed = 11;
            request.produceImage = false;
            FillObserver quiet;
            const FillResult result = fillRegion(request, quiet);
            request = FillRequest();
            changed += qint64(result.patch.targets.size());
            history.append(result.patch);
        }
        const double copy = double(history.currentImage()->sizeInBytes());
        state.counters["changed_share"] = double(changed) / 8.0 / double(size.width() * size.height());
        state.counters["changes_MB"] = double(history.changeBytes()) / 1e6;
        state.counters["changes_in_copies"] = double(history.changeBytes()) / copy;
        state.counters["bytes_per_changed_pixel"] = double(history.changeBytes()) / double(changed);
    }
}

} // namespace

BENCHMARK(BM_SmallStrokeEngine)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SmallStrokeWindow)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HistoryEightFills)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_HistoryEightLargeFills)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WindowEightFills)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    Startup::configureApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("peak_rss_MB=%.0f\n", double(statusKilobytes("VmHWM:")) / 1e3);
    return 0;
}
