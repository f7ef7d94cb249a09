// Every scorer on the same fills, one row per texture and hole shape: each
// scorer's candidates per second on one core, the fast one's also with a second
// core, and the fast scorer's speed-up over the reference on one core (x1) and
// two (x2). Each row times every column several times in turn and reports the
// medians; the summary after the table gives the slowest and the median row.

#include "benchtable.h"

#include "benchtextures.h"
#include "maskgeometry.h"
#include "regionfill.h"

#include <benchmark/benchmark.h>

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

const QSize PictureSize(640, 400);
constexpr int Rounds = 5;

struct Texture
{
    const char *name;
    QImage (*make)(const QSize &);
};

const Texture Textures[] = {
    {"sky", BenchTextures::smoothSky},
    {"bokeh", BenchTextures::bokeh},
    {"wall", BenchTextures::flatWall},
    {"moss", BenchTextures::fineTexture},
};

// Holes of 3,500 to 4,000 pixels, as a brush paints them.
QImage holeMask(const char *shape)
{
    QImage mask(PictureSize, QImage::Format_ARGB32);
    mask.fill(0);
    QPainter painter(&mask);
    const QColor red = QColor::fromRgba(0xffff0000);
    const QString name = QLatin1String(shape);
    if (name == QLatin1String("stroke")) {
        QPainterPath path(QPointF(150, 260));
        path.cubicTo(QPointF(240, 170), QPointF(380, 290), QPointF(470, 215));
        painter.setPen(QPen(red, 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
    } else if (name == QLatin1String("blob")) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(red);
        painter.drawEllipse(QPoint(320, 200), 28, 26);
        painter.drawEllipse(QPoint(346, 216), 22, 20);
        painter.drawEllipse(QPoint(300, 222), 20, 18);
    } else if (name == QLatin1String("rectangle")) {
        painter.fillRect(QRect(280, 170, 80, 46), red);
    } else { // a disc cut by the right edge of the picture
        painter.setPen(Qt::NoPen);
        painter.setBrush(red);
        painter.drawEllipse(QPoint(PictureSize.width(), 200), 48, 48);
    }
    return mask;
}

const char *const Shapes[] = {"stroke", "blob", "rectangle", "edge"};

struct Column
{
    const char *name;
    Scoring scoring;
    SecondCore secondCore;
};

// Millions of candidates per second. The last column is the production setting.
const Column Columns[] = {
    {"reference", Scoring::Reference, SecondCore::Off},
    {"portable", Scoring::Portable, SecondCore::Off},
    {"avx2", Scoring::Avx2, SecondCore::Off},
    {"avx512", Scoring::Fast, SecondCore::Off},
    {"two_cores", Scoring::Fast, SecondCore::WhenFree},
};
constexpr int ColumnCount = int(std::size(Columns));
constexpr int OneCoreFast = ColumnCount - 2;
constexpr int TwoCoresFast = ColumnCount - 1;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Ratios
{
    std::vector<double> oneCore, twoCores;
};

Ratios &ratios()
{
    static Ratios all;
    return all;
}

void tableRow(benchmark::State &state, const Texture &texture, const char *shape)
{
    FillRequest request;
    request.image = texture.make(PictureSize);
    if (request.image.isNull()) {
        state.SkipWithError("the picture cannot be made");
        return;
    }
    request.mask = holeMask(shape);
    request.maskBounds = MaskGeometry::maskBounds(request.mask);
    request.sourceRect = MaskGeometry::sourceRectAround(request.maskBounds, PictureSize);
    request.seed = 20261216;
    FillObserver observer;

    std::vector<double> seconds[ColumnCount];
    double candidates = 0;
    double visitsAhead = 0;
    for (auto _ : state) {
        QImage expected;
        for (int round = 0; round < Rounds; ++round) {
            // A different scorer goes first in each round, so that none always
            // runs on a cold or a warm cache.
            for (int k = 0; k < ColumnCount; ++k) {
                const int column = (k + round) % ColumnCount;
                request.scoring = Columns[column].scoring;
                request.secondCore = Columns[column].secondCore;
                const auto start = std::chrono::steady_clock::now();
                const FillResult result = fillRegion(request, observer);
                seconds[column].push_back(
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
                if (result.outcome != FillOutcome::Filled) {
                    state.SkipWithError("the fill did not run");
                    return;
                }
                if (column == TwoCoresFast)
                    visitsAhead += double(result.stats.visitsAhead) / double(result.stats.visits) / Rounds;
                if (expected.isNull()) {
                    expected = result.image;
                    candidates = double(result.stats.candidates);
                } else if (result.image != expected || double(result.stats.candidates) != candidates) {
                    state.SkipWithError("the scorers disagree");
                    return;
                }
            }
        }
    }
    double medianSeconds[ColumnCount];
    for (int column = 0; column < ColumnCount; ++column) {
        medianSeconds[column] = median(seconds[column]);
        state.counters[Columns[column].name] = candidates / medianSeconds[column] / 1e6;
    }
    const double oneCore = medianSeconds[0] / medianSeconds[OneCoreFast];
    const double twoCores = medianSeconds[0] / medianSeconds[TwoCoresFast];
    state.counters["x1"] = oneCore;
    state.counters["x2"] = twoCores;
    state.counters["ahead"] = visitsAhead; // share of the visits the second core scored
    state.counters["Mcand"] = candidates / 1e6;
    ratios().oneCore.push_back(oneCore);
    ratios().twoCores.push_back(twoCores);
}

} // namespace

namespace BenchTable {

void registerRows()
{
    for (const Texture &texture : Textures) {
        for (const char *shape : Shapes) {
            const std::string name = std::string("table/") + texture.name + "/" + shape;
            benchmark::RegisterBenchmark(name.c_str(), tableRow, texture, shape)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    }
}

void printSummary()
{
    const Ratios &all = ratios();
    if (all.oneCore.empty())
        return;
    std::printf("table: fast over reference, slowest row and median row: one core %.2fx, %.2fx; "
                "two cores %.2fx, %.2fx\n",
                *std::min_element(all.oneCore.begin(), all.oneCore.end()), median(all.oneCore),
                *std::min_element(all.twoCores.begin(), all.twoCores.end()), median(all.twoCores));
}

} // namespace BenchTable
