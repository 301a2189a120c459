#include "ui/render/RenderSet.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <functional>

#include "overlay/HUDModel.h"
#include "ui/FaceGlyph.h"
#include "ui/LockHUDView.h"
#include "ui/TrayIcon.h"
#include "ui/render/PngWriter.h"

namespace ojovela::ui {

namespace {

constexpr double scale = 2;
// A notch of the size a laptop's camera housing has, so that the collapsed overlay shows.
constexpr NotchGeometry notched{{185, 32}, true};
constexpr double glyphSize = 120;

QImage canvas(QSize points) {
    QImage image(points * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

// One overlay drawn at `at` seconds after `change` was applied to a settled model.
QImage overlay(const NotchGeometry& geometry, bool expanded,
               const std::function<void(HUDModel&)>& change, double at) {
    HUDModel model;
    double now = 0;
    LockHUDView view(model, geometry);
    view.setClock([&] { return now; });
    model.expanded = expanded;
    now = 10;
    change(model);
    now += at;
    const Size panel = geometry.panelSize();
    QImage image = canvas(QSize(static_cast<int>(panel.width), static_cast<int>(panel.height)));
    QPainter painter(&image);
    view.paint(painter);
    return image;
}

void renderOverlays(PngWriter& out) {
    struct State {
        const char* name;
        std::function<void(HUDModel&)> change;
    };
    const State states[] = {
        {"idle", [](HUDModel& m) { m.state = GlyphState::idle; }},
        {"scanning", [](HUDModel& m) { m.state = GlyphState::scanning; }},
        {"success", [](HUDModel& m) { m.state = GlyphState::success; }},
        {"failure", [](HUDModel& m) { m.fail(); }},
    };
    for (const State& s : states) {
        for (bool expanded : {false, true}) {
            const QString name = QStringLiteral("overlay-%1-%2.png")
                                     .arg(expanded ? "expanded" : "collapsed", s.name);
            out.save(name, overlay(notched, expanded, s.change, 5));
        }
    }
    const NotchGeometry plain{NotchGeometry::fallback, false};
    const auto scanning = [](HUDModel& m) { m.state = GlyphState::scanning; };
    out.save("overlay-no-notch-expanded.png", overlay(plain, true, scanning, 5));
    out.save("overlay-no-notch-collapsed.png", overlay(plain, false, scanning, 5));
    // One shake: the counter's quarter-steps of its 0.55 s.
    int frame = 0;
    for (double fraction : {1.0 / 12, 0.25, 5.0 / 12, 0.75}) {
        out.save(QStringLiteral("overlay-shake-%1.png").arg(++frame),
                 overlay(
                     notched, true, [](HUDModel& m) { m.fail(); }, fraction * 0.55));
    }
}

QImage glyph(GlyphState state, double at) {
    FaceGlyph view(glyphSize);
    double now = 0;
    view.setClock([&] { return now; });
    view.setColor(Qt::black);
    view.resize(view.sizeHint());
    now = at;
    view.setState(state);
    now += 5;
    QImage image = canvas(view.size());
    QPainter painter(&image);
    view.paint(painter);
    return image;
}

void renderGlyphs(PngWriter& out) {
    out.save("glyph-idle.png", glyph(GlyphState::idle, 0));
    // Two moments of the wobble: turned right, and tilted back.
    out.save("glyph-scanning-1.png", glyph(GlyphState::scanning, 0.65 - 5));
    out.save("glyph-scanning-2.png", glyph(GlyphState::scanning, 1.85 - 5));
    out.save("glyph-success.png", glyph(GlyphState::success, 0));
    out.save("glyph-failure.png", glyph(GlyphState::failure, 0));
}

}  // namespace

QStringList renderAll(const QString& folder) {
    if (!QDir().mkpath(folder)) return {};
    PngWriter out(folder);
    renderOverlays(out);
    renderGlyphs(out);
    out.save("tray-16.png", trayIconImage(1));
    out.save("tray-32.png", trayIconImage(2));
    return out.result();
}

}  // namespace ojovela::ui
