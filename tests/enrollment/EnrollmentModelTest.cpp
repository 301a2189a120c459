/*
 * Plays scripted heads in front of a simulated camera and checks how the enrollment model moves
 * through its steps, which directions it lights, which prints it keeps and what reaches the store
 * and the log. In the fixture, make builds a model, scan begins a scan and starts the script, and
 * dispatcher.advance moves virtual time so that frames are processed. A face takes two scans,
 * start and then continueScan, while glasses take one and are measured against a face already
 * enrolled. A second fixture repeats the judging with prints of 128 values and tighter limits.
 */
#include "enrollment/EnrollmentModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Format.h"
#include "platform/sim/HeadScript.h"
#include "platform/sim/RecordingLog.h"
#include "platform/sim/ScriptedCapture.h"
#include "platform/sim/ScriptedFaceEngine.h"
#include "platform/sim/VirtualDispatcher.h"
#include "support/Prints.h"
#include "support/TempDir.h"

namespace ojovela {
namespace {

using Mode = EnrollmentModel::Mode;
using Step = EnrollmentModel::Step;
using sim::FacePose;
using sim::HeadScript;
using test::referencePrint;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr double frame = 1.0 / 30;

// A user who looks straight for half a second, then turns the head once round.
HeadScript circleWith(const FacePrint& print) {
    return HeadScript().print(print).still(0.5).circle(8);
}

int litCount(const EnrollmentModel::Ticks& ticks) {
    return static_cast<int>(std::count(ticks.begin(), ticks.end(), true));
}

class EnrollmentModelTest : public ::testing::Test {
  protected:
    explicit EnrollmentModelTest(MatchProfile profile = MatchProfile::original())
        : store(home.path(), log, profile) {}

    sim::VirtualDispatcher dispatcher;
    sim::RecordingLog log;
    test::TempDir home;
    FaceStore store;
    sim::ScriptedCaptureSystem capture{dispatcher};
    sim::ScriptedFaceEngine engine{dispatcher.clock()};
    FaceAnalyzer::Timing timing{log};
    std::optional<EnrollmentModel> model;
    std::vector<Step> steps;
    std::vector<std::pair<std::string, Animation>> changes;
    // Declared last so that at teardown the subscriptions end first, before the vectors their
    // callbacks append to and before the model whose signals they listen to.
    std::vector<Connection> connections;

    // Replaces the previous model, so a reference from an earlier call dangles afterwards. steps,
    // changes and connections are not cleared and keep growing across calls; connections to a
    // replaced model simply outlive its signals.
    EnrollmentModel& make(Mode mode) {
        model.emplace(mode, dispatcher, log, capture, engine, timing, store);
        // The generic first parameter lets one recorder subscribe to properties of different value
        // types; it keeps the field's name and the animation and drops the value.
        auto note = [this](const char* field) {
            return
                [this, field](const auto&, Animation hint) { changes.emplace_back(field, hint); };
        };
        connections.push_back(
            model->step.changed.connect([this](Step step, Animation) { steps.push_back(step); }));
        connections.push_back(model->step.changed.connect(note("step")));
        connections.push_back(model->ticks.changed.connect(note("ticks")));
        connections.push_back(model->faceInFrame.changed.connect(note("faceInFrame")));
        connections.push_back(model->focus.changed.connect(note("focus")));
        return *model;
    }

    // Begins a scan (the first with `start`, the second with `continueScan`) and plays `script`
    // in front of the camera from that moment.
    void scan(void (EnrollmentModel::*begin)(), HeadScript script) {
        (*model.*begin)();
        engine.play(std::move(script));
    }

    // The lines of this model and the store, without the camera's and the timing's.
    std::vector<std::string> enrollmentLines() {
        std::vector<std::string> lines;
        // Reading goes through take(), the call that tests also use alone to discard earlier
        // lines. A test with several checks on the lines therefore fetches them once and keeps the
        // result.
        for (auto& line : log.take()) {
            if (line.starts_with("cámara: ") || line.starts_with("análisis: ")) continue;
            lines.push_back(std::move(line));
        }
        return lines;
    }
};

TEST_F(EnrollmentModelTest, AFaceEnrollmentOfTwoCirclesIsAccepted) {
    auto& m = make(Mode::face);
    EXPECT_EQ(m.step.get(), Step::intro);
    scan(&EnrollmentModel::start, circleWith(referencePrint));
    // The script needs 8.5 s for its full circle, but the scan completes sooner because ticks up
    // to 16 degrees ahead of the head light as well. The 0.6 s pause that follows then ends within
    // the next advance.
    dispatcher.advance(8);
    EXPECT_EQ(m.progress(), 1);
    EXPECT_EQ(m.step.get(), Step::scanning) << "the first scan ends 0.6 s after completing";
    dispatcher.advance(0.6);
    EXPECT_EQ(m.step.get(), Step::firstDone);
    EXPECT_FALSE(capture.running());

    scan(&EnrollmentModel::continueScan, circleWith(referencePrint));
    EXPECT_EQ(m.scanIndex.get(), 1);
    EXPECT_EQ(litCount(m.ticks.get()), 0);
    dispatcher.advance(10);
    EXPECT_EQ(m.step.get(), Step::finished);
    EXPECT_THAT(steps,
                ElementsAre(Step::scanning, Step::firstDone, Step::scanning, Step::finished));

    // Every direction sector and the centre gave at most 3 prints per scan.
    const auto enrolled = store.contents()->enrolledCount;
    // 39 is 13 places times 3 prints: twelve sectors of 30 degrees and the centre. Two scans can
    // therefore give 78 at most, and more than 48 means an average above 24 a scan.
    EXPECT_GT(enrolled, 2 * 24);
    EXPECT_LE(enrolled, 2 * 39);
    EXPECT_THAT(enrollmentLines(), ElementsAre("cara registrada con " + std::to_string(enrolled) +
                                               " huellas, distancia base 0, umbral 0.1"));
}

// The camera picked for the lock screen enrols: picked infrared, it adds infrared prints and the
// colour ones stay; glasses then go with the infrared face.
TEST_F(EnrollmentModelTest, TheInfraredCameraPickedEnrolsInfraredPrints) {
    const FacePrint colourPrint = {0.0f, 1.0f};
    ASSERT_TRUE(store.enroll({colourPrint}, {colourPrint}));
    capture.devices(
        {sim::ScriptedCaptureSystem::builtIn(), sim::ScriptedCaptureSystem::infrared()});
    auto& m = make(Mode::face);
    m.chooseCamera("Cámara infrarroja");
    scan(&EnrollmentModel::start, circleWith(referencePrint));
    dispatcher.advance(8.6);
    ASSERT_EQ(m.step.get(), Step::firstDone);
    scan(&EnrollmentModel::continueScan, circleWith(referencePrint));
    dispatcher.advance(10);
    ASSERT_EQ(m.step.get(), Step::finished);

    const auto contents = store.contents();
    EXPECT_GT(contents->infrared.enrolledCount, 2 * 24);
    EXPECT_EQ(contents->prints, (std::vector<FacePrint>{colourPrint, colourPrint}));
    EXPECT_NEAR(store.distance(referencePrint, CameraKind::infrared), 0, 1e-6);
    EXPECT_GT(store.distance(referencePrint, CameraKind::colour), 0.9f);

    // This is the last use of m: the next make destroys the model it refers to.
    m.stop();
    auto& glasses = make(Mode::glasses);
    glasses.chooseCamera("Cámara infrarroja");
    scan(&EnrollmentModel::start, circleWith(referencePrint));
    dispatcher.advance(10);
    ASSERT_EQ(glasses.step.get(), Step::finished) << "measured against the infrared face";
    EXPECT_EQ(store.contents()->infrared.glasses.size(), 1u);
    EXPECT_TRUE(store.contents()->glasses.empty());
}

TEST_F(EnrollmentModelTest, TheSecondScanMustAgreeStrictlyBelowTheLimit) {
    // Gives one print on either side of the limit. Both rounds share the same first scan, so the
    // second print alone decides, and a comparison that let the limit itself through would fail on
    // atOrAbove.
    const auto around = test::printsAround(store.profile().enrollmentAgreement);
    for (const auto& second : {around.below, around.atOrAbove}) {
        auto& m = make(Mode::face);
        store.reset();
        log.take();
        scan(&EnrollmentModel::start, circleWith(referencePrint));
        dispatcher.advance(10);
        ASSERT_EQ(m.step.get(), Step::firstDone);
        scan(&EnrollmentModel::continueScan, circleWith(second));
        dispatcher.advance(10);

        const float distance = FaceStore::printDistance(referencePrint, second);
        if (second == around.below) {
            EXPECT_EQ(m.step.get(), Step::finished);
            EXPECT_TRUE(store.isEnrolled());
        } else {
            EXPECT_EQ(m.step.get(), Step::failed);
            EXPECT_FALSE(store.isEnrolled());
            EXPECT_THAT(enrollmentLines(),
                        ElementsAre("registro rechazado: los dos escaneos no coinciden (" +
                                    shortest(distance) + ")"));
        }
    }
}

TEST_F(EnrollmentModelTest, GlassesMustAgreeWithTheEnrolledFaceStrictlyBelowTheLimit) {
    store.enroll({referencePrint}, {referencePrint});
    const auto around = test::printsAround(store.profile().glassesLimit);
    struct Case {
        FacePrint print;
        Step step;
        std::size_t sets;
        std::string line;
    };
    // The rejected print goes first because both rounds share one store: it must leave 0 sets, and
    // the accepted one then makes 1. Both distances read 0.150 in the log, rounded to three
    // decimals, although they lie on opposite sides of the limit.
    const std::vector<Case> cases = {
        {around.atOrAbove, Step::failed, 0,
         "gafas rechazadas: no coincide con la cara registrada (0.150)"},
        {around.below, Step::finished, 1, "escaneo con gafas: diferencia con tu cara 0.150"},
    };
    for (const auto& c : cases) {
        auto& m = make(Mode::glasses);
        log.take();
        scan(&EnrollmentModel::start, circleWith(c.print));
        dispatcher.advance(10);
        EXPECT_EQ(m.step.get(), c.step);
        EXPECT_EQ(store.contents()->glasses.size(), c.sets);
        const auto lines = enrollmentLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), c.line);
        if (c.sets == 1) {
            EXPECT_THAT(
                lines, ElementsAre(c.line, "gafas añadidas: " +
                                               std::to_string(store.contents()->glasses[0].size()) +
                                               " huellas (1 par(es))"));
        }
    }
}

// After 20 seconds a scan may end with three quarters of the ticks, given 8 prints: here 3 in
// each of two sectors, then single prints in quick visits to further sectors, then a sweep
// without prints that lights 106 of the 120 ticks.
HeadScript slowScan(bool eighthPrint) {
    // The one-second looks at 15 and 45 degrees fill their sectors with 3 prints each. The looks
    // of 0.1 s last about 3 frames, less than the five-frame spacing between prints, so they give
    // one each: 3 + 3 + 1 + 1 = 8, or 7 without the last. Ticks stand 3 degrees apart and light
    // within 16 degrees of the head, so directions 15 to 300 reach the ticks from 0 to 315
    // degrees, which makes 106, above the 90 that three quarters require.
    HeadScript script;
    script.still(0.5)
        .print(referencePrint)
        .look(15, 0.3, 1)
        .look(45, 0.3, 1)
        .look(75, 0.3, 0.1)
        .print(std::nullopt)
        .look(75, 0.3, 0.3)
        .print(eighthPrint ? std::optional(referencePrint) : std::nullopt)
        .look(105, 0.3, 0.1)
        .print(std::nullopt)
        .circle(5, 105, 300)
        .look(300, 0.3, 60);
    return script;
}

TEST_F(EnrollmentModelTest, AfterTwentySecondsThreeQuartersOfTheTicksAndEightPrintsComplete) {
    for (bool eighth : {true, false}) {
        auto& m = make(Mode::face);
        scan(&EnrollmentModel::start, slowScan(eighth));
        // 19.9 s and then 20.1 s straddle the twenty-second mark. The ticks were lit well before
        // it, so time is what holds the scan back here. The script's final look lasts 60 s and
        // outlives the longer wait below.
        dispatcher.advance(19.9);
        EXPECT_EQ(litCount(m.ticks.get()), 106);
        EXPECT_EQ(m.step.get(), Step::scanning);
        dispatcher.advance(0.2);
        if (eighth) {
            EXPECT_EQ(m.progress(), 1) << "completing lights every tick";
            EXPECT_FALSE(m.focus.get());
            dispatcher.advance(0.6);
            EXPECT_EQ(m.step.get(), Step::firstDone);
        } else {
            dispatcher.advance(30);
            EXPECT_EQ(m.step.get(), Step::scanning) << "seven prints are not enough";
            EXPECT_EQ(litCount(m.ticks.get()), 106);
        }
    }
}

TEST_F(EnrollmentModelTest, AStillHeadNeverCompletes) {
    auto& m = make(Mode::face);
    scan(&EnrollmentModel::start, HeadScript().print(referencePrint).still(1));
    dispatcher.advance(120);
    EXPECT_EQ(m.step.get(), Step::scanning);
    EXPECT_EQ(m.progress(), 0);
    EXPECT_FALSE(m.focus.get());
    EXPECT_TRUE(m.faceInFrame.get());
}

TEST_F(EnrollmentModelTest, UpAndDownCountOnlyOnceTheRestingTiltIsKnown) {
    struct Case {
        const char* name;
        HeadScript script;
        std::optional<double> focus;
        int lit;
    };
    // 90 is sideways and 180 straight down, so 21 is mostly up. The vertical part is judged
    // against the resting tilt, which is known after six frontal frames; sideways turns count
    // without it. The half frames in 5.5 and 6.5 keep the change of pose from falling exactly on a
    // frame.
    const std::vector<Case> cases = {
        {"sideways before the baseline", HeadScript().look(90, 0.3, 1), 90, 11},
        {"mostly up before the baseline", HeadScript().look(21, 0.3, 1), std::nullopt, 0},
        {"mostly up after it", HeadScript().still(0.5).look(21, 0.3, 1), 21, 11},
        {"after five frontal frames", HeadScript().still(5.5 * frame).look(21, 0.3, 1),
         std::nullopt, 0},
        {"after six", HeadScript().still(6.5 * frame).look(21, 0.3, 1), 21, 11},
        {"straight down after it", HeadScript().still(0.5).look(180, 0.3, 1), 180, 11},
        // Looking down from the start makes that the resting tilt.
        {"straight down from the start", HeadScript().look(180, 0.3, 1), std::nullopt, 0},
    };
    for (const auto& c : cases) {
        auto& m = make(Mode::face);
        scan(&EnrollmentModel::start, c.script);
        dispatcher.advance(2);
        ASSERT_EQ(m.focus.get().has_value(), c.focus.has_value()) << c.name;
        if (c.focus) {
            EXPECT_NEAR(*m.focus.get(), *c.focus, 1e-6) << c.name;
        }
        EXPECT_EQ(litCount(m.ticks.get()), c.lit) << c.name;
        if (c.focus) {
            // The ticks within 16 degrees of the direction: 11 of them, 3 degrees apart.
            const int centre = static_cast<int>(*c.focus / 3);
            // Five ticks are 15 degrees and six would be 18, past the 16-degree reach. The modulo
            // wraps directions near 0: tick -1 becomes 119.
            for (int i = centre - 5; i <= centre + 5; ++i) {
                EXPECT_TRUE(m.ticks.get()[(i + 120) % 120]) << c.name << " tick " << i;
            }
        }
        // Stopping and draining the dispatcher keeps this round's leftover work out of the next
        // model's scan.
        m.stop();
        dispatcher.runUntilIdle();
    }
}

TEST_F(EnrollmentModelTest, FocusMovesOnlyBeyondTwoDegrees) {
    auto& m = make(Mode::face);
    std::vector<double> seen;
    connections.push_back(
        m.focus.changed.connect([&](const std::optional<double>& focus, Animation) {
            // 91.5 is 1.5 away from the reported 90 and is dropped. 93 is measured against that 90
            // too, not against the dropped value, so its 3 degrees pass. Rounding to a tenth
            // allows the exact comparison below.
            if (focus) seen.push_back(std::round(*focus * 10) / 10);
        }));
    scan(&EnrollmentModel::start,
         HeadScript().still(0.5).look(90, 0.3, 0.5).look(91.5, 0.3, 0.5).look(93, 0.3, 0.5));
    dispatcher.advance(2);
    EXPECT_THAT(seen, ElementsAre(90, 93));
}

TEST_F(EnrollmentModelTest, OnlyACentredNearFaceIsInFrame) {
    struct Case {
        Rect box;
        bool inFrame;
    };
    // Rows come in pairs around a limit. For the position it is the box's centre that counts: 0.5
    // + 0.4 / 2 = 0.7 passes and 0.74 does not. The last two rows keep the centre near the middle
    // and the height at 0.2, so width alone decides: 0.15 passes and 0.14 does not.
    const std::vector<Case> cases = {
        {{0.3, 0.25, 0.4, 0.5}, true},   {{0.5, 0.25, 0.4, 0.5}, true},  // centre x 0.7
        {{0.54, 0.25, 0.4, 0.5}, false},                                 // centre x 0.74
        {{0.3, 0.48, 0.4, 0.5}, true},                                   // centre y 0.73
        {{0.3, 0.52, 0.4, 0.5}, false},                                  // centre y 0.77
        {{0.42, 0.4, 0.15, 0.2}, true},  {{0.43, 0.4, 0.14, 0.2}, false},
    };
    for (const auto& c : cases) {
        auto& m = make(Mode::face);
        FacePose pose;
        pose.box = c.box;
        pose.print = referencePrint;
        scan(&EnrollmentModel::start, HeadScript().from(pose).still(0.5).look(90, 0.3, 1));
        dispatcher.advance(1.5);
        EXPECT_EQ(m.faceInFrame.get(), c.inFrame) << c.box.x << "," << c.box.y;
        // A face outside the frame gives no direction, even though the script turns it to 90.
        EXPECT_EQ(m.focus.get().has_value(), c.inFrame);
        m.stop();
        dispatcher.runUntilIdle();
    }
}

TEST_F(EnrollmentModelTest, PrintsAreAskedForEveryFifthFrameUntilTheirSectorIsFull) {
    make(Mode::face);
    scan(&EnrollmentModel::start, HeadScript().print(referencePrint).still(1));
    // The extra half frame puts the check between frames 60 and 61. Frames 16 to 60 then account
    // for the 45 repeated requests.
    dispatcher.advance(60 * frame + frame / 2);
    // Prints kept at frames 1, 6 and 11 fill the centre sector; from frame 16 on, every
    // frame asks again because no print was kept since.
    EXPECT_EQ(engine.stats().detections, 60);
    EXPECT_EQ(engine.stats().printRequests, 3 + 45);
}

TEST_F(EnrollmentModelTest, StateChangesCarryTheirAnimations) {
    auto& m = make(Mode::face);
    scan(&EnrollmentModel::start, circleWith(referencePrint).away(1));
    dispatcher.advance(4);
    // A new script in mid-scan takes the face away for a second and brings it back, so faceInFrame
    // changes in both directions before the third script lets the scan complete.
    engine.play(HeadScript().away(1).still(1).look(90, 0.3, 10));
    dispatcher.advance(2);
    engine.play(circleWith(referencePrint));
    dispatcher.advance(10);
    ASSERT_EQ(m.step.get(), Step::firstDone);

    using A = Animation;
    const std::vector<std::pair<std::string, Animation>> expected = {
        {"step", A::easeInOut(0.35)},
        {"ticks", A::none()},
        {"faceInFrame", A::none()},
        {"faceInFrame", A::spring(0.4, 0.8)},
        {"faceInFrame", A::easeOut(0.25)},
        {"focus", A::easeOut(0.15)},
        {"focus", A::none()},
        {"ticks", A::spring(0.3, 0.7)},
        {"ticks", A::spring(0.4, 0.85)},
    };
    for (const auto& pair : expected) EXPECT_THAT(changes, Contains(pair)) << pair.first;
    EXPECT_EQ(changes.back(), (std::pair<std::string, Animation>{"step", A::easeInOut(0.35)}));
}

TEST_F(EnrollmentModelTest, StopEndsFrameProcessingAndKeepsTheStep) {
    auto& m = make(Mode::face);
    scan(&EnrollmentModel::start, circleWith(referencePrint));
    dispatcher.advance(3);
    m.stop();
    dispatcher.runUntilIdle();
    // Counted after the dispatcher has drained, so frames already under way at the stop cannot
    // change the number compared ten seconds later.
    const auto lit = litCount(m.ticks.get());
    EXPECT_GT(lit, 0);
    dispatcher.advance(10);
    EXPECT_EQ(m.step.get(), Step::scanning);
    EXPECT_EQ(litCount(m.ticks.get()), lit);
    EXPECT_FALSE(capture.running());

    // A retry starts again from the first scan.
    scan(&EnrollmentModel::start, circleWith(referencePrint));
    EXPECT_EQ(litCount(m.ticks.get()), 0);
    dispatcher.advance(10);
    EXPECT_EQ(m.step.get(), Step::firstDone);
}

TEST_F(EnrollmentModelTest, ClosingTheWindowMidScanLeavesNothingBehind) {
    make(Mode::face);
    scan(&EnrollmentModel::start, circleWith(referencePrint));
    dispatcher.advance(8.7);  // complete, with the end of the scan still 0.6 s away
    model.reset();
    dispatcher.advance(5);
    EXPECT_FALSE(capture.running());
    EXPECT_THAT(enrollmentLines(), IsEmpty());
}

// The model on Linux: prints of 128 floats, distances half the original model's.
class ResNetEnrollmentTest : public EnrollmentModelTest {
  protected:
    ResNetEnrollmentTest() : EnrollmentModelTest(MatchProfile::resnet128()) {}
    const FacePrint enrolled = test::padded(referencePrint, 128);
};

TEST_F(ResNetEnrollmentTest, ScansAreJudgedWithTheResNetLimits) {
    // 0.06 apart: accepted with the original model's limits (0.096 and 0.15), too far for this one.
    const auto farther = test::printsAround(0.06f, 128).below;
    // The agreement limit is 0.048 and the glasses limit 0.065, so a print 0.06 away falls between
    // them: it is refused as a second scan and accepted as glasses.
    const auto agreement = test::printsAround(0.048f, 128);
    const auto glasses = test::printsAround(0.065f, 128);
    struct Case {
        const char* name;
        Mode mode;
        FacePrint print;  // shown in the scan after a first scan of `enrolled`
        Step step;
        std::string line;
    };
    // referencePrint without padding differs in length from the enrolled prints. Such a pair gets
    // the largest finite float as its distance, which is above either limit.
    const Case cases[] = {
        {"second scan just below agreement", Mode::face, agreement.below, Step::finished,
         "cara registrada con "},
        {"second scan at agreement", Mode::face, agreement.atOrAbove, Step::failed,
         "registro rechazado: los dos escaneos no coinciden (0.048"},
        {"second scan 0.06 away", Mode::face, farther, Step::failed,
         "registro rechazado: los dos escaneos no coinciden (0.0599"},
        {"another model's prints", Mode::face, referencePrint, Step::failed,
         "registro rechazado: los dos escaneos no coinciden (3.4028235e+38)"},
        {"glasses just below the limit", Mode::glasses, glasses.below, Step::finished,
         "escaneo con gafas: diferencia con tu cara 0.065"},
        {"glasses at the limit", Mode::glasses, glasses.atOrAbove, Step::failed,
         "gafas rechazadas: no coincide con la cara registrada (0.065)"},
        {"glasses 0.06 away", Mode::glasses, farther, Step::finished,
         "escaneo con gafas: diferencia con tu cara 0.060"},
    };
    for (const auto& c : cases) {
        store.reset();
        // Glasses are measured against an enrolled face, so one is stored first. The log is
        // emptied after this set-up, which leaves the scan's own verdict as the first line.
        if (c.mode == Mode::glasses) {
            ASSERT_TRUE(store.enroll({enrolled}, {enrolled}));
        }
        auto& m = make(c.mode);
        log.take();
        // A face case begins with the enrolled print and shows its own print in the second scan; a
        // glasses case has a single scan and shows it at once.
        scan(&EnrollmentModel::start, circleWith(c.mode == Mode::face ? enrolled : c.print));
        dispatcher.advance(10);
        if (c.mode == Mode::face) {
            ASSERT_EQ(m.step.get(), Step::firstDone) << c.name;
            scan(&EnrollmentModel::continueScan, circleWith(c.print));
            dispatcher.advance(10);
        }
        EXPECT_EQ(m.step.get(), c.step) << c.name;
        const auto lines = enrollmentLines();
        ASSERT_FALSE(lines.empty()) << c.name;
        EXPECT_TRUE(lines.front().starts_with(c.line)) << c.name << ": " << lines.front();
        // In a glasses case the face was enrolled beforehand and stays so even when the glasses
        // are refused; in a face case it is there only after success.
        EXPECT_EQ(store.isEnrolled(), c.mode == Mode::glasses || c.step == Step::finished)
            << c.name;
    }
}

TEST_F(ResNetEnrollmentTest, PrintsTheStoreWouldNotLoadBackFailTheEnrollment) {
    // Two scans of prints one float short agree with each other: only the store's door check
    // stands between them and a file that the next launch would set aside.
    const FacePrint shortPrint = test::padded(referencePrint, 127);
    auto& m = make(Mode::face);
    scan(&EnrollmentModel::start, circleWith(shortPrint));
    dispatcher.advance(10);
    scan(&EnrollmentModel::continueScan, circleWith(shortPrint));
    dispatcher.advance(10);
    EXPECT_EQ(m.step.get(), Step::failed);
    EXPECT_THAT(enrollmentLines(),
                ElementsAre("registro rechazado: una huella tiene 127 valores en lugar de 128"));
    EXPECT_FALSE(store.isEnrolled());
    // Memory and disk are checked separately: the refusal has to come before a file is written.
    EXPECT_FALSE(std::filesystem::exists(store.url()));
}

}  // namespace
}  // namespace ojovela
