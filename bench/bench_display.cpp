// What drawing a 50-megapixel photo costs on the canvas: a paint of the whole
// view and the repaint after one stroke segment, at 0.25 (drawn smoothed from the
// reduced copies) and at 1 (drawn sharp), in a 1600 x 1000 view; and how long the
// reduced and colour-converted copies take to build after a load.

#include "imagefile.h"
#include "scribblearea.h"
#include "startup.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QColorSpace>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScrollArea>
#include <QWindow>

namespace {

// 8660 x 5774 pixels: the forest path photograph enlarged to 50 megapixels.
const QSize PhotoSize(8660, 5774);

const QImage &photo()
{
    static const QImage image = [] {
        QImage read;
        if (!ImageFile::read(QStringLiteral(VELMEND_PHOTOS_DIR "/path.jpg"), &read))
            qFatal("cannot read path.jpg in %s", VELMEND_PHOTOS_DIR);
        return read.scaled(PhotoSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB32);
    }();
    return image;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    qint64 count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

// The canvas in a scroll area the size of the window's, showing image at zoom
// once its display copies are ready.
class View
{
public:
    View(const QImage &image, float zoom) : shown(image)
    {
        canvas = new ScribbleArea;
        canvas->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        area.setWidget(canvas);
        area.resize(1600, 1000);
        area.show();
        // Unexposed windows are not painted at all.
        while (!area.windowHandle() || !area.windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        canvas->installEventFilter(&paints);
        canvas->setPenWidth(25);
        QElapsedTimer timer;
        timer.start();
        canvas->setImage(&shown);
        while (!canvas->isDisplayReady())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        buildMs = timer.nsecsElapsed() / 1e6;
        canvas->setZoomFactor(zoom);
        QCoreApplication::processEvents();
    }

    void send(QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(at), canvas->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &event);
    }

    QImage shown;
    PaintCounter paints;
    QScrollArea area;
    ScribbleArea *canvas = nullptr;
    double buildMs = 0;
};

float zoomOf(const benchmark::State &state)
{
    return float(state.range(0)) / 100.0f;
}

void BM_PaintWholeView(benchmark::State &state)
{
    View view(photo(), zoomOf(state));
    for (auto _ : state)
        view.canvas->repaint();
    state.counters["build_copies_ms"] = view.buildMs;
}

// Each iteration paints a 40-pixel segment of one long stroke and has the canvas
// repaint what it damaged.
void BM_PaintStrokeSegment(benchmark::State &state)
{
    View view(photo(), zoomOf(state));
    const QRect visible = view.canvas->visibleRegion().boundingRect();
    QPoint at = visible.topLeft() + QPoint(50, 100);
    view.send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    QCoreApplication::processEvents();
    const qint64 paintsBefore = view.paints.count;
    int segment = 0;
    for (auto _ : state) {
        // A zigzag across the view, 40 pixels right and 30 up or down a segment.
        at = QPoint(at.x() + 40, visible.top() + 100 + (++segment % 2) * 30);
        if (at.x() > visible.right() - 50)
            at.setX(visible.left() + 50);
        view.send(QEvent::MouseMove, at, Qt::LeftButton);
        // Paints what the segment damaged now, as the platform's next frame would.
        QEvent flush(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(view.canvas->window(), &flush);
    }
    // One paint per segment shows that the time includes the repaint.
    state.counters["paints_per_segment"] = double(view.paints.count - paintsBefore) / double(state.iterations());
    view.send(QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// The same whole-view paint of a photo in Adobe RGB: the conversion is done once,
// with the copies, so a paint costs what it costs for sRGB.
void BM_PaintWholeViewAdobeRgb(benchmark::State &state)
{
    QImage adobe = photo();
    adobe.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    View view(adobe, zoomOf(state));
    for (auto _ : state)
        view.canvas->repaint();
    state.counters["build_copies_ms"] = view.buildMs;
}

} // namespace

BENCHMARK(BM_PaintWholeView)->Arg(25)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintStrokeSegment)->Arg(25)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintWholeViewAdobeRgb)->Arg(25)->Arg(100)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    Startup::configureApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
