/*
 * Splits an enrollment between two threads that share no fields. Worker lives on the camera queue,
 * turns each frame into a direction and perhaps a kept print, and posts a FrameUpdate; the model
 * on the main thread turns those updates into focus, ticks and step. Each beginScan raises a
 * generation number that travels with the updates, so late ones can be told apart. A full or good
 * enough ring leads through completeScan and a short delay to finishScan, which fetches the prints
 * from the camera queue and hands them to the store.
 */
#include "enrollment/EnrollmentModel.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <vector>

#include "base/Format.h"

namespace ojovela {

namespace {

constexpr Animation stepAnimation = Animation::easeInOut(0.35);

// The head direction in degrees: 0 along positive y, 90 along positive x.
double directionDegrees(double x, double y) {
    // The arguments of atan2 are swapped on purpose, so that zero lies along y. Adding 360 before
    // fmod folds negative results: x = -1, y = 0 gives -90, then 270.
    return std::fmod(std::atan2(x, y) * 180 / std::numbers::pi + 360, 360);
}

bool tickNear(int tick, double angle) {
    // Wraps the difference into -180 up to 180, so that nearness works across zero. Tick 119
    // stands at 357 degrees; against an angle of 5 this gives 892, then 172, then -8, which is
    // within reach. The 540 also keeps the argument of fmod positive for angles below 360.
    const double offset = std::fmod(tick * EnrollmentModel::tickSpacing - angle + 540, 360) - 180;
    return std::abs(offset) < EnrollmentModel::tickReach;
}

}  // namespace

// The camera-queue side: which prints are kept and where the head points.
struct EnrollmentModel::Worker {
    Worker(FaceEngine& engine, FaceAnalyzer::Timing& timing, const Clock& time,
           MainQueue& mainQueue, WeakPtr<EnrollmentModel> model)
        : analyzer(engine, timing, time), clock(time), main(mainQueue), owner(std::move(model)) {}

    const FaceAnalyzer analyzer;
    const Clock& clock;
    MainQueue& main;
    const WeakPtr<EnrollmentModel> owner;

    // Camera queue only.
    bool active = false;
    std::array<FaceScan, 2> scans;
    // The camera kind of the kept prints: set by the first, and prints of another kind (the
    // camera changed mid-way) are not kept.
    std::optional<CameraKind> kind;
    std::map<int, int> perSector;
    Date lastPrint;
    std::vector<double> tiltSamples;
    std::optional<double> tiltBaseline;
    Date scanStart;
    int queueScan = 0;
    std::uint64_t generation = 0;
    std::function<void(int scan, int sector)> printKept;

    // Falls back to colour when no print was kept.
    CameraKind kindOfScans() const { return kind.value_or(CameraKind::colour); }

    template <class F>
    void toMain(F fn) {
        main.post(bindWeak(owner, std::move(fn)));
    }

    // Resets what belongs to one scan. The prints and their camera kind stay, because the second
    // scan must add to the first and come from the same kind of camera; start clears both.
    void begin(int index, std::uint64_t newGeneration) {
        queueScan = index;
        perSector.clear();
        tiltSamples.clear();
        tiltBaseline.reset();
        scanStart = clock.now();
        generation = newGeneration;
        active = true;
    }

    void handleFrame(const Frame& frame) {
        if (!active) return;
        // lastPrint moves only when a print is kept, so after a rejected one the next frame asks
        // again at once.
        const bool wantPrint = clock.secondsSince(lastPrint) > printInterval;
        auto sample = analyzer.analyze(frame, wantPrint);
        const auto gen = generation;
        if (!sample) {
            toMain([gen](EnrollmentModel& model) { model.noFace(gen); });
            return;
        }

        const Rect& box = sample->box;
        const bool inFrame = std::abs(box.midX() - 0.5) < 0.22 &&
                             std::abs(box.midY() - 0.5) < 0.25 && box.width > 0.14;

        // The resting tilt, from the median of the first near-frontal frames.
        if (!tiltBaseline) {
            if (std::abs(sample->turn) < frontalTurn) tiltSamples.push_back(sample->tilt);
            if (tiltSamples.size() >= static_cast<std::size_t>(tiltBaselineFrames)) {
                std::vector<double> sorted = tiltSamples;
                std::sort(sorted.begin(), sorted.end());
                // With six samples this takes sorted[3], the upper of the two middle values, so
                // one odd frame cannot shift the baseline. It then stays fixed for the rest of the
                // scan.
                tiltBaseline = sorted[sorted.size() / 2];
            }
        }

        FrameUpdate update;
        update.inFrame = inFrame;
        update.baselineFixed = tiltBaseline.has_value();
        update.x = -sample->turn;
        // Until the baseline is known y is zero, so only sideways turns give a direction.
        const double y = tiltBaseline ? (*tiltBaseline - sample->tilt) * tiltScale : 0;
        update.magnitude = std::hypot(update.x, y);
        update.angle = directionDegrees(update.x, y);

        // While no kind is set, value_or yields the frame's own kind and the test passes.
        if (inFrame && sample->print && kind.value_or(frame.kind) == frame.kind) {
            // An angle of 95 gives sector 3; small magnitudes have no reliable direction and count
            // as the centre.
            const int sector = update.magnitude < centreMagnitude
                                   ? centreSector
                                   : std::min(static_cast<int>(update.angle / 30), sectorCount - 1);
            // A sector not seen yet starts at zero. Twelve sectors and the centre, three prints
            // each, limit one scan to 39 prints.
            int& count = perSector[sector];
            if (count < printsPerSector) {
                ++count;
                kind = frame.kind;
                scans[queueScan].push_back(std::move(*sample->print));
                lastPrint = clock.now();
                if (printKept) printKept(queueScan, sector);
            }
        }

        update.elapsed = clock.secondsSince(scanStart);
        update.prints = static_cast<int>(scans[queueScan].size());
        toMain([gen, update](EnrollmentModel& model) { model.applyFrame(gen, update); });
    }
};

EnrollmentModel::EnrollmentModel(Mode mode, Dispatcher& dispatcher, Log& log,
                                 CaptureSystem& capture, FaceEngine& engine,
                                 FaceAnalyzer::Timing& timing, FaceStore& store)
    : mode_(mode),
      main_(dispatcher.main()),
      log_(log),
      store_(store),
      camera_(dispatcher, log, capture) {
    // The window shows its introduction first: time enough for the engine to get ready.
    engine.prepare();
    // Made here, once the factory (the last member) exists.
    worker_ =
        std::make_shared<Worker>(engine, timing, dispatcher.clock(), main_, weakFactory_.weakPtr());
    // The callback holds the worker weakly, and the lock keeps it alive until the frame is done.
    camera_.setOnFrame([weak = std::weak_ptr<Worker>(worker_)](const Frame& frame) {
        if (auto worker = weak.lock()) worker->handleFrame(frame);
    });
}

// The camera stops and releases its session as it goes; queued frames find no model.
EnrollmentModel::~EnrollmentModel() = default;

double EnrollmentModel::progress() const {
    const auto& lit = ticks.get();
    return static_cast<double>(std::count(lit.begin(), lit.end(), true)) / tickCount;
}

void EnrollmentModel::start() {
    scanIndex.set(0);
    // Queued ahead of the begin task from beginScan; the serial queue runs them in that order, so
    // the scan starts with empty prints.
    camera_.queue().async([worker = worker_] {
        for (auto& scan : worker->scans) scan.clear();
        worker->kind.reset();
    });
    beginScan();
}

void EnrollmentModel::continueScan() {
    scanIndex.set(1);
    beginScan();
}

void EnrollmentModel::stop() {
    camera_.queue().async([worker = worker_] { worker->active = false; });
    camera_.stop();
}

void EnrollmentModel::observePrints(std::function<void(int scan, int sector)> kept) {
    camera_.queue().async(
        [worker = worker_, kept = std::move(kept)] { worker->printKept = std::move(kept); });
}

void EnrollmentModel::beginScan() {
    ticks.set(Ticks{});
    faceInFrame.set(false);
    completing_ = false;
    notSaved_ = false;
    step.set(Step::scanning, stepAnimation);
    const int index = scanIndex;
    // Raised before the worker learns of it, so updates still waiting from the previous scan no
    // longer match.
    const auto gen = ++generation_;
    camera_.queue().async([worker = worker_, index, gen] { worker->begin(index, gen); });
    camera_.start();
}

void EnrollmentModel::noFace(std::uint64_t generation) {
    if (generation != generation_) return;
    if (faceInFrame) faceInFrame.set(false, Animation::easeOut(0.25));
}

void EnrollmentModel::applyFrame(std::uint64_t generation, const FrameUpdate& update) {
    if (generation != generation_) return;
    if (step.get() != Step::scanning || completing_) return;

    if (faceInFrame.get() != update.inFrame) {
        faceInFrame.set(update.inFrame, Animation::spring(0.4, 0.8));
    }

    std::optional<double> newFocus;
    if (update.inFrame && update.magnitude > focusMagnitude &&
        (std::abs(update.x) > focusMagnitude || update.baselineFixed)) {
        newFocus = update.angle;
    }
    const auto& oldFocus = focus.get();
    // Compares with the last published angle, so slow drift adds up until it passes two degrees. A
    // step from 359 to 1 counts as 358 and is published too.
    if (oldFocus.has_value() != newFocus.has_value() ||
        (oldFocus && newFocus && std::abs(*oldFocus - *newFocus) > focusHysteresis)) {
        focus.set(newFocus, Animation::easeOut(0.15));
    }
    if (!newFocus) return;

    Ticks lit = ticks.get();
    bool changed = false;
    for (int i = 0; i < tickCount; ++i) {
        // An angle of 90 lights ticks 25 to 35, that is 75 to 105 degrees. Lit ticks stay lit for
        // the whole scan.
        if (!lit[i] && tickNear(i, *newFocus)) lit[i] = changed = true;
    }
    if (changed) ticks.set(lit, Animation::spring(0.3, 0.7));

    const double done = progress();
    // A full ring ends the scan whatever the print count. Otherwise it takes more than 20 seconds,
    // 90 of the 120 ticks and 8 prints.
    if (done >= 1 ||
        (update.elapsed > earlySeconds && done >= earlyProgress && update.prints >= earlyPrints)) {
        completeScan();
    }
}

void EnrollmentModel::completeScan() {
    if (completing_) return;
    completing_ = true;
    focus.set(std::nullopt);
    // Runs before the task finishScan queues later, so the prints no longer grow when they are
    // copied.
    camera_.queue().async([worker = worker_] { worker->active = false; });
    camera_.stop();
    Ticks all;
    all.fill(true);
    ticks.set(all, Animation::spring(0.4, 0.85));
    main_.after(finishDelay, weakFactory_.bind([](EnrollmentModel& model) { model.finishScan(); }));
}

// Prints belong to the camera queue, so they are copied there and the copies posted back to the
// main thread. A first face scan needs no prints yet and just waits for continueScan.
void EnrollmentModel::finishScan() {
    if (mode_ == Mode::glasses) {
        camera_.queue().async([worker = worker_] {
            auto scan = worker->scans[0];
            worker->toMain([scan = std::move(scan), kind = worker->kindOfScans()](
                               EnrollmentModel& model) { model.finishGlasses(scan, kind); });
        });
        return;
    }
    if (scanIndex.get() == 0) {
        step.set(Step::firstDone, stepAnimation);
        return;
    }
    camera_.queue().async([worker = worker_] {
        auto first = worker->scans[0];
        auto second = worker->scans[1];
        worker->toMain([first = std::move(first), second = std::move(second),
                        kind = worker->kindOfScans()](EnrollmentModel& model) {
            model.finishFace(first, second, kind);
        });
    });
}

void EnrollmentModel::finishFace(const FaceScan& first, const FaceScan& second, CameraKind kind) {
    const float distance = FaceStore::scanDistance(first, second);
    if (distance < store_.profile().enrollmentAgreement) {
        // The store refuses prints it could not load back, and says why in the log.
        const bool stored = store_.enroll(first, second, kind);
        // Set before step, so whoever reacts to the failed step reads the right reason. Prints the
        // store refuses leave it false.
        notSaved_ = !stored && store_.lastWriteFailed();
        step.set(stored ? Step::finished : Step::failed, stepAnimation);
        return;
    }
    log_.log("registro rechazado: los dos escaneos no coinciden (" + shortest(distance) + ")");
    step.set(Step::failed, stepAnimation);
}

void EnrollmentModel::finishGlasses(const FaceScan& scan, CameraKind kind) {
    // The match comes first, so a scan of another face never reaches appendGlasses.
    const auto check = store_.glassesMatch(scan, kind);
    if (check.accepted) {
        log_.log("escaneo con gafas: diferencia con tu cara " + fixed3(check.difference));
        const bool stored = store_.appendGlasses(scan, kind);
        notSaved_ = !stored && store_.lastWriteFailed();
        step.set(stored ? Step::finished : Step::failed, stepAnimation);
        return;
    }
    log_.log("gafas rechazadas: no coincide con la cara registrada (" + fixed3(check.difference) +
             ")");
    step.set(Step::failed, stepAnimation);
}

}  // namespace ojovela

namespace ojovela {

// Only records the name; a stream already open keeps its device until the next start compares the
// choice.
void EnrollmentModel::chooseCamera(std::string name) {
    camera_.choose(std::move(name));
}

}  // namespace ojovela
