#include "ui/render/WindowShots.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <functional>
#include <memory>

#include "platform/sim/RecordingLog.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/VirtualDispatcher.h"
#include "shell/AppCore.h"
#include "ui/EnrollmentView.h"
#include "ui/TestView.h"
#include "ui/render/PngWriter.h"

namespace ojovela::ui {

namespace {

using Mode = EnrollmentModel::Mode;
using Step = EnrollmentModel::Step;

constexpr double shotScale = 2;

// Where the simulated platform keeps its files: a folder of its own, removed afterwards.
struct Scratch {
    Scratch() : path(QDir::temp().filePath("ojovela-render-XXXXXX")) { QDir().mkpath(path); }
    ~Scratch() { QDir(path).removeRecursively(); }
    QString path;
};

struct World {
    Scratch scratch;
    sim::VirtualDispatcher dispatcher;
    sim::RecordingLog log;
    std::unique_ptr<sim::SimPlatform> platform =
        sim::makePlatform(dispatcher, log, scratch.path.toStdString());
    AppCore core{platform->platform()};
    double now = 100;
};

// A stand-in for the camera: a face-like oval on a warm, softly lit wall.
PreviewFeed::Picture cameraPicture(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient wall(side * 0.35, side * 0.3, side);
    wall.setColorAt(0, QColor(196, 170, 140));
    wall.setColorAt(1, QColor(70, 60, 55));
    p.fillRect(image.rect(), wall);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 45, 40));
    p.drawEllipse(QRectF(side * 0.27, side * 0.12, side * 0.46, side * 0.5));  // hair
    p.setBrush(QColor(40, 70, 120));
    p.drawEllipse(QRectF(side * 0.12, side * 0.8, side * 0.76, side * 0.5));  // shoulders
    p.setBrush(QColor(224, 180, 150));
    p.drawEllipse(QRectF(side * 0.31, side * 0.2, side * 0.38, side * 0.5));  // face
    p.setBrush(QColor(60, 45, 40));
    p.drawEllipse(QPointF(side * 0.43, side * 0.42), side * 0.025, side * 0.018);
    p.drawEllipse(QPointF(side * 0.57, side * 0.42), side * 0.025, side * 0.018);
    p.end();
    return {image, image.convertToFormat(QImage::Format_Grayscale8), 1};
}

QImage shot(QWidget& view) {
    QImage image(view.size() * shotScale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(shotScale);
    image.fill(Qt::black);
    QPainter painter(&image);
    view.render(&painter);
    return image;
}

struct EnrollmentShot {
    const char* name;
    Mode mode;
    bool password;
    std::function<void(EnrollmentModel&)> arrange;
};

EnrollmentModel::Ticks litUpTo(int count) {
    EnrollmentModel::Ticks ticks{};
    for (int i = 0; i < count; ++i) ticks[static_cast<std::size_t>(i)] = true;
    return ticks;
}

void scanning(EnrollmentModel& m, int index, bool inFrame) {
    m.step = Step::scanning;
    m.scanIndex = index;
    m.faceInFrame = inFrame;
    m.ticks = litUpTo(inFrame ? 46 : 12);
    m.focus = inFrame ? std::optional<double>(150) : std::nullopt;
}

void renderEnrollment(PngWriter& out) {
    const EnrollmentShot shots[] = {
        {"enroll-intro-face.png", Mode::face, false, [](EnrollmentModel&) {}},
        {"enroll-intro-glasses.png", Mode::glasses, false, [](EnrollmentModel&) {}},
        {"enroll-scan-1.png", Mode::face, false, [](EnrollmentModel& m) { scanning(m, 0, true); }},
        {"enroll-scan-no-face.png", Mode::face, false,
         [](EnrollmentModel& m) { scanning(m, 0, false); }},
        {"enroll-scan-2.png", Mode::face, false, [](EnrollmentModel& m) { scanning(m, 1, true); }},
        {"enroll-scan-glasses.png", Mode::glasses, false,
         [](EnrollmentModel& m) { scanning(m, 0, true); }},
        {"enroll-first-done.png", Mode::face, false,
         [](EnrollmentModel& m) {
             m.ticks = litUpTo(EnrollmentModel::tickCount);
             m.step = Step::firstDone;
         }},
        {"enroll-finished-password.png", Mode::face, true,
         [](EnrollmentModel& m) { m.step = Step::finished; }},
        {"enroll-finished-no-password.png", Mode::face, false,
         [](EnrollmentModel& m) { m.step = Step::finished; }},
        {"enroll-finished-glasses.png", Mode::glasses, false,
         [](EnrollmentModel& m) { m.step = Step::finished; }},
        {"enroll-failed-face.png", Mode::face, false,
         [](EnrollmentModel& m) { m.step = Step::failed; }},
        {"enroll-failed-glasses.png", Mode::glasses, false,
         [](EnrollmentModel& m) { m.step = Step::failed; }},
    };
    for (const EnrollmentShot& s : shots) {
        World world;
        const Platform& p = world.core.platform();
        EnrollmentModel model(s.mode, p.dispatcher, p.log, p.capture, p.faceEngine,
                              world.core.faceTiming(), world.core.store());
        EnrollmentView::Actions actions;
        actions.hasStoredPassword = [password = s.password] { return password; };
        EnrollmentView view(model, world.dispatcher.main(), actions);
        view.setClock([&world] { return world.now; });
        s.arrange(model);
        if (view.preview()) view.preview()->showPicture(cameraPicture(236 * shotScale));
        world.now += 5;
        view.refresh();
        out.save(s.name, shot(view));
    }
}

void renderTest(PngWriter& out) {
    struct Shot {
        const char* name;
        TestModel::Reading reading;
    };
    const Shot shots[] = {
        {"test-match.png", {true, 0.0612f, true, true, true, {}, {}}},
        {"test-miss.png", {true, 0.2841f, true, false, false, {}, {}}},
        {"test-no-face.png", {}},
    };
    for (const Shot& s : shots) {
        World world;
        TestModel model(world.core);
        TestView view(model, world.dispatcher.main());
        view.setClock([&world] { return world.now; });
        if (s.reading.face) view.preview()->showPicture(cameraPicture(220 * shotScale));
        model.handleReading(s.reading);
        world.now += 5;
        view.refresh();
        out.save(s.name, shot(view));
    }
}

}  // namespace

QStringList renderWindows(const QString& folder) {
    if (!QDir().mkpath(folder)) return {};
    PngWriter out(folder);
    renderEnrollment(out);
    renderTest(out);
    return out.result();
}

}  // namespace ojovela::ui
