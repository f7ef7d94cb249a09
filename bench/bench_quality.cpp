// How close each fill method comes to the truth: holes cut from real photos,
// filled by the exact and the multi-scale method, compared with what the photo
// held there. Prints PSNR and SSIM over the hole, a texture distance (between
// the histograms of gradient magnitude of the filled hole and of the truth: a
// blurred fill has too many weak gradients) and each method's time, per case
// and as medians, and writes a montage per case. A second part times both
// methods on a 500,000-pixel hole in a 20-megapixel photo.
//
//   velmend-bench-quality [--out DIR] [--case NAME] [--skip-quality] [--skip-large] [--runs N] [--seed N]

#include "enginetestsupport.h"
#include "maskgeometry.h"
#include "regionfill.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// A photograph's pixels, upright.
bool readPhotograph(const QString &path, QImage *image)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    *image = reader.read();
    return !image->isNull();
}

enum class Shape { Blob, Stroke, Rect, Edge, Ellipse };

struct QualityCase
{
    const char *name;
    const char *photo;
    const char *kind; // what the hole covers
    Shape shape;
    QRect box;        // where the shape lies, in photo pixels
    bool wholeSource = false; // the whole photo as the source, not the rectangle the editor derives
    QRect second = QRect();   // an ellipse's second one, over what sticks out of the first
};

// Places chosen by looking at the photos: see the README's table of cases.
const QualityCase Cases[] = {
    {"sky-gaps-blob", "path.jpg", "sky (gaps)", Shape::Blob, QRect(440, 20, 110, 90)},
    {"sky-edge", "path.jpg", "sky (gaps)", Shape::Edge, QRect(600, 0, 120, 70)},
    {"bark-stroke", "path.jpg", "texture (bark)", Shape::Stroke, QRect(900, 150, 60, 260)},
    {"trunk-across-blob", "path.jpg", "boundary", Shape::Blob, QRect(880, 260, 110, 110)},
    {"trunks-floor-rect", "path.jpg", "boundary", Shape::Rect, QRect(1080, 430, 90, 120)},
    {"trail-blob", "path.jpg", "texture (gravel)", Shape::Blob, QRect(340, 760, 90, 110)},
    {"trail-edge-rect", "path.jpg", "boundary", Shape::Rect, QRect(395, 650, 70, 90)},
    {"moss-blob", "path.jpg", "texture (grass)", Shape::Blob, QRect(950, 740, 150, 130)},
    {"ferns-stroke", "path.jpg", "texture (grass)", Shape::Stroke, QRect(1200, 800, 250, 120)},
    {"floor-bottom-edge", "path.jpg", "texture (grass)", Shape::Edge, QRect(700, 930, 140, 70)},
    {"bokeh-blob", "greenmeadow.jpg", "bokeh", Shape::Blob, QRect(560, 40, 150, 120)},
    {"bokeh-top-edge", "greenmeadow.jpg", "bokeh", Shape::Edge, QRect(250, 0, 160, 80)},
    {"blur-to-sharp-rect", "greenmeadow.jpg", "boundary", Shape::Rect, QRect(820, 230, 90, 140)},
    {"grass-stroke", "greenmeadow.jpg", "texture (grass)", Shape::Stroke, QRect(300, 650, 300, 150)},
    {"grass-blob", "greenmeadow.jpg", "texture (grass)", Shape::Blob, QRect(900, 700, 140, 140)},
    {"table-blob", "coffee.png", "texture (wood)", Shape::Blob, QRect(490, 260, 70, 70)},
    {"table-right-edge", "coffee.png", "texture (wood)", Shape::Edge, QRect(540, 120, 60, 70)},
    {"saucer-smooth-blob", "coffee.png", "smooth", Shape::Blob, QRect(380, 300, 50, 40)},
    {"saucer-rim-blob", "coffee.png", "boundary", Shape::Blob, QRect(450, 150, 60, 60)},
    {"saucer-table-stroke", "coffee.png", "boundary", Shape::Stroke, QRect(60, 270, 90, 80)},
    {"dark-table-rect", "coffee.png", "boundary", Shape::Rect, QRect(30, 40, 60, 50)},
};

// An object to remove, with no truth to compare with, and holes in the same
// photo: whether the structure behind carries on through the hole is judged by
// eye on the montage. The photos come from Debian's mate-backgrounds (GPL-2+;
// apt-get install mate-backgrounds); a case whose photo is missing is skipped.
const QualityCase Subjects[] = {
    // A ladybird on a grass stem crossing a blurred background: the stem should
    // carry on through the hole, the bokeh should not grow into it.
    {"ladybird-on-stem", "/usr/share/backgrounds/mate/nature/LadyBird.jpg", "stem before bokeh", Shape::Ellipse,
     QRect(1636, 684, 318, 292), false, QRect(1740, 900, 90, 90)},
    // The same with the source widened to the whole photo, as a user may drag it:
    // the derived rectangle is only a little taller than the hole, and holds
    // little of the stem over the blue flower that the hole's left edge meets.
    {"ladybird-whole-source", "/usr/share/backgrounds/mate/nature/LadyBird.jpg", "stem before bokeh",
     Shape::Ellipse, QRect(1636, 684, 318, 292), true, QRect(1740, 900, 90, 90)},
    // Holes of the same size over the bare stem further up and over the edge of
    // the leaf below it, where the original shows what should be there.
    {"stem-bare", "/usr/share/backgrounds/mate/nature/LadyBird.jpg", "stem before bokeh", Shape::Ellipse,
     QRect(1141, 564, 318, 292)},
    {"leaf-edge", "/usr/share/backgrounds/mate/nature/LadyBird.jpg", "leaf before bokeh", Shape::Ellipse,
     QRect(841, 854, 318, 292)},
};

QImage maskFor(const QSize &size, const QualityCase &c)
{
    QImage mask(size, QImage::Format_ARGB32);
    mask.fill(0);
    QPainter painter(&mask);
    const QColor red = QColor::fromRgba(0xffff0000u);
    const QRectF box(c.box);
    switch (c.shape) {
    case Shape::Blob: {
        // An irregular blob: an ellipse with two smaller lobes.
        painter.setPen(Qt::NoPen);
        painter.setBrush(red);
        painter.drawEllipse(box.adjusted(box.width() * 0.1, box.height() * 0.1, -box.width() * 0.1, -box.height() * 0.1));
        painter.drawEllipse(QRectF(box.left(), box.top() + box.height() * 0.3, box.width() * 0.5, box.height() * 0.45));
        painter.drawEllipse(QRectF(box.left() + box.width() * 0.45, box.top(), box.width() * 0.5, box.height() * 0.5));
        break;
    }
    case Shape::Stroke: {
        // A brush stroke across the box, as a user paints along a wire or a branch.
        const qreal width = std::max<qreal>(8, std::min(box.width(), box.height()) * 0.22);
        painter.setPen(QPen(red, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath path(QPointF(box.left() + width / 2, box.top() + width / 2));
        path.cubicTo(QPointF(box.right(), box.top() + box.height() * 0.3),
                     QPointF(box.left(), box.top() + box.height() * 0.7),
                     QPointF(box.right() - width / 2, box.bottom() - width / 2));
        painter.drawPath(path);
        break;
    }
    case Shape::Ellipse:
        painter.setPen(Qt::NoPen);
        painter.setBrush(red);
        painter.drawEllipse(box);
        if (!c.second.isNull())
            painter.drawEllipse(QRectF(c.second));
        break;
    case Shape::Rect:
    case Shape::Edge:
        painter.fillRect(c.box.intersected(mask.rect()), red);
        break;
    }
    return mask;
}

double luma(QRgb p)
{
    return 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
}

bool isMasked(const QImage &mask, int x, int y)
{
    return reinterpret_cast<const QRgb *>(mask.constScanLine(y))[x] != 0;
}

double psnr(const QImage &truth, const QImage &filled, const QImage &mask)
{
    double sum = 0;
    std::int64_t n = 0;
    for (int y = 0; y < truth.height(); ++y) {
        for (int x = 0; x < truth.width(); ++x) {
            if (!isMasked(mask, x, y))
                continue;
            const QRgb a = truth.pixel(x, y), b = filled.pixel(x, y);
            const double dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
            sum += dr * dr + dg * dg + db * db;
            n += 3;
        }
    }
    const double mse = std::max(sum / double(std::max<std::int64_t>(n, 1)), 1e-3);
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Mean SSIM of the luma over 7 x 7 windows centred on masked pixels.
double ssim(const QImage &truth, const QImage &filled, const QImage &mask)
{
    const double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
    double total = 0;
    std::int64_t n = 0;
    for (int y = 0; y < truth.height(); ++y) {
        for (int x = 0; x < truth.width(); ++x) {
            if (!isMasked(mask, x, y))
                continue;
            double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
            int count = 0;
            for (int dy = -3; dy <= 3; ++dy) {
                for (int dx = -3; dx <= 3; ++dx) {
                    const int u = x + dx, v = y + dy;
                    if (u < 0 || v < 0 || u >= truth.width() || v >= truth.height())
                        continue;
                    const double a = luma(truth.pixel(u, v)), b = luma(filled.pixel(u, v));
                    sa += a;
                    sb += b;
                    saa += a * a;
                    sbb += b * b;
                    sab += a * b;
                    ++count;
                }
            }
            const double ma = sa / count, mb = sb / count;
            const double va = saa / count - ma * ma, vb = sbb / count - mb * mb, cov = sab / count - ma * mb;
            total += ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
            ++n;
        }
    }
    return n ? total / double(n) : 1.0;
}

// Half the L1 distance between the normalised histograms of the luma's gradient
// magnitude (central differences) over the masked pixels: 0 for the same
// texture statistics, 1 for disjoint ones.
double textureDistance(const QImage &truth, const QImage &filled, const QImage &mask)
{
    constexpr int Bins = 24;
    constexpr double BinWidth = 4.0;
    const auto histogram = [&](const QImage &image) {
        std::vector<double> h(Bins, 0.0);
        double n = 0;
        for (int y = 1; y + 1 < image.height(); ++y) {
            for (int x = 1; x + 1 < image.width(); ++x) {
                if (!isMasked(mask, x, y))
                    continue;
                const double gx = (luma(image.pixel(x + 1, y)) - luma(image.pixel(x - 1, y))) / 2;
                const double gy = (luma(image.pixel(x, y + 1)) - luma(image.pixel(x, y - 1))) / 2;
                h[std::min(Bins - 1, int(std::hypot(gx, gy) / BinWidth))] += 1;
                n += 1;
            }
        }
        for (double &v : h)
            v /= std::max(n, 1.0);
        return h;
    };
    const std::vector<double> a = histogram(truth), b = histogram(filled);
    double d = 0;
    for (int i = 0; i < Bins; ++i)
        d += std::abs(a[i] - b[i]);
    return d / 2;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

struct Timed
{
    FillResult result;
    double seconds = 0;
};

Timed timedFill(FillRequest request, FillMethod method)
{
    request.method = method;
    FillObserver observer;
    const auto start = std::chrono::steady_clock::now();
    Timed timed;
    timed.result = fillRegion(request, observer);
    timed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return timed;
}

QImage outlined(const QImage &image, const QImage &mask)
{
    QImage shown = image.copy();
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            if (isMasked(mask, x, y)) {
                const QRgb p = shown.pixel(x, y);
                shown.setPixel(x, y, qRgb((qRed(p) + 255) / 2, qGreen(p) / 2, qBlue(p) / 2));
            }
    return shown;
}

// Original, hole, exact, multi-scale, side by side around the hole, at least 240 pixels high.
void writeMontage(const QString &path, const QImage &truth, const QImage &mask, const QImage &exact,
                  const QImage &multi, const QRect &bounds)
{
    const int grow = std::max(bounds.width(), bounds.height()) / 2 + 10;
    const QRect crop = bounds.adjusted(-grow, -grow, grow, grow).intersected(truth.rect());
    const double scale = std::max(1.0, 240.0 / crop.height());
    const int w = int(crop.width() * scale), h = int(crop.height() * scale);
    QImage montage(4 * w + 30, h + 20, QImage::Format_RGB32);
    montage.fill(Qt::white);
    QPainter painter(&montage);
    const QImage panels[4] = {truth, outlined(truth, mask), exact, multi};
    const char *titles[4] = {"original", "hole", "exact", "multi-scale"};
    for (int i = 0; i < 4; ++i) {
        painter.drawImage(QRect(i * (w + 10), 20, w, h), panels[i].copy(crop));
        painter.drawText(i * (w + 10) + 2, 14, QLatin1String(titles[i]));
    }
    painter.end();
    montage.save(path);
}

struct Scores
{
    double psnr = 0, ssim = 0, texture = 0, seconds = 0;
};

struct CaseRun
{
    QImage photo;
    QImage mask;
    FillRequest request;
    Timed exact;
    Timed multi;
};

// Reads the case's photo from path and fills its hole with both methods; false,
// having said why, when the photo cannot be read or a method did not fill.
bool runCase(const QualityCase &c, const QString &path, std::uint32_t seed, CaseRun *run)
{
    if (!readPhotograph(path, &run->photo)) {
        std::printf("%-22s skipped: cannot read %s\n", c.name, qPrintable(path));
        return false;
    }
    run->photo = run->photo.convertToFormat(QImage::Format_RGB32);
    run->mask = maskFor(run->photo.size(), c);
    run->request = editorRequest(run->photo, run->mask, seed);
    if (c.wholeSource)
        run->request.sourceRect = QRect();
    run->exact = timedFill(run->request, FillMethod::Exact);
    run->multi = timedFill(run->request, FillMethod::MultiScale);
    if (run->exact.result.outcome != FillOutcome::Filled || run->multi.result.outcome != FillOutcome::Filled) {
        std::printf("%-22s did not fill\n", c.name);
        return false;
    }
    return true;
}

void quality(const QString &outDir, const QString &only, std::uint32_t seed)
{
    QDir().mkpath(outDir);
    std::vector<double> columns[8];
    std::printf("%-22s %-17s %7s | %7s %7s %7s %7s | %7s %7s %7s %7s\n", "case", "covers", "pixels", "PSNR-ex",
                "SSIM-ex", "tex-ex", "s-ex", "PSNR-ms", "SSIM-ms", "tex-ms", "s-ms");
    for (const QualityCase &c : Cases) {
        if (!only.isEmpty() && only != QLatin1String(c.name))
            continue;
        CaseRun run;
        if (!runCase(c, QStringLiteral(VELMEND_PHOTOS_DIR "/") + QLatin1String(c.photo), seed, &run))
            continue;
        const QImage &photo = run.photo;
        const QImage &mask = run.mask;
        const Timed &exact = run.exact;
        const Timed &multi = run.multi;
        const Scores e{psnr(photo, exact.result.image, mask), ssim(photo, exact.result.image, mask),
                       textureDistance(photo, exact.result.image, mask), exact.seconds};
        const Scores m{psnr(photo, multi.result.image, mask), ssim(photo, multi.result.image, mask),
                       textureDistance(photo, multi.result.image, mask), multi.seconds};
        std::printf("%-22s %-17s %7lld | %7.2f %7.3f %7.3f %7.3f | %7.2f %7.3f %7.3f %7.3f\n", c.name, c.kind,
                    static_cast<long long>(exact.result.stats.maskedPixels), e.psnr, e.ssim, e.texture, e.seconds,
                    m.psnr, m.ssim, m.texture, m.seconds);
        std::fflush(stdout);
        const double values[8] = {e.psnr, e.ssim, e.texture, e.seconds, m.psnr, m.ssim, m.texture, m.seconds};
        for (int i = 0; i < 8; ++i)
            columns[i].push_back(values[i]);
        writeMontage(outDir + QLatin1Char('/') + QLatin1String(c.name) + QStringLiteral(".png"), photo, mask,
                     exact.result.image, multi.result.image, run.request.maskBounds);
    }
    std::printf("%-22s %-17s %7s | %7.2f %7.3f %7.3f %7.3f | %7.2f %7.3f %7.3f %7.3f\n", "median", "", "",
                median(columns[0]), median(columns[1]), median(columns[2]), median(columns[3]), median(columns[4]),
                median(columns[5]), median(columns[6]), median(columns[7]));
    std::printf("multi-scale minus exact: PSNR %+.2f dB, SSIM %+.3f; texture ratio %.2f\n",
                median(columns[4]) - median(columns[0]), median(columns[5]) - median(columns[1]),
                median(columns[6]) / std::max(median(columns[2]), 1e-9));
    std::vector<double> psnrGains, ssimGains;
    for (std::size_t i = 0; i < columns[0].size(); ++i) {
        psnrGains.push_back(columns[4][i] - columns[0][i]);
        ssimGains.push_back(columns[5][i] - columns[1][i]);
    }
    std::printf("median of the per-case gains: PSNR %+.2f dB, SSIM %+.3f; multi-scale better in %d of %d cases (PSNR)\n",
                median(psnrGains), median(ssimGains),
                int(std::count_if(psnrGains.begin(), psnrGains.end(), [](double g) { return g > 0; })),
                int(psnrGains.size()));
    std::printf("montages in %s\n", qPrintable(outDir));
}

void subjects(const QString &outDir, const QString &only, std::uint32_t seed)
{
    QDir().mkpath(outDir);
    for (const QualityCase &c : Subjects) {
        if (!only.isEmpty() && only != QLatin1String(c.name))
            continue;
        CaseRun run;
        if (!runCase(c, QLatin1String(c.photo), seed, &run))
            continue;
        const QString montage = outDir + QLatin1Char('/') + QLatin1String(c.name) + QStringLiteral(".png");
        writeMontage(montage, run.photo, run.mask, run.exact.result.image, run.multi.result.image,
                     run.request.maskBounds);
        std::printf("%-22s %-17s %7lld | exact %.3f s, multi-scale %.3f s; look at %s\n", c.name, c.kind,
                    static_cast<long long>(run.exact.result.stats.maskedPixels), run.exact.seconds,
                    run.multi.seconds, qPrintable(montage));
    }
}

// A 500,000-pixel disc in the forest photo scaled to 20 megapixels, filled by
// both methods in turn, runs times; medians.
void largeHole(int runs, const QString &outDir)
{
    QImage photo;
    if (!readPhotograph(QStringLiteral(VELMEND_PHOTOS_DIR "/path.jpg"), &photo)) {
        std::printf("cannot read path.jpg\n");
        return;
    }
    photo = photo.scaled(5477, 3652, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB32);
    const int radius = 399; // pi r^2 = 500,000
    QImage mask(photo.size(), QImage::Format_ARGB32);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(0xffff0000u));
        painter.drawEllipse(QPoint(2900, 2400), radius, radius);
    }
    FillRequest request = editorRequest(photo, mask, 1);
    request.produceImage = false; // as the tool runs it
    std::vector<double> exact, multi;
    std::int64_t pixels = 0;
    FillPatch exactPatch, multiPatch;
    for (int run = 0; run < runs; ++run) {
        const Timed e = timedFill(request, FillMethod::Exact);
        const Timed m = timedFill(request, FillMethod::MultiScale);
        pixels = e.result.stats.maskedPixels;
        exactPatch = e.result.patch;
        multiPatch = m.result.patch;
        exact.push_back(e.seconds);
        multi.push_back(m.seconds);
        std::printf("large hole run %d: exact %.2f s, multi-scale %.2f s\n", run + 1, e.seconds, m.seconds);
        std::fflush(stdout);
    }
    QImage exactImage = photo, multiImage = photo;
    applyPatch(exactImage, exactPatch);
    applyPatch(multiImage, multiPatch);
    QDir().mkpath(outDir);
    writeMontage(outDir + QStringLiteral("/large-hole.png"), photo, mask, exactImage, multiImage, request.maskBounds);
    std::printf("large hole: %lld pixels in %dx%d; median exact %.2f s, multi-scale %.2f s, ratio %.2f\n",
                static_cast<long long>(pixels), photo.width(), photo.height(), median(exact), median(multi),
                median(multi) / median(exact));
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv); // the montages' captions need fonts
    QImageReader::setAllocationLimit(4096); // the 20-megapixel case and larger
    const QStringList args = app.arguments();
    QString outDir = QDir::currentPath() + QStringLiteral("/quality");
    QString only;
    int runs = 3;
    std::uint32_t seed = 1; // another seed tells whether a difference between the methods holds
    bool skipLarge = false, skipQuality = false;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--out") && i + 1 < args.size())
            outDir = args[++i];
        else if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--seed") && i + 1 < args.size())
            seed = args[++i].toUInt();
        else if (args[i] == QLatin1String("--case") && i + 1 < args.size())
            only = args[++i];
        else if (args[i] == QLatin1String("--skip-large"))
            skipLarge = true;
        else if (args[i] == QLatin1String("--skip-quality"))
            skipQuality = true;
    }
    if (!skipQuality) {
        quality(outDir, only, seed);
        subjects(outDir, only, seed);
    }
    if (!skipLarge)
        largeHole(runs, outDir);
    return 0;
}
