// One frame of the overlay and of the face glyph while they animate, drawn offscreen at two
// pixels per point, as a display at 2× scale would show them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "overlay/HUDModel.h"
#include "ui/FaceGlyph.h"
#include "ui/LockHUDView.h"

namespace ojovela {
namespace {

QImage frame(QSize points) {
    QImage image(points * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    return image;
}

// Expanded and shaking, the costliest steady frame: the padlock moves every frame.
void BM_OverlayShakingFrame(benchmark::State& state) {
    HUDModel model;
    double now = 0;
    const NotchGeometry geometry{{185, 32}, true};
    ui::LockHUDView view(model, geometry);
    view.setClock([&] { return now; });
    model.expanded = true;
    now = 5;
    QImage image = frame(view.size());
    for (auto _ : state) {
        if (!view.animating()) model.fail();
        now += 1.0 / 60;
        image.fill(Qt::transparent);
        QPainter painter(&image);
        view.paint(painter);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_OverlayShakingFrame)->Unit(benchmark::kMicrosecond);

// Growing: the outline's width changes every frame, so its path is built every frame.
void BM_OverlayExpandingFrame(benchmark::State& state) {
    HUDModel model;
    double now = 0;
    const NotchGeometry geometry{{185, 32}, true};
    ui::LockHUDView view(model, geometry);
    view.setClock([&] { return now; });
    QImage image = frame(view.size());
    for (auto _ : state) {
        if (!view.animating()) model.expanded = !model.expanded.get();
        now += 1.0 / 60;
        image.fill(Qt::transparent);
        QPainter painter(&image);
        view.paint(painter);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_OverlayExpandingFrame)->Unit(benchmark::kMicrosecond);

// Scanning at the enrollment window's size: the padlock turns in perspective every frame.
void BM_FaceGlyphScanningFrame(benchmark::State& state) {
    double now = 0;
    ui::FaceGlyph glyph(static_cast<double>(state.range(0)));
    glyph.setClock([&] { return now; });
    glyph.resize(glyph.sizeHint());
    glyph.setState(GlyphState::scanning);
    QImage image = frame(glyph.size());
    for (auto _ : state) {
        now += 1.0 / 60;
        image.fill(Qt::transparent);
        QPainter painter(&image);
        glyph.paint(painter);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_FaceGlyphScanningFrame)->Arg(120)->Arg(240)->Unit(benchmark::kMicrosecond);

// Shaking without the wobble: what the perspective adds shows against it.
void BM_FaceGlyphShakingFrame(benchmark::State& state) {
    double now = 0;
    ui::FaceGlyph glyph(120);
    glyph.setClock([&] { return now; });
    glyph.resize(glyph.sizeHint());
    glyph.setState(GlyphState::failure);
    QImage image = frame(glyph.size());
    double shakes = 0;
    for (auto _ : state) {
        if (!glyph.animating()) glyph.setShakes(++shakes);
        now += 1.0 / 60;
        image.fill(Qt::transparent);
        QPainter painter(&image);
        glyph.paint(painter);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_FaceGlyphShakingFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ojovela

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
