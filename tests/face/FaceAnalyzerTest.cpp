/*
 * Checks how FaceAnalyzer turns an engine's detections and landmarks into one sample of turn,
 * tilt, eye openness, box and print, and how it reports its timing. The engine here returns
 * prepared results and moves a hand-driven clock by chosen amounts, which makes both the geometry
 * and the reported milliseconds exact. An analysis detects faces, picks one, has it described and
 * then measures it; a failure at any step gives no sample. The timing count lives in an object
 * outside the analyzer, so several analyzers can feed it.
 */
#include "face/FaceAnalyzer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/RecordingLog.h"

namespace ojovela {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A clock that only moves when the engine says its work took time.
class StepClock final : public Clock {
  public:
    Date now() const override { return now_; }
    void advance(double seconds) { now_ = now_ + seconds; }

  private:
    Date now_{1'800'000'000.0};
};

// Answers with fixed results and takes fixed times, so the analyzer's own arithmetic shows.
class FixedEngine final : public FaceEngine {
  public:
    // Keeps a reference to the clock, which must outlive the engine; the fixture declares the
    // clock first.
    explicit FixedEngine(StepClock& clock) : clock_(clock) {}

    std::optional<std::vector<FaceObservation>> faces =
        std::vector<FaceObservation>{{{0.3, 0.2, 0.4, 0.5}, 0.1, -0.2}};
    std::optional<FaceDetails> details;
    double detectSeconds = 0;
    double describeSeconds = 0;
    // Empty until describeFace() runs, so a test can tell whether the analyzer got that far and
    // which face it chose.
    std::optional<FaceObservation> describedFace;
    std::optional<bool> printWished;

    std::optional<std::vector<FaceObservation>> detectFaces(const Frame&) override {
        clock_.advance(detectSeconds);
        return faces;
    }
    std::optional<FaceDetails> describeFace(const Frame&, const FaceObservation& face,
                                            bool wantPrint) override {
        clock_.advance(describeSeconds);
        describedFace = face;
        printWished = wantPrint;
        // Works on a copy: removing the print here leaves the prepared details whole for later
        // calls.
        auto result = details;
        if (result && !wantPrint) result->print.reset();
        return result;
    }
    MatchProfile matchProfile() const override { return MatchProfile::original(); }

  private:
    StepClock& clock_;
};

// A face without yaw or pitch, for tests where only the box matters.
FaceObservation observed(Rect box) {
    return {box, std::nullopt, std::nullopt};
}

// Landmarks whose centroids are L (100, 200), R (140, 200), N (130, 170), M (120, 140): the eye
// midpoint is (120, 200), the eye distance 40 and the mouth drop 60.
FaceLandmarks handMade() {
    FaceLandmarks marks;
    marks.leftEye = {{90, 200}, {110, 200}, {100, 204}, {100, 196}};  // 8 high, 20 wide: 0.4
    marks.rightEye = {{140, 195}, {140, 205}};                        // no width: 0
    marks.nose = {{125, 170}, {135, 170}};
    marks.outerLips = {{110, 140}, {130, 140}, {120, 130}, {120, 150}};
    return marks;
}

class FaceAnalyzerTest : public ::testing::Test {
  protected:
    sim::RecordingLog log;
    StepClock clock;
    FixedEngine engine{clock};
    FaceAnalyzer::Timing timing{log};
    FaceAnalyzer analyzer{engine, timing, clock};
    // The pixel buffer is empty, which is enough because the fixed engine never looks at the
    // frame.
    Frame frame{1280, 720, 1280 * 4, std::make_shared<const std::vector<std::uint8_t>>(), 0, {}};

    // Tests also call this midway to restore details they have spoiled. It does not restore
    // engine.faces or the simulated durations, so they set those themselves.
    void SetUp() override { engine.details = FaceDetails{handMade(), FacePrint{0.5f, 0.25f}}; }
};

TEST_F(FaceAnalyzerTest, MeasuresTurnTiltAndEyesFromTheRegionCentroids) {
    const auto sample = analyzer.analyze(frame, true);
    ASSERT_TRUE(sample);
    EXPECT_DOUBLE_EQ(sample->turn, 0.25);        // (130 - 120) / 40
    EXPECT_DOUBLE_EQ(sample->tilt, 0.5);         // (200 - 170) / 60
    EXPECT_DOUBLE_EQ(sample->eyeOpenness, 0.2);  // (0.4 + 0) / 2
    // Box, yaw and pitch are the rectangle observation's, not the landmarks'.
    EXPECT_EQ(sample->box, (Rect{0.3, 0.2, 0.4, 0.5}));
    EXPECT_DOUBLE_EQ(sample->yaw, 0.1);
    EXPECT_DOUBLE_EQ(sample->pitch, -0.2);
    EXPECT_EQ(sample->print, (FacePrint{0.5f, 0.25f}));
}

TEST_F(FaceAnalyzerTest, HandComputedGeometry) {
    struct Case {
        const char* name;
        std::vector<Point> left, right, nose, lips;
        double turn, tilt, openness;
    };
    // In "nose left" the eye midpoint is (15, 20) and the eye distance hypot(30, 40) = 50, so turn
    // is (5 - 15) / 50 = -0.2 and tilt is (20 + 30) / (20 + 80) = 0.5. In "degenerate" both
    // denominators would be 0 and become 1, leaving 13 - 10 = 3 and 10 - 7 = 3. In "empty nose"
    // the midpoint is (0, 100), so tilt is (100 - 0) / (100 - 50) = 2. In "eyes" the ratios 0.1
    // and 0.3 average to 0.2.
    const std::vector<Case> cases = {
        // Nose left of the eye midpoint turns negative; a tilted eye line uses hypot.
        {"nose left", {{0, 0}}, {{30, 40}}, {{5, -30}}, {{15, -80}}, -10.0 / 50, 50.0 / 100, 0},
        // Everything on one spot: the denominators are raised to one pixel.
        {"degenerate", {{10, 10}}, {{10, 10}}, {{13, 7}}, {{10, 10}}, 3, 3, 0},
        // A region without points counts as (0, 0).
        {"empty nose", {{-20, 100}}, {{20, 100}}, {}, {{0, 50}}, 0, 2, 0},
        // Eye ratios: height over width of each outline, then their mean.
        {"eyes",
         {{0, 0}, {10, 1}, {20, 0}, {10, -1}},
         {{40, 0}, {50, 3}, {60, 0}, {50, -3}},
         {{30, -20}},
         {{30, -40}},
         0,
         0.5,
         (2.0 / 20 + 6.0 / 20) / 2},
    };
    for (const auto& c : cases) {
        const auto m = FaceAnalyzer::measure(c.left, c.right, c.nose, c.lips);
        EXPECT_DOUBLE_EQ(m.turn, c.turn) << c.name;
        EXPECT_DOUBLE_EQ(m.tilt, c.tilt) << c.name;
        EXPECT_DOUBLE_EQ(m.eyeOpenness, c.openness) << c.name;
    }
    EXPECT_EQ(FaceAnalyzer::centroid({}), (Point{0, 0}));
    EXPECT_EQ(FaceAnalyzer::heightToWidth({}), 0);
    // A height of 9 without any width gives 0 instead of a division by zero.
    EXPECT_EQ(FaceAnalyzer::heightToWidth({{5, 0}, {5, 9}}), 0);
}

TEST_F(FaceAnalyzerTest, AnalysesTheWidestFaceAndTheEarlierOfEquals) {
    const FaceObservation narrow{{0.1, 0.1, 0.2, 0.3}, std::nullopt, std::nullopt};
    const FaceObservation wide{{0.5, 0.2, 0.3, 0.4}, 0.4, std::nullopt};
    const FaceObservation wideToo{{0.6, 0.3, 0.3, 0.4}, 0.9, 0.9};
    // Widths are 0.2, 0.3 and 0.3: the first face loses on width, and the tie goes to the one
    // listed earlier. The differing boxes and yaws show which one was used.
    engine.faces = std::vector{narrow, wide, wideToo};
    const auto sample = analyzer.analyze(frame, false);
    ASSERT_TRUE(sample);
    EXPECT_EQ(engine.describedFace->boundingBox, wide.boundingBox);
    EXPECT_EQ(sample->box, wide.boundingBox);
    EXPECT_DOUBLE_EQ(sample->yaw, 0.4);
    EXPECT_DOUBLE_EQ(sample->pitch, 0) << "a missing pitch counts as 0";
}

TEST_F(FaceAnalyzerTest, AFaceNoWiderThanTheLimitIsTooFar) {
    // The limit itself is excluded: a width of 0.08 is refused while 0.0801 passes. The refused
    // face goes first because the engine's record of the described face is not cleared in between.
    engine.faces = std::vector{observed({0.4, 0.4, 0.08, 0.1})};
    EXPECT_FALSE(analyzer.analyze(frame, true));
    EXPECT_FALSE(engine.describedFace) << "no detail step for a face that is too far";
    engine.faces = std::vector{observed({0.4, 0.4, 0.0801, 0.1})};
    EXPECT_TRUE(analyzer.analyze(frame, true));
}

TEST_F(FaceAnalyzerTest, EveryFailureGivesNoSample) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas below capture nothing and work only on the
        // engine they are given.
        void (*spoil)(FixedEngine&);
    };
    const std::vector<Case> cases = {
        {"detection fails", [](FixedEngine& e) { e.faces.reset(); }},
        {"no faces", [](FixedEngine& e) { e.faces->clear(); }},
        {"detail step fails", [](FixedEngine& e) { e.details.reset(); }},
        {"no landmarks", [](FixedEngine& e) { e.details->landmarks.reset(); }},
        {"no left eye", [](FixedEngine& e) { e.details->landmarks->leftEye.reset(); }},
        {"no right eye", [](FixedEngine& e) { e.details->landmarks->rightEye.reset(); }},
        {"no nose", [](FixedEngine& e) { e.details->landmarks->nose.reset(); }},
        {"no lips", [](FixedEngine& e) { e.details->landmarks->outerLips.reset(); }},
    };
    for (const auto& c : cases) {
        // Undoes the previous case. The faces need their own line below because SetUp() restores
        // only the details.
        SetUp();
        engine.faces = std::vector{observed({0.3, 0.2, 0.4, 0.5})};
        c.spoil(engine);
        EXPECT_FALSE(analyzer.analyze(frame, true)) << c.name;
    }
    // A frame without a usable face is ordinary, so none of these cases may write to the log.
    EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(FaceAnalyzerTest, ThePrintIsAskedForOnlyWhenWished) {
    // The prepared details do contain a print, so its absence here follows from the wish passed on
    // to the engine.
    auto sample = analyzer.analyze(frame, false);
    ASSERT_TRUE(sample);
    EXPECT_EQ(engine.printWished, false);
    EXPECT_FALSE(sample->print);

    // No print model: the print is absent while the rest stands.
    engine.details->print.reset();
    sample = analyzer.analyze(frame, true);
    ASSERT_TRUE(sample);
    EXPECT_FALSE(sample->print);
    EXPECT_DOUBLE_EQ(sample->turn, 0.25);
}

TEST_F(FaceAnalyzerTest, TimingReportsEveryThirtyCountedFrames) {
    // Detection takes 12 ms and the detail step 25.4 ms. The report rounds each figure by itself:
    // 25.4 becomes 25 and the sum 37.4 becomes 37.
    engine.detectSeconds = 0.012;
    engine.describeSeconds = 0.0254;
    // Stops one short of a report. If either of the two frames that follow were counted, the line
    // would appear too early and the empty log check would fail.
    for (int i = 0; i < 29; ++i) ASSERT_TRUE(analyzer.analyze(frame, true));
    // Frames without a print wish, or without a sample, are not counted.
    ASSERT_TRUE(analyzer.analyze(frame, false));
    engine.faces->clear();
    ASSERT_FALSE(analyzer.analyze(frame, true));
    EXPECT_THAT(log.lines(), IsEmpty());

    SetUp();
    // The earlier clear() emptied the list of faces, so one is put back for the thirtieth counted
    // frame.
    engine.faces = std::vector{observed({0.3, 0.2, 0.4, 0.5})};
    ASSERT_TRUE(analyzer.analyze(frame, true));
    EXPECT_THAT(log.take(),
                ElementsAre("análisis: 37 ms por fotograma (cara 12 + puntos y huella 25)"));

    // The 31st frame starts a new count.
    engine.detectSeconds = 0.001;
    // Much shorter times than before: a report of exactly 3 ms shows that the sums were cleared
    // along with the count.
    engine.describeSeconds = 0.002;
    for (int i = 0; i < 29; ++i) analyzer.analyze(frame, true);
    EXPECT_THAT(log.lines(), IsEmpty());
    analyzer.analyze(frame, true);
    EXPECT_THAT(log.take(),
                ElementsAre("análisis: 3 ms por fotograma (cara 1 + puntos y huella 2)"));
}

TEST(FaceAnalyzerTimingTest, AnalyzersShareOneCount) {
    sim::RecordingLog log;
    FaceAnalyzer::Timing timing(log);
    // Neither batch reaches thirty alone, so a line appears only if both feed the same count. The
    // averages are (15 × 10 + 15 × 30) / 30 = 20 ms and (15 × 20 + 15 × 40) / 30 = 30 ms, 50 ms in
    // all.
    for (int i = 0; i < 15; ++i) timing.record(true, 0.010, 0.020);  // one analyzer
    for (int i = 0; i < 15; ++i) timing.record(true, 0.030, 0.040);  // another
    EXPECT_THAT(log.lines(),
                ElementsAre("análisis: 50 ms por fotograma (cara 20 + puntos y huella 30)"));
}

}  // namespace
}  // namespace ojovela
