// The live camera preview: what one frame costs the main thread (taking the converted picture
// and painting the circle), and the conversion done beforehand on the converter thread. The
// application object is made by the overlay benchmarks' main.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sim/VirtualDispatcher.h"
#include "ui/CameraPreview.h"
#include "ui/PreviewFeed.h"

namespace {

using namespace ojovela;

// A 1280 × 720 BGRA camera picture with some structure, as the camera adapter delivers it.
Frame cameraFrame() {
    const int width = 1280, height = 720;
    const std::size_t stride = width * 4;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(stride * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = bytes->data() + stride * y + x * 4;
            p[0] = static_cast<std::uint8_t>(x ^ y);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>(x);
            p[3] = 255;
        }
    Frame frame;
    frame.width = width;
    frame.height = height;
    frame.stride = stride;
    frame.bytes = std::move(bytes);
    return frame;
}

// The enrollment ring's 236-point circle on a display of scale `state.range(0)`, in colour
// (range 1 == 1) or dimmed to saturation 0.2 as without a face in frame.
void BM_PreviewMainThreadPerFrame(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    const bool dimmed = state.range(1) != 0;
    const int side = 236 * scale;
    sim::VirtualDispatcher dispatcher;
    ui::CameraPreview preview(dispatcher.main());
    preview.resize(236, 236);
    preview.setSaturation(dimmed ? 0.2 : 1.0);
    preview.setPictureOpacity(dimmed ? 0.55 : 1.0);

    ui::PreviewFeed::Picture picture{ui::previewImage(cameraFrame(), side), {}, 1};
    if (dimmed) picture.grey = ui::greyImage(picture.colour);
    QImage target(side, side, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(scale);
    for (auto _ : state) {
        preview.showPicture(picture);
        QPainter painter(&target);
        preview.paintCircle(painter, QRectF(0, 0, 236, 236));
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_PreviewMainThreadPerFrame)
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->ArgNames({"scale", "dimmed"})
    ->Unit(benchmark::kMicrosecond);

// Off the main thread: a 1280 × 720 frame to the mirrored picture of the circle.
void BM_PreviewConversionPerFrame(benchmark::State& state) {
    const Frame frame = cameraFrame();
    const int side = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(ui::previewImage(frame, side));
}
BENCHMARK(BM_PreviewConversionPerFrame)->Arg(236)->Arg(472)->Unit(benchmark::kMillisecond);

}  // namespace
