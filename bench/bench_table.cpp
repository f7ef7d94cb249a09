// Every scorer on the same fills, one row per picture and hole: each scorer's
// candidates per second and nanoseconds per candidate on one core, the fast one's
// also with a second core, and the fast scorer's speed-up over the reference on
// one core (x1) and two (x2). Each row times every column several times in turn
// and reports the medians; the summary after the table lists every row's figures,
// the slowest and the median row of each kind, and what the same hole costs on
// the same photograph at camera size.
//
// Two kinds of rows:
// - synthetic: textures made in code (sky, bokeh, wall) and a crop of moss, each
//   with four hole shapes of 3,500 to 4,000 pixels;
// - photo: holes placed on the shared photographs over smooth areas (a dark
//   backdrop, crema, a glossy saucer, a sky gap in the canopy), out-of-focus blur,
//   texture (wood, grass blades, moss, the trail) and the photo's edges, with the
//   source rectangle the editor derives; and one stroke in the moss of the forest
//   path at three scales: the 1600-pixel photograph, and the photograph enlarged
//   to camera sizes (6000 x 3750 and 12000 x 8400). The stroke keeps its size in
//   pixels and its relative place, and the source rectangle its share of the photo
//   (the lower half; at 12000 x 8400 the centre quarter, to keep the row short),
//   so that the rows visit alike and differ in how far apart in memory the
//   candidates lie: the source region grows from 3 MB to 45 MB and 100 MB in each
//   copy the scorers read;
// - large: a disc of 500,000 pixels in the forest path enlarged to 20 megapixels,
//   source rectangle as the editor derives it, timed in the reference and the
//   production columns only (the reference takes half a minute a fill).
//
// What a row's time covers. A fill first copies its regions into the scorers'
// buffers (set-up), then visits. The observer notes when it is first polled,
// just before the first visit: ns per candidate is the time from there to the
// end of the fill over the candidates, the visits' own cost, while the x1 and x2
// speed-ups compare whole fills. Every column does exactly the same visits: the
// table checks that their candidates, patches and the generator's final state
// agree.

#include "benchtable.h"

#include "benchtextures.h"
#include "maskgeometry.h"
#include "regionfill.h"

#include <benchmark/benchmark.h>

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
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

// 20 megapixels in the forest path's proportions.
const QSize TwentySize(5477, 3652);

// The shared photographs, and the forest path enlarged to camera sizes as a
// camera would have taken it: made in memory once, never written anywhere.
enum class Photo { Coffee, Meadow, Path, PathCamera, PathLarge, PathTwenty };

QImage readPhoto(const char *file)
{
    QImageReader reader(QStringLiteral(VELMEND_PHOTOS_DIR "/") + QLatin1String(file));
    reader.setAutoTransform(true);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

const QImage &photo(Photo which)
{
    static std::map<Photo, QImage> made;
    if (auto found = made.find(which); found != made.end())
        return found->second;
    QImage image;
    switch (which) {
    case Photo::Coffee:
        image = readPhoto("coffee.png");
        break;
    case Photo::Meadow:
        image = readPhoto("greenmeadow.jpg");
        break;
    case Photo::Path:
        image = readPhoto("path.jpg");
        break;
    case Photo::PathCamera:
        image = photo(Photo::Path).scaled(QSize(6000, 3750), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        break;
    case Photo::PathLarge:
        image = photo(Photo::Path).scaled(QSize(12000, 8400), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        break;
    case Photo::PathTwenty:
        image = photo(Photo::Path).scaled(TwentySize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        break;
    }
    return made.emplace(which, image.convertToFormat(QImage::Format_RGB32)).first->second;
}

// A hole in the coordinates of the photograph as it is stored, or, on an enlarged
// copy, of the same size at the same relative place.
struct Hole
{
    enum Kind { Disc, Stroke } kind;
    QPointF points[3]; // Disc: the centre; Stroke: a quadratic curve's start, control and end
    double size;       // Disc: the radius; Stroke: the pen's width
};

struct PhotoRow
{
    const char *name;
    Photo photo;
    QSize original; // the size the hole is given in
    Hole hole;
    // Where the source may come from, as a share of the photo's width and height;
    // empty: as the editor derives it around the hole.
    QRectF source;
    int rounds;
    // Only the reference and the production columns: the others add nothing at
    // this size but minutes.
    bool productionOnly = false;
};

const QSize CoffeeSize(600, 400);
const QSize MeadowSize(1280, 1024);
const QSize PathSize(1600, 1000);
// The lower half of the forest path: moss, ferns, the trail and the trunks' feet.
const QRectF LowerHalf(0.0, 0.5, 1.0, 0.5);
const QRectF CentreQuarter(0.25, 0.25, 0.5, 0.5);
// A stroke over the moss between the trail and the trunks on the right.
const Hole MossStroke{Hole::Stroke, {QPointF(1000, 760), QPointF(1150, 700), QPointF(1300, 820)}, 12};

const PhotoRow PhotoRows[] = {
    // The dark, smooth backdrop behind the cup, cut by the top and left edges.
    {"coffee/backdrop_corner", Photo::Coffee, CoffeeSize, {Hole::Disc, {QPointF(20, 20)}, 40}, {}, Rounds},
    // The crema's smooth gradient inside the cup.
    {"coffee/crema", Photo::Coffee, CoffeeSize, {Hole::Disc, {QPointF(285, 148)}, 30}, {}, Rounds},
    // The glossy red saucer left of the cup.
    {"coffee/saucer",
     Photo::Coffee,
     CoffeeSize,
     {Hole::Stroke, {QPointF(125, 190), QPointF(105, 260), QPointF(140, 325)}, 14},
     {},
     Rounds},
    // Wood grain of the table, right of the saucer.
    {"coffee/wood", Photo::Coffee, CoffeeSize, {Hole::Disc, {QPointF(535, 300)}, 35}, {}, Rounds},
    // Out-of-focus grass at the top: bokeh-like blur.
    {"meadow/blur", Photo::Meadow, MeadowSize, {Hole::Disc, {QPointF(640, 110)}, 40}, {}, Rounds},
    // The same blur cut by the top edge, as a sky gradient at the top often is.
    {"meadow/blur_edge", Photo::Meadow, MeadowSize, {Hole::Disc, {QPointF(1000, 0)}, 55}, {}, Rounds},
    // Sharp blades in front.
    {"meadow/blades",
     Photo::Meadow,
     MeadowSize,
     {Hole::Stroke, {QPointF(400, 700), QPointF(600, 640), QPointF(820, 760)}, 12},
     {},
     Rounds},
    // Bright sky and branches between the trunks, cut by the top edge.
    {"path/canopy_edge", Photo::Path, PathSize, {Hole::Disc, {QPointF(290, 0)}, 50}, {}, Rounds},
    // Along the dirt trail.
    {"path/trail",
     Photo::Path,
     PathSize,
     {Hole::Stroke, {QPointF(470, 560), QPointF(380, 760), QPointF(385, 960)}, 14},
     {},
     Rounds},
    // Across a trunk and the forest behind it.
    {"path/trunk",
     Photo::Path,
     PathSize,
     {Hole::Stroke, {QPointF(880, 200), QPointF(930, 330), QPointF(960, 460)}, 12},
     {},
     Rounds},
    // Moss and ferns.
    {"path/moss", Photo::Path, PathSize, {Hole::Disc, {QPointF(1150, 800)}, 40}, {}, Rounds},
    // One stroke at three scales (see above).
    {"scale/moss_1600", Photo::Path, PathSize, MossStroke, LowerHalf, Rounds},
    {"scale/moss_6000", Photo::PathCamera, PathSize, MossStroke, LowerHalf, Rounds},
    {"scale/moss_12000", Photo::PathLarge, PathSize, MossStroke, CentreQuarter, 3},
    // A 500,000-pixel disc (pi 399^2) in the moss and ferns of a 20-megapixel photo.
    {"large/disc_500k_20mp", Photo::PathTwenty, TwentySize, {Hole::Disc, {QPointF(2900, 2400)}, 399}, {}, 3, true},
};

QImage photoMask(const PhotoRow &row, const QSize &size)
{
    const Hole &hole = row.hole;
    QImage mask(size, QImage::Format_ARGB32);
    mask.fill(0);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The hole keeps its size and moves to its relative place.
    const QPointF shift(hole.points[0].x() * (double(size.width()) / row.original.width() - 1),
                        hole.points[0].y() * (double(size.height()) / row.original.height() - 1));
    painter.translate(shift);
    const QColor red = QColor::fromRgba(0xffff0000);
    if (hole.kind == Hole::Disc) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(red);
        painter.drawEllipse(hole.points[0], hole.size, hole.size);
    } else {
        QPainterPath path(hole.points[0]);
        path.quadTo(hole.points[1], hole.points[2]);
        painter.setPen(QPen(red, hole.size, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
    }
    return mask;
}

struct Column
{
    const char *name;
    Scoring scoring;
    SecondCore secondCore;
};

// The last column is the production setting.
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

// Notes when the visits begin: the first poll comes once the set-up is done.
class VisitClock : public FillObserver
{
public:
    bool wasCanceled() override
    {
        if (!started) {
            firstVisit = std::chrono::steady_clock::now();
            started = true;
        }
        return false;
    }

    std::chrono::steady_clock::time_point firstVisit;
    bool started = false;
};

struct RowFigures
{
    std::string name;
    bool photo = false;
    double masked = 0, visits = 0, candidates = 0;
    double setupMs[ColumnCount] = {}; // the median fill's less the median visits'
    double fillMs[ColumnCount] = {};
    double nsPerCandidate[ColumnCount] = {}; // visits only
    double oneCore = 0, twoCores = 0;
};

std::vector<RowFigures> &rows()
{
    static std::vector<RowFigures> all;
    return all;
}

double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times every column in turn, round after round, and records the medians.
void timeColumns(benchmark::State &state, FillRequest request, const std::string &name, bool isPhoto, int rounds,
                 bool productionOnly = false)
{
    request.maskBounds = MaskGeometry::maskBounds(request.mask);
    request.seed = 20261216;
    request.produceImage = false;

    std::vector<double> fillSeconds[ColumnCount], visitSeconds[ColumnCount];
    FillStats expected;
    FillPatch expectedPatch;
    bool first = true;
    double visitsAhead = 0;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            // A different scorer goes first in each round, so that none always
            // runs on a cold or a warm cache.
            for (int k = 0; k < ColumnCount; ++k) {
                const int column = (k + round) % ColumnCount;
                if (productionOnly && column != 0 && column != OneCoreFast && column != TwoCoresFast)
                    continue;
                request.scoring = Columns[column].scoring;
                request.secondCore = Columns[column].secondCore;
                VisitClock clock;
                const auto start = std::chrono::steady_clock::now();
                const FillResult result = fillRegion(request, clock);
                fillSeconds[column].push_back(since(start));
                visitSeconds[column].push_back(since(clock.firstVisit));
                benchmark::DoNotOptimize(result.patch);
                if (result.outcome != FillOutcome::Filled) {
                    state.SkipWithError("the fill did not run");
                    return;
                }
                if (column == TwoCoresFast)
                    visitsAhead += double(result.stats.visitsAhead) / double(result.stats.visits) / rounds;
                const FillStats &s = result.stats;
                if (first) {
                    expected = s;
                    expectedPatch = result.patch;
                    first = false;
                } else if (s.candidates != expected.candidates || s.generatorState != expected.generatorState
                           || result.patch.sources != expectedPatch.sources) {
                    state.SkipWithError("the scorers disagree");
                    return;
                }
            }
        }
    }
    RowFigures figures;
    figures.name = name;
    figures.photo = isPhoto;
    figures.masked = double(expected.maskedPixels);
    figures.visits = double(expected.visits);
    figures.candidates = double(expected.candidates);
    for (int column = 0; column < ColumnCount; ++column) {
        if (fillSeconds[column].empty())
            continue;
        figures.fillMs[column] = median(fillSeconds[column]) * 1e3;
        const double visitMs = median(visitSeconds[column]) * 1e3;
        figures.setupMs[column] = figures.fillMs[column] - visitMs;
        figures.nsPerCandidate[column] = visitMs * 1e6 / figures.candidates;
        state.counters[Columns[column].name] = figures.candidates / (figures.fillMs[column] / 1e3) / 1e6;
    }
    figures.oneCore = figures.fillMs[0] / figures.fillMs[OneCoreFast];
    figures.twoCores = figures.fillMs[0] / figures.fillMs[TwoCoresFast];
    state.counters["x1"] = figures.oneCore;
    state.counters["x2"] = figures.twoCores;
    state.counters["ref_ns"] = figures.nsPerCandidate[0];
    state.counters["fast_ns"] = figures.nsPerCandidate[OneCoreFast];
    state.counters["two_ns"] = figures.nsPerCandidate[TwoCoresFast];
    state.counters["ahead"] = visitsAhead; // share of the visits the second core scored
    state.counters["Mcand"] = figures.candidates / 1e6;
    state.SetItemsProcessed(std::int64_t(figures.candidates) * std::int64_t(rounds) * ColumnCount);
    rows().push_back(figures);
}

void syntheticRow(benchmark::State &state, const Texture &texture, const char *shape)
{
    FillRequest request;
    request.image = texture.make(PictureSize);
    if (request.image.isNull()) {
        state.SkipWithError("the picture cannot be made");
        return;
    }
    request.mask = holeMask(shape);
    request.sourceRect = MaskGeometry::sourceRectAround(MaskGeometry::maskBounds(request.mask), PictureSize);
    timeColumns(state, request, std::string(texture.name) + "/" + shape, false, Rounds);
}

void photoRow(benchmark::State &state, const PhotoRow &row)
{
    FillRequest request;
    request.image = photo(row.photo);
    if (request.image.isNull()) {
        state.SkipWithError("the photograph cannot be read");
        return;
    }
    const QSize size = request.image.size();
    request.mask = photoMask(row, size);
    if (row.source.isEmpty()) {
        request.sourceRect = MaskGeometry::sourceRectAround(MaskGeometry::maskBounds(request.mask), size);
    } else {
        request.sourceRect = QRectF(row.source.x() * size.width(), row.source.y() * size.height(),
                                    row.source.width() * size.width(), row.source.height() * size.height())
                                 .toAlignedRect()
                                 .intersected(request.image.rect());
    }
    timeColumns(state, request, row.name, true, row.rounds, row.productionOnly);
}

const RowFigures *findRow(const char *name)
{
    for (const RowFigures &r : rows()) {
        if (r.name == name)
            return &r;
    }
    return nullptr;
}

// The scale rows' whole fills are mostly set-up, and the large hole is a kind
// of its own, so they are summed up apart from the other photo rows.
std::string groupOf(const RowFigures &r)
{
    for (const char *group : {"scale/", "large/"}) {
        if (r.name.rfind(group, 0) == 0)
            return group;
    }
    return std::string();
}

void printRatios(const char *kind, bool photo, const std::string &group)
{
    std::vector<double> oneCore, twoCores;
    for (const RowFigures &r : rows()) {
        if (r.photo == photo && groupOf(r) == group) {
            oneCore.push_back(r.oneCore);
            twoCores.push_back(r.twoCores);
        }
    }
    if (oneCore.empty())
        return;
    std::printf("%s rows (%zu): fast over reference, slowest and median row: one core %.2fx, %.2fx; "
                "two cores %.2fx, %.2fx\n",
                kind, oneCore.size(), *std::min_element(oneCore.begin(), oneCore.end()), median(oneCore),
                *std::min_element(twoCores.begin(), twoCores.end()), median(twoCores));
}

} // namespace

namespace BenchTable {

void registerRows()
{
    for (const Texture &texture : Textures) {
        for (const char *shape : Shapes) {
            const std::string name = std::string("table/") + texture.name + "/" + shape;
            benchmark::RegisterBenchmark(name.c_str(), syntheticRow, texture, shape)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (const PhotoRow &row : PhotoRows) {
        const std::string name = std::string("table/") + row.name;
        benchmark::RegisterBenchmark(name.c_str(), photoRow, row)->Iterations(1)->Unit(benchmark::kMillisecond);
    }
}

void printSummary()
{
    if (rows().empty())
        return;
    std::printf("\nns per candidate in the visits, medians; x1, x2: whole fills, "
                "reference over fast on one core and two\n");
    std::printf("%-22s %8s %8s %6s %8s %8s %8s %8s %8s %6s %6s\n", "row", "masked", "visits", "Mcand", "ref",
                "portable", "avx2", "avx512", "2 cores", "x1", "x2");
    for (const RowFigures &r : rows()) {
        std::printf("%-22s %8.0f %8.0f %6.1f", r.name.c_str(), r.masked, r.visits, r.candidates / 1e6);
        for (int column = 0; column < ColumnCount; ++column)
            std::printf(" %8.2f", r.nsPerCandidate[column]);
        std::printf(" %6.2f %6.2f\n", r.oneCore, r.twoCores);
    }
    std::printf("set-up in ms (reference, fast):");
    for (const RowFigures &r : rows()) {
        if (r.setupMs[OneCoreFast] >= 5)
            std::printf(" %s %.0f, %.0f;", r.name.c_str(), r.setupMs[0], r.setupMs[OneCoreFast]);
    }
    std::printf("\n");
    printRatios("synthetic", false, "");
    printRatios("photo", true, "");
    printRatios("scale", true, "scale/");
    for (const RowFigures &r : rows()) {
        if (groupOf(r) == "large/")
            std::printf("%s, whole fills: reference %.2f s, fast %.2f s (%.2fx), two cores %.2f s (%.2fx)\n",
                        r.name.c_str(), r.fillMs[0] / 1e3, r.fillMs[OneCoreFast] / 1e3, r.oneCore,
                        r.fillMs[TwoCoresFast] / 1e3, r.twoCores);
    }
    // The memory penalty: the same hole at camera size against 1600 pixels.
    const RowFigures *small = findRow("scale/moss_1600");
    for (const char *large : {"scale/moss_6000", "scale/moss_12000"}) {
        const RowFigures *big = findRow(large);
        if (!small || !big)
            continue;
        std::printf("%s over scale/moss_1600, ns per candidate: reference %.2fx, avx512 %.2fx, two cores %.2fx\n",
                    large, big->nsPerCandidate[0] / small->nsPerCandidate[0],
                    big->nsPerCandidate[OneCoreFast] / small->nsPerCandidate[OneCoreFast],
                    big->nsPerCandidate[TwoCoresFast] / small->nsPerCandidate[TwoCoresFast]);
    }
}

} // namespace BenchTable
