// Fill speed on real photographs: whole fills for small, medium and large holes,
// the reference and the fast scoring side by side on the large one, the peak
// memory of the large fill, and the mask scan that follows every stroke.

#include "benchtable.h"
#include "maskgeometry.h"
#include "regionfill.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImageReader>
#include <QFile>
#include <QPainter>

#include <chrono>
#include <map>

namespace {

struct HoleCase
{
    const char *photo;
    QSize scaledTo; // empty: as it is
    QPoint centre;
    int radius;
};

// small: an espresso cup's saucer edge; medium: a patch of grass; large: a
// 73,800-pixel hole in the forest path at 2000 x 1250.
const HoleCase Cases[] = {
    {"coffee.png", QSize(), QPoint(300, 300), 20},
    {"greenmeadow.jpg", QSize(), QPoint(640, 512), 60},
    {"path.jpg", QSize(2000, 1250), QPoint(1000, 700), 153},
};

QImage discMask(const QSize &size, const QPoint &centre, int radius)
{
    QImage mask(size, QImage::Format_ARGB32);
    mask.fill(0);
    QPainter painter(&mask);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(0xffff0000));
    painter.drawEllipse(centre, radius, radius);
    return mask;
}

const FillRequest &requestFor(int index)
{
    static std::map<int, FillRequest> requests;
    auto found = requests.find(index);
    if (found != requests.end())
        return found->second;
    const HoleCase &c = Cases[index];
    QImageReader reader(QStringLiteral(VELMEND_PHOTOS_DIR "/") + QLatin1String(c.photo));
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        qFatal("cannot read %s", c.photo);
    if (!c.scaledTo.isEmpty())
        image = image.scaled(c.scaledTo, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    FillRequest request;
    request.image = image.convertToFormat(QImage::Format_RGB32);
    request.mask = discMask(image.size(), c.centre, c.radius);
    request.maskBounds = MaskGeometry::maskBounds(request.mask);
    request.sourceRect = MaskGeometry::sourceRectAround(request.maskBounds, image.size());
    request.seed = 12345;
    return requests.emplace(index, request).first->second;
}

// Resets the kernel's peak resident size so that the next reading covers only
// what follows.
void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double peakMemoryMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

void fill(benchmark::State &state)
{
    const FillRequest &request = requestFor(int(state.range(0)));
    FillObserver observer;
    FillStats stats;
    resetPeakMemory();
    for (auto _ : state) {
        FillResult result = fillRegion(request, observer);
        if (result.outcome != FillOutcome::Filled)
            state.SkipWithError("the fill did not run");
        stats = result.stats;
        benchmark::DoNotOptimize(result.image);
    }
    state.SetItemsProcessed(state.iterations()); // fills per second
    state.counters["masked_pixels"] = double(stats.maskedPixels);
    state.counters["candidates"] = double(stats.candidates);
    state.counters["candidates_per_s"] =
        benchmark::Counter(double(stats.candidates) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = peakMemoryMB();
}
BENCHMARK(fill)->ArgName("hole")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The reference, the portable, the AVX2 and the fast scoring on one core and the
// fast one on two, on the same large fill, in one run; processors without AVX-512
// get the AVX2 or the portable one.
void scoringSpeedup(benchmark::State &state)
{
    FillRequest request = requestFor(2);
    FillObserver observer;
    double seconds[5] = {};
    const Scoring scorings[5] = {Scoring::Reference, Scoring::Portable, Scoring::Avx2, Scoring::Fast, Scoring::Fast};
    double candidates = 0;
    double visitsAhead = 0;
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i) {
            request.scoring = scorings[i];
            request.secondCore = i == 4 ? SecondCore::WhenFree : SecondCore::Off;
            const auto start = std::chrono::steady_clock::now();
            const FillResult result = fillRegion(request, observer);
            seconds[i] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            candidates = double(result.stats.candidates);
            if (i == 4)
                visitsAhead = double(result.stats.visitsAhead) / double(result.stats.visits);
        }
    }
    const double runs = double(state.iterations());
    state.counters["reference_Mcand_per_s"] = candidates * runs / seconds[0] / 1e6;
    state.counters["portable_Mcand_per_s"] = candidates * runs / seconds[1] / 1e6;
    state.counters["avx2_Mcand_per_s"] = candidates * runs / seconds[2] / 1e6;
    state.counters["fast_Mcand_per_s"] = candidates * runs / seconds[3] / 1e6;
    state.counters["two_cores_Mcand_per_s"] = candidates * runs / seconds[4] / 1e6;
    state.counters["speedup"] = seconds[0] / seconds[3];
    state.counters["speedup_two_cores"] = seconds[0] / seconds[4];
    state.counters["ahead"] = visitsAhead; // share of the visits the second core scored
}
BENCHMARK(scoringSpeedup)->Unit(benchmark::kSecond)->Iterations(1);

// The scan at the end of every stroke on a 24-megapixel photo's mask.
void maskRelease(benchmark::State &state)
{
    const QImage mask = discMask(QSize(6000, 4000), QPoint(3000, 2000), 200);
    for (auto _ : state) {
        const QRect bounds = MaskGeometry::maskBounds(mask);
        benchmark::DoNotOptimize(MaskGeometry::sourceRectAround(bounds, mask.size()));
    }
}
BENCHMARK(maskRelease)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QImageReader::setAllocationLimit(4096); // photos of 100 megapixels and more
    benchmark::Initialize(&argc, argv);
    BenchTable::registerRows();
    benchmark::RunSpecifiedBenchmarks();
    BenchTable::printSummary();
    benchmark::Shutdown();
    return 0;
}
