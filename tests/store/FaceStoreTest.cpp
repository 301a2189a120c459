/*
 * Tests FaceStore from its distance arithmetic to the file it keeps. Small synthetic prints at
 * known angles make each expected distance computable by hand. enroll(), learnView() and
 * appendGlasses() are checked through the state in contents(), the log, the changed signal and the
 * bytes of faceprints.json, and a refused change must leave both state and file as they were.
 * Opening a second store on the same folder plays the next launch, which loads the file or sets it
 * aside.
 */
#include "store/FaceStore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <limits>
#include <random>

#include <nlohmann/json.hpp>

#include "base/Format.h"
#include "platform/sim/RecordingLog.h"
#include "support/Prints.h"
#include "support/TempDir.h"

namespace ojovela {
namespace {

using test::readFile;
using test::writeFile;
using ::testing::ElementsAre;

// What the store answers when there is nothing to compare: an empty print or scan, prints of
// different lengths, or a store without prints.
constexpr float kMax = FaceStore::noDistance;

// A unit print at `angle` radians in the plane of the first two axes: the cosine distance
// between prints at angles a and b is 1 - cos(a - b).
FacePrint at(double angle, std::size_t length = 4) {
    // The length must be at least 2, because the first two values are written by index. The others
    // stay zero, so the angles mean the same at every length.
    FacePrint p(length, 0.0f);
    p[0] = static_cast<float>(std::cos(angle));
    p[1] = static_cast<float>(std::sin(angle));
    return p;
}
// The angle whose cosine distance from angle 0 is `distance`.
double angleFor(double distance) {
    // Takes distances from 0 to 2, the range in which acos is defined here. For example 0.05 gives
    // acos(0.95), about 0.318 radians, and 1 - cos(0.318) is 0.05 again.
    return std::acos(1.0 - distance);
}

FaceScan scanAt(std::initializer_list<double> angles) {
    FaceScan scan;
    for (double a : angles) scan.push_back(at(a));
    return scan;
}

class FaceStoreTest : public ::testing::Test {
  protected:
    test::TempDir home;
    // Does not exist at the start: the store creates it on its first save, or writeFile() does
    // when a test plants a file.
    std::filesystem::path folder = home / "share/Vizorin";
    sim::RecordingLog log;

    // Each call builds a new store that reads the folder afresh. Two stores in one test share the
    // file and the log but no state in memory.
    std::unique_ptr<FaceStore> open(MatchProfile profile = MatchProfile::original()) {
        return std::make_unique<FaceStore>(folder, log, profile);
    }
};

TEST(FaceStoreDistanceTest, PrintDistanceIsCosineDistanceAndGuardsLengths) {
    struct Case {
        FacePrint a, b;
        float expected;
    };
    // Equal directions give 0, a right angle 1 and opposite directions 2, the largest cosine
    // distance. Different lengths give kMax, and so do two empty prints, although their lengths
    // agree.
    const Case cases[] = {
        {{1, 0}, {1, 0}, 0.0f},    {{1, 0}, {0, 1}, 1.0f}, {{1, 0}, {-1, 0}, 2.0f},
        {{0, 0}, {3, 4}, 1.0f},  // a zero print is 1 from anything of its length
        {{1, 0}, {1, 0, 0}, kMax}, {{}, {}, kMax},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(FaceStore::printDistance(c.a, c.b), c.expected);
    }
}

TEST(FaceStoreDistanceTest, ScanDistanceTakesTheThreeQuarterValueOfSortedNearestDistances) {
    // With a single print in the first scan, each print of the second has exactly one nearest
    // distance, the number handed to angleFor().
    const FaceScan first = {at(0)};
    auto secondWith = [](std::initializer_list<double> distances) {
        FaceScan scan;
        for (double d : distances) scan.push_back(at(angleFor(d)));
        return scan;
    };
    EXPECT_NEAR(FaceStore::scanDistance(first, secondWith({0.05})), 0.05, 1e-6);
    // For n = 4 the index is 3, the last of 0.01, 0.02, 0.03 and 0.04. The values are given out of
    // order to show that they are sorted first.
    EXPECT_NEAR(FaceStore::scanDistance(first, secondWith({0.04, 0.01, 0.03, 0.02})), 0.04, 1e-6);
    // n = 10: index 7, the eighth smallest.
    EXPECT_NEAR(FaceStore::scanDistance(first, secondWith({0.10, 0.01, 0.09, 0.02, 0.08, 0.03, 0.07,
                                                           0.04, 0.06, 0.05})),
                0.08, 1e-6);
    EXPECT_EQ(FaceStore::scanDistance(first, {}), kMax);
    EXPECT_EQ(FaceStore::scanDistance({}, first), kMax);
    const FaceScan self = scanAt({0.1, 0.7, 1.3});
    // Each print's nearest neighbour in the same scan is itself, so all the nearest distances are
    // zero.
    EXPECT_NEAR(FaceStore::scanDistance(self, self), 0.0, 1e-6);
}

TEST(FaceStoreDistanceTest, ThresholdFollowsTheBaseDistanceWithinItsBand) {
    const auto profile = MatchProfile::original();
    // The band runs from 0.1 to 0.12. A base of 0.02 still gives the floor, 0.04 gives 0.11 in
    // between, and 0.05 already reaches the top, which a base of 1.0 does not exceed.
    const std::pair<float, float> cases[] = {
        {0.0f, 0.1f}, {0.015f, 0.1f}, {0.02f, 0.1f}, {0.04f, 0.11f}, {0.05f, 0.12f}, {1.0f, 0.12f},
    };
    for (auto [base, expected] : cases) {
        EXPECT_FLOAT_EQ(FaceStore::thresholdFor(base, profile), expected) << base;
    }
}

TEST_F(FaceStoreTest, AnEmptyStoreHasNoDistanceAndTheLowestThreshold) {
    auto store = open();
    EXPECT_FALSE(store->isEnrolled());
    EXPECT_EQ(store->distance(at(0)), kMax);
    EXPECT_FLOAT_EQ(store->threshold(), 0.1f);
}

TEST_F(FaceStoreTest, DistanceIsTheNearestOverPrintsAndGlassesSets) {
    auto store = open();
    store->enroll(scanAt({0.0, 0.05}), scanAt({0.02, 0.04}));
    // The nearest enrolled print is the one at 0.05, about 0.418 away. The glasses print at 0.9
    // then brings the distance down to about 0.005, so glasses sets count as candidates too.
    EXPECT_NEAR(store->distance(at(1.0)), 1 - std::cos(1.0 - 0.05), 1e-6);
    store->appendGlasses(scanAt({0.9}));
    EXPECT_NEAR(store->distance(at(1.0)), 1 - std::cos(0.1), 1e-6);
    // A print of another length is compared with nothing, even though its angle is that of an
    // enrolled print.
    EXPECT_EQ(store->distance(at(0, 3)), kMax);  // other length
    EXPECT_EQ(store->distance(FacePrint{}), kMax);
}

TEST_F(FaceStoreTest, TheEnrolledDistanceLeavesLearnedViewsAndGlassesOut) {
    auto store = open();
    EXPECT_EQ(store->enrolledDistance(at(0)), kMax);
    store->enroll(scanAt({0.0}), scanAt({0.1}));
    store->learnView(at(0.5));
    store->appendGlasses(scanAt({0.9}));
    // From 0.6 the learned view is 0.1 radians away, the glasses print 0.3 and the nearest
    // enrolled print 0.5. distance() takes the view, about 0.005, while enrolledDistance() skips
    // both extras and gives about 0.122.
    EXPECT_NEAR(store->distance(at(0.6)), 1 - std::cos(0.1), 1e-6);
    EXPECT_NEAR(store->enrolledDistance(at(0.6)), 1 - std::cos(0.5), 1e-6);
    EXPECT_EQ(store->enrolledDistance(at(0, 3)), kMax);  // other length
}

// `distance` reuses norms computed once per change; it must agree bit for bit with comparing
// the print to every candidate.
TEST_F(FaceStoreTest, DistanceEqualsTheSmallestPrintDistanceToEveryCandidate) {
    // The fixed seed gives the same prints on each run, so a failure can be repeated.
    std::mt19937 random(3);
    std::normal_distribution<float> normal;
    auto print = [&] {
        // 131 is no multiple of four or eight, so code that handles several values at a time would
        // also have a remainder to add up.
        FacePrint p(131);
        for (auto& v : p) v = normal(random);
        return p;
    };
    auto scan = [&](int n) {
        FaceScan s;
        for (int i = 0; i < n; ++i) s.push_back(print());
        return s;
    };
    auto store = open();
    store->enroll(scan(5), scan(5));
    store->learnView(print());
    store->appendGlasses(scan(3));
    for (int i = 0; i < 20; ++i) {
        const FacePrint probe = print();
        float expected = kMax;
        // prints holds both enrolled scans and the learned view, eleven in all; the three glasses
        // prints are in a list of their own and need the second loop.
        for (const auto& c : store->contents()->prints) {
            expected = std::min(expected, FaceStore::printDistance(probe, c));
        }
        for (const auto& c : store->contents()->glasses[0]) {
            expected = std::min(expected, FaceStore::printDistance(probe, c));
        }
        // Exact equality on purpose: a faster sum that adds in another order can differ in the
        // last bit, and then the two functions could disagree at a threshold.
        EXPECT_EQ(store->distance(probe), expected);
    }
}

TEST_F(FaceStoreTest, EnrollReplacesEverythingSavesAndLogs) {
    auto store = open();
    store->enroll(scanAt({0.0}), scanAt({0.1}));
    // A learned view and a glasses set are added so that the second enrollment has something to
    // drop besides the old prints.
    store->learnView(at(0.3));
    store->appendGlasses(scanAt({0.2}));
    // Empties the log, so that the check below sees the line of the second enrollment alone.
    log.take();

    const FaceScan first = scanAt({0.0, 0.01});
    const FaceScan second = scanAt({0.02, 0.03});
    store->enroll(first, second);
    const auto contents = store->contents();
    EXPECT_EQ(contents->prints.size(), 4u);
    EXPECT_EQ(contents->enrolledCount, 4);
    EXPECT_TRUE(contents->glasses.empty());
    // The base distance compares the two scans with each other. They lie at most 0.02 radians from
    // their nearest prints, a distance of about 0.0002, so the threshold in the log line is the
    // floor of 0.1.
    const float base = FaceStore::scanDistance(first, second);
    EXPECT_EQ(contents->baseDistance, base);
    EXPECT_THAT(log.take(), ElementsAre("cara registrada con 4 huellas, distancia base " +
                                        shortest(base) + ", umbral 0.1"));
    auto reopened = open();
    EXPECT_EQ(reopened->contents()->prints, contents->prints);
}

TEST_F(FaceStoreTest, TheFortyFirstLearnedViewPushesOutTheOldestLearnedOne) {
    auto store = open();
    store->enroll(scanAt({0.0}), scanAt({0.01}));
    // Two enrolled prints and 41 views would make 43; the limit of 40 learned ones leaves 42.
    for (int i = 1; i <= 41; ++i) store->learnView(at(i * 0.01 + 1.0));
    const auto contents = store->contents();
    ASSERT_EQ(contents->prints.size(), 42u);
    EXPECT_EQ(contents->enrolledCount, 2);
    // Enrolled prints stay at the front and enrolledCount marks where the learned ones begin.
    // Removal has to start at that index, or a long series of learned views would push out the
    // enrolled face.
    EXPECT_EQ(contents->prints[0], at(0.0));
    EXPECT_EQ(contents->prints[1], at(0.01));
    EXPECT_EQ(contents->prints[2], at(0.02 + 1.0));  // the first learned one is gone
    EXPECT_EQ(contents->prints.back(), at(0.41 + 1.0));
}

TEST_F(FaceStoreTest, AFifthGlassesSetChangesNothingAndLogsNothing) {
    auto store = open();
    store->enroll(scanAt({0.0}), scanAt({0.01}));
    log.take();
    for (int i = 0; i < 4; ++i) store->appendGlasses(scanAt({0.1, 0.2}));
    EXPECT_THAT(log.take(), ElementsAre("gafas añadidas: 2 huellas (1 par(es))",
                                        "gafas añadidas: 2 huellas (2 par(es))",
                                        "gafas añadidas: 2 huellas (3 par(es))",
                                        "gafas añadidas: 2 huellas (4 par(es))"));
    // File, signal count and log are taken after the fourth set, so each of them would show a
    // trace of the fifth.
    const std::string before = readFile(store->url());
    int notified = 0;
    Connection c = store->changed.connect([&] { ++notified; });
    store->appendGlasses(scanAt({0.3}));
    EXPECT_EQ(store->contents()->glasses.size(), 4u);
    EXPECT_TRUE(log.take().empty());
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(readFile(store->url()), before);
}

TEST_F(FaceStoreTest, GlassesCheckTakesTheUpperMedianAgainstEnrolledPrintsOnly) {
    auto store = open();
    store->enroll(scanAt({0.0}), scanAt({0.0}));
    store->appendGlasses(scanAt({2.0}));  // a glasses set is never a candidate here
    auto setWith = [](std::initializer_list<double> distances) {
        FaceScan scan;
        // The cosine is even, so a negative angle keeps the wanted distance from the enrolled
        // print at 0 while placing the print on the side away from the glasses at 2.0.
        for (double d : distances) scan.push_back(at(-angleFor(d)));
        return scan;
    };
    // Sorted, the distances are 0.01, 0.02, 0.14 and 0.30. With an even count the upper of the two
    // middle values is taken, 0.14, which lies below the limit of 0.15.
    auto check = store->glassesMatch(setWith({0.30, 0.01, 0.14, 0.02}));
    EXPECT_NEAR(check.difference, 0.14, 1e-6);
    EXPECT_TRUE(check.accepted);
    // Sorted, these are 0.01, 0.16 and 0.20. The middle one is over the limit, so one very close
    // print does not carry the set.
    check = store->glassesMatch(setWith({0.01, 0.20, 0.16}));
    EXPECT_NEAR(check.difference, 0.16, 1e-6);
    EXPECT_FALSE(check.accepted);
    // An empty set has no median; it gets kMax and is refused.
    check = store->glassesMatch({});
    EXPECT_EQ(check.difference, kMax);
    EXPECT_FALSE(check.accepted);
}

TEST_F(FaceStoreTest, OnlyADifferenceStrictlyBelowTheGlassesLimitIsAccepted) {
    auto store = open();
    store->enroll({test::referencePrint}, {test::referencePrint});
    // Two prints whose distances to the reference lie directly on either side of 0.15, which pins
    // the limit as tightly as float distances allow.
    const auto around = test::printsAround(0.15f);
    EXPECT_TRUE(store->glassesMatch({around.below}).accepted);
    EXPECT_FALSE(store->glassesMatch({around.atOrAbove}).accepted);
    // Recomputes both distances, so the test does not rest on the helper: if the distance
    // arithmetic changes, these lines show that the pair no longer brackets the limit.
    const float below = FaceStore::printDistance(test::referencePrint, around.below);
    const float above = FaceStore::printDistance(test::referencePrint, around.atOrAbove);
    EXPECT_LT(below, 0.15f);
    EXPECT_GE(above, 0.15f);
    EXPECT_LE(above - below, 6e-8f);  // neighbours: nothing reachable lies between them
}

TEST_F(FaceStoreTest, SavedFileKeepsEveryFloatExactlyWithPrivatePermissions) {
    auto store = open();
    // Values that strain a round trip through text: the largest float, very small ones, a negative
    // zero and a third, which has no exact decimal form.
    const FaceScan first = {{0.1f, -2.5e-8f, 3.4028235e38f}, {1.0f / 3, 7.0f, -0.0f}};
    const FaceScan second = {{0.123456789f, 1e-30f, 42.0f}};
    store->enroll(first, second);
    store->learnView({0.5f, 0.25f, 0.125f});
    store->appendGlasses({{0.7f, 0.8f, 0.9f}});
    auto reopened = open();
    EXPECT_EQ(reopened->contents()->prints, store->contents()->prints);
    EXPECT_EQ(reopened->contents()->glasses, store->contents()->glasses);
    EXPECT_EQ(reopened->contents()->baseDistance, store->contents()->baseDistance);
    // Two prints from the first scan and one from the second; the learned view is stored among the
    // prints but not counted as enrolled.
    EXPECT_EQ(reopened->contents()->enrolledCount, 3);

    const std::string text = readFile(store->url());
    // The float nearest 0.1 is written as 0.1 and not with the long tail it has as a double. The
    // short form must still read back as the same float, which the comparisons above check.
    EXPECT_NE(text.find("\"prints\":[[0.1,"), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos);
    struct stat file {
    }, dir{};
    ASSERT_EQ(stat(store->url().c_str(), &file), 0);
    ASSERT_EQ(stat(folder.c_str(), &dir), 0);
    // The mask leaves the permission bits without the file type. The owner alone may read the
    // prints or enter the folder.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(dir.st_mode & 0777, 0700u);
}

TEST_F(FaceStoreTest, ResetForgetsEverythingAndDeletesTheFile) {
    auto store = open();
    store->enroll(scanAt({0.0}), scanAt({0.1}));
    store->reset();
    EXPECT_FALSE(store->isEnrolled());
    EXPECT_EQ(store->contents()->baseDistance, 0.0f);
    EXPECT_FALSE(std::filesystem::exists(store->url()));
    // A second store finds nothing either, so the reset reached the disk and not just this
    // object's memory.
    EXPECT_FALSE(open()->isEnrolled());
}

TEST_F(FaceStoreTest, TheLegacyFileDisappearsUnread) {
    // The content has the form of a valid store with one enrolled print, so an empty store
    // afterwards shows that it was not taken over.
    writeFile(folder / "face.dat", "{\"prints\":[[1,0]],\"base\":0,\"enrolled\":1}");
    auto store = open();
    EXPECT_FALSE(std::filesystem::exists(folder / "face.dat"));
    EXPECT_FALSE(store->isEnrolled());
}

TEST_F(FaceStoreTest, AFileWithoutGlassesLoadsWithNone) {
    // The unknown key "extra" does not make the file invalid, so a file with keys this store does
    // not know still loads.
    writeFile(folder / "faceprints.json",
              R"({"prints":[[1,0],[0.9,0.1]],"base":0.02,"enrolled":2,"extra":"ignored"})");
    auto store = open();
    EXPECT_EQ(store->contents()->prints.size(), 2u);
    EXPECT_TRUE(store->contents()->glasses.empty());
    EXPECT_FLOAT_EQ(store->contents()->baseDistance, 0.02f);
}

// Builds a JSON list of count prints in which each print repeats one value: printsJson(2) gives
// [[0.1,0.1],[0.2,0.2]]. No print is all zeros, because the digits start at 1.
std::string printsJson(int count, int length = 2) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
        out += i ? ",[" : "[";
        for (int j = 0; j < length; ++j) out += (j ? ",0." : "0.") + std::to_string(i + 1);
        out += "]";
    }
    return out + "]";
}

TEST_F(FaceStoreTest, DamagedOrInconsistentFilesLoadAsAnEmptyStore) {
    // The cases run from broken syntax through wrong types to values that break the store's own
    // rules. 1e39 is correct JSON but too large for a float, and 1e400 too large for a double. In
    // "41 learned", 42 prints with one enrolled leave one view over the limit. A fault in the
    // glasses or the infrared part rejects the whole file, including its sound colour prints.
    const std::pair<const char*, std::string> cases[] = {
        {"truncated", R"({"prints":[[1,0],[0.9)"},
        {"not json", "faceprints"},
        {"not an object", "[1,2,3]"},
        {"missing enrolled", R"({"prints":[[1,0]],"base":0})"},
        {"missing base", R"({"prints":[[1,0]],"enrolled":1})"},
        {"string print", R"({"prints":[["1",0]],"base":0,"enrolled":1})"},
        {"fractional enrolled", R"({"prints":[[1,0]],"base":0,"enrolled":0.5})"},
        {"overflowing number", R"({"prints":[[1e39,0]],"base":0,"enrolled":1})"},
        {"infinite base", R"({"prints":[[1,0]],"base":1e400,"enrolled":1})"},
        {"NaN literal", R"({"prints":[[NaN,0]],"base":0,"enrolled":1})"},
        {"mixed lengths", R"({"prints":[[1,0],[1,0,0]],"base":0,"enrolled":2})"},
        {"glasses of another length",
         R"({"prints":[[1,0]],"base":0,"enrolled":1,"glasses":[[[1,0,0]]]})"},
        {"enrolled beyond the list", R"({"prints":[[1,0]],"base":0,"enrolled":2})"},
        {"negative enrolled", R"({"prints":[[1,0]],"base":0,"enrolled":-1})"},
        {"41 learned", R"({"prints":)" + printsJson(42) + R"(,"base":0,"enrolled":1})"},
        {"5 glasses sets",
         R"({"prints":[[1,0]],"base":0,"enrolled":1,"glasses":[[],[],[],[],[]]})"},
        {"glasses not sets", R"({"prints":[[1,0]],"base":0,"enrolled":1,"glasses":[1]})"},
        {"model not a name", R"({"model":1,"prints":[[1,0]],"base":0,"enrolled":1})"},
        {"infrared not an object",
         R"({"prints":[[1,0]],"base":0,"enrolled":1,"infrared":[[1,0]]})"},
        {"infrared without base",
         R"({"prints":[[1,0]],"base":0,"enrolled":1,"infrared":{"prints":[[1,0]],"enrolled":1}})"},
        {"infrared of another length", R"({"prints":[[1,0]],"base":0,"enrolled":1,)"
                                       R"("infrared":{"prints":[[1,0,0]],"base":0,"enrolled":1}})"},
    };
    for (const auto& [name, json] : cases) {
        writeFile(folder / "faceprints.json", json);
        auto store = open();
        EXPECT_FALSE(store->isEnrolled()) << name;
        EXPECT_TRUE(store->contents()->glasses.empty()) << name;
        EXPECT_EQ(store->contents()->enrolledCount, 0) << name;
        // The damaged file is set aside, so a later enrollment cannot overwrite it.
        EXPECT_FALSE(std::filesystem::exists(folder / "faceprints.json")) << name;
        // asideURL() gives the name really used, which matters here because the folder already
        // holds the copies of the earlier cases. The bytes must be kept unchanged.
        EXPECT_EQ(readFile(store->asideURL()), json) << name;
    }
    // A damaged file is set aside without a log line, unlike a file from another model.
    EXPECT_TRUE(log.lines().empty());
    // The limits themselves are fine: 40 learned prints and 4 glasses sets.
    writeFile(folder / "faceprints.json",
              R"({"prints":)" + printsJson(41) +
                  R"(,"base":0,"enrolled":1,"glasses":[[],[],[],[[0.5,0.5]]]})");
    // 41 prints with one enrolled are exactly 40 learned ones, and empty glasses sets are valid,
    // so this file loads in full.
    EXPECT_EQ(open()->contents()->prints.size(), 41u);
}

// Like scanAt(), but with the 128 values per print that the resnet128 profile demands.
FaceScan resnetScan(std::initializer_list<double> angles) {
    FaceScan scan;
    for (double a : angles) scan.push_back(at(a, 128));
    return scan;
}

TEST_F(FaceStoreTest, TheFileNamesItsModelAndAnotherModelsPrintsAreSetAsideUnread) {
    // What the ResNet store writes: the model's name beside the four keys other readers know.
    {
        auto store = open(MatchProfile::resnet128());
        store->enroll(resnetScan({0.0}), resnetScan({0.01}));
        const auto saved = nlohmann::json::parse(readFile(store->url()));
        EXPECT_EQ(saved["model"], "resnet128");
        for (const char* key : {"prints", "base", "enrolled", "glasses"}) {
            EXPECT_TRUE(saved.contains(key)) << key;
        }
        EXPECT_TRUE(open(MatchProfile::resnet128())->isEnrolled());
    }
    // Kept in memory because the loop below deletes the folder before each case and writes these
    // bytes back as input.
    const std::string resnet = readFile(folder / "faceprints.json");
    struct Case {
        const char* name;
        MatchProfile profile;
        std::string json;
        const char* aside;  // nullptr: the file loads
        std::string line;
    };
    // A file without a model name counts as original. The right name is not enough: the prints
    // must also have the model's length, which is taken from the glasses when there are no prints.
    // The name "../x" with its line feed could lead out of the folder or split a log line, so both
    // the file name and the log use "desconocido" instead.
    const Case cases[] = {
        {"a file of the original format under ResNet", MatchProfile::resnet128(),
         R"({"prints":[[1,0],[0.9,0.1]],"base":0.02,"enrolled":2})", "faceprints.original.json",
         "huellas de otro modelo (original, 2 valores; este usa resnet128): guardadas aparte en "
         "faceprints.original.json; hay que registrar la cara de nuevo"},
        {"ResNet's file under the original model", MatchProfile::original(), resnet,
         "faceprints.resnet128.json",
         "huellas de otro modelo (resnet128, 128 valores; este usa original): guardadas aparte "
         "en faceprints.resnet128.json; hay que registrar la cara de nuevo"},
        {"ResNet's name on prints of another length", MatchProfile::resnet128(),
         R"({"model":"resnet128","prints":[[1,0,0]],"base":0,"enrolled":1})",
         "faceprints.resnet128.json",
         "huellas de otro modelo (resnet128, 3 valores; este usa resnet128): guardadas aparte "
         "en faceprints.resnet128.json; hay que registrar la cara de nuevo"},
        {"glasses of another length only", MatchProfile::resnet128(),
         R"({"model":"resnet128","prints":[],"base":0,"enrolled":0,"glasses":[[[1,0]]]})",
         "faceprints.resnet128.json",
         "huellas de otro modelo (resnet128, 2 valores; este usa resnet128): guardadas aparte "
         "en faceprints.resnet128.json; hay que registrar la cara de nuevo"},
        {"a name that is no file name", MatchProfile::original(),
         R"({"model":"../x\nfalso","prints":[[1,0]],"base":0,"enrolled":1})",
         "faceprints.desconocido.json",
         "huellas de otro modelo (desconocido, 2 valores; este usa original): guardadas aparte "
         "en faceprints.desconocido.json; hay que registrar la cara de nuevo"},
        {"the original model named", MatchProfile::original(),
         R"({"model":"original","prints":[[1,0]],"base":0,"enrolled":1})", nullptr, ""},
        {"ResNet's own file", MatchProfile::resnet128(), resnet, nullptr, ""},
    };
    for (const auto& c : cases) {
        // Removes the copies kept by earlier cases; with them in place a second copy for the same
        // model would get a numbered name and not match c.aside.
        std::filesystem::remove_all(folder);
        writeFile(folder / "faceprints.json", c.json);
        log.take();
        auto store = open(c.profile);
        if (!c.aside) {
            EXPECT_TRUE(store->isEnrolled()) << c.name;
            EXPECT_TRUE(store->asideURL().empty()) << c.name;
            EXPECT_TRUE(log.lines().empty()) << c.name;
            continue;
        }
        // The user sees an empty store: the application asks for a new enrollment.
        EXPECT_FALSE(store->isEnrolled()) << c.name;
        // A print of two values at angle 0 would match the first case's stored print exactly, so
        // kMax shows that those prints were not loaded.
        EXPECT_EQ(store->distance(at(0.0, 2)), kMax) << c.name;
        EXPECT_EQ(store->asideURL(), folder / c.aside) << c.name;
        EXPECT_EQ(readFile(folder / c.aside), c.json) << c.name;
        EXPECT_FALSE(std::filesystem::exists(folder / "faceprints.json")) << c.name;
        EXPECT_THAT(log.take(), ElementsAre(c.line)) << c.name;
    }
}

TEST_F(FaceStoreTest, ASetAsideFileNeverReplacesAnEarlierKeptCopy) {
    const std::string damaged[] = {"first", "second", "third"};
    for (const auto& bytes : damaged) {
        writeFile(folder / "faceprints.json", bytes);
        // Opening alone moves the file away; the returned store is not needed and is dropped at
        // once.
        open();
    }
    writeFile(folder / "faceprints.json", R"({"prints":[[1,0]],"base":0,"enrolled":1})");
    // These files are sound but belong to the other model, so they are kept under that model's
    // name. The numbering is separate for each name: the first copy here has no number, although
    // three damaged ones already exist.
    open(MatchProfile::resnet128());
    writeFile(folder / "faceprints.json", R"({"prints":[[0,1]],"base":0,"enrolled":1})");
    open(MatchProfile::resnet128());

    EXPECT_EQ(readFile(folder / "faceprints.damaged.json"), "first");
    EXPECT_EQ(readFile(folder / "faceprints.damaged-2.json"), "second");
    EXPECT_EQ(readFile(folder / "faceprints.damaged-3.json"), "third");
    EXPECT_EQ(readFile(folder / "faceprints.original.json"),
              R"({"prints":[[1,0]],"base":0,"enrolled":1})");
    EXPECT_EQ(readFile(folder / "faceprints.original-2.json"),
              R"({"prints":[[0,1]],"base":0,"enrolled":1})");
    EXPECT_FALSE(std::filesystem::exists(folder / "faceprints.json"));
}

TEST_F(FaceStoreTest, PrintsThatLoadingWouldRejectAreRefusedAtTheDoor) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Bad {
        const char* name;
        FacePrint print;
        std::string problem;
    };
    // Each print breaks one rule that loading enforces. Were one saved, the next launch would
    // treat the whole file as damaged and the user would lose the enrolled face.
    const Bad bads[] = {
        {"empty", {}, "una huella está vacía"},
        {"NaN", {1, nan, 0, 0}, "una huella tiene valores no finitos"},
        {"infinite", {1, 0, -inf, 0}, "una huella tiene valores no finitos"},
        {"another length", {1, 0, 0}, "una huella tiene 3 valores en lugar de 4"},
    };
    using Operation = std::function<bool(FaceStore&, const FacePrint&)>;
    // The text is the operation's name as it begins the log line. Enrollment and glasses get a
    // good print beside the bad one, which shows that a single bad print refuses the whole scan.
    const std::pair<std::string, Operation> operations[] = {
        {"registro",
         [](FaceStore& s, const FacePrint& p) {
             return s.enroll(scanAt({0.0}), {at(0.1), p});
         }},
        {"aprendizaje", [](FaceStore& s, const FacePrint& p) { return s.learnView(p); }},
        {"escaneo con gafas",
         [](FaceStore& s, const FacePrint& p) {
             return s.appendGlasses({at(0.2), p});
         }},
    };
    for (const auto& [operation, apply] : operations) {
        for (const auto& bad : bads) {
            const std::string name = operation + " with a print " + bad.name;
            // Each of the twelve combinations starts from an empty folder, so a file from the one
            // before cannot influence it.
            std::filesystem::remove_all(folder);
            auto store = open();
            // Three prints of four values, which set the length that the refusal of the shorter
            // print refers to.
            ASSERT_TRUE(store->enroll(scanAt({0.0, 0.01}), scanAt({0.02})));
            const std::string before = readFile(store->url());
            log.take();
            int notified = 0;
            Connection c = store->changed.connect([&] { ++notified; });

            EXPECT_FALSE(apply(*store, bad.print)) << name;
            EXPECT_THAT(log.take(), ElementsAre(operation + " rechazado: " + bad.problem)) << name;
            // Nothing changed, so listeners must not be told that it did.
            EXPECT_EQ(notified, 0) << name;
            EXPECT_EQ(store->contents()->prints.size(), 3u) << name;
            EXPECT_EQ(readFile(store->url()), before) << name;
            // The next launch still finds the enrolled face.
            EXPECT_TRUE(open()->isEnrolled()) << name;
            // A copy under this name would mean that the reopened store had found a file it could
            // not load.
            EXPECT_FALSE(std::filesystem::exists(folder / "faceprints.damaged.json")) << name;
        }
    }
    // The model fixes the length even before anything is stored.
    auto resnet = open(MatchProfile::resnet128());
    resnet->reset();
    log.take();  // the original model's file, set aside
    EXPECT_FALSE(resnet->enroll(scanAt({0.0}), scanAt({0.01})));
    EXPECT_THAT(log.take(),
                ElementsAre("registro rechazado: una huella tiene 4 valores en lugar de 128"));
    EXPECT_FALSE(resnet->learnView(at(0.0)));
    // The right length is accepted afterwards, so the refusals left no lasting state behind.
    EXPECT_TRUE(resnet->enroll(resnetScan({0.0}), resnetScan({0.01})));
}

// Root ignores folder permissions, so the write is attempted as an unprivileged user.
// A full disk, a read-only or foreign folder: every change is refused whole, says so, and
// leaves the previous file and state as they were.
TEST_F(FaceStoreTest, AChangeTheFileCannotTakeIsRefusedAndThePreviousFileStays) {
    struct Case {
        const char* name;
        std::function<bool(FaceStore&)> change;
    };
    const Case cases[] = {
        {"enroll", [](FaceStore& s) { return s.enroll(scanAt({0.2}), scanAt({0.21})); }},
        {"learn a view", [](FaceStore& s) { return s.learnView(at(0.5)); }},
        {"add glasses", [](FaceStore& s) { return s.appendGlasses(scanAt({0.02})); }},
    };
    auto store = open();
    // Two prints and no glasses: the child process below compares its state with exactly this.
    store->enroll(scanAt({0.0}), scanAt({0.01}));
    const std::string before = readFile(store->url());
    // The number commonly used for the user without rights on Linux. It needs no account, since
    // chown and setresuid take numbers.
    const uid_t nobody = 65534;
    if (geteuid() == 0) {
        // The files are handed to that user, so that later the folder's mode stops the write and
        // not a foreign owner.
        ASSERT_EQ(chown(home.path().c_str(), nobody, nobody), 0);
        for (const auto& p : {home / "share", folder, store->url()}) {
            ASSERT_EQ(chown(p.c_str(), nobody, nobody), 0);
        }
    }
    // Entering and listing stay allowed, but no file can be created in the folder, not even a
    // temporary one.
    ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The child gives up root for good, which the test process itself must not do. It also
        // works on its own copy of the store, so every case starts from the same state whatever
        // the one before did.
        const pid_t child = fork();
        if (child == 0) {
            // The exit codes name the step that failed: 3 the change of user, 4 a change that was
            // accepted, 5 a missing failure flag, 6 a changed state. _exit() runs no destructors,
            // so the child does not delete the parent's temporary folder.
            if (geteuid() == 0 && setresuid(nobody, nobody, nobody) != 0) _exit(3);
            if (c.change(*store)) _exit(4);
            if (!store->lastWriteFailed()) _exit(5);
            const auto contents = store->contents();
            _exit(contents->prints.size() == 2 && contents->glasses.empty() ? 0 : 6);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // A child ended by a signal has no exit status to read, so this is checked before the
        // code.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // Gives write permission back, so the folder can be cleared away when the test ends.
    chmod(folder.c_str(), 0700);
    EXPECT_EQ(readFile(store->url()), before);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++entries;
    EXPECT_EQ(entries, 1u);  // no temporary file left behind
}

// The log of a refused write names the reason, never claims the change.
TEST_F(FaceStoreTest, AFullDiskRefusesTheEnrollmentWithItsReason) {
    auto store = open();
    ASSERT_TRUE(store->enroll(scanAt({0.0}), scanAt({0.01})));
    const std::string before = readFile(store->url());
    log.take();
    // The file-size limit stands in for a full disk: the write stops short.
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Writing past the limit raises this signal, which by default ends the process. When it is
    // ignored, the write returns an error the store can report.
    const auto previous = signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = saved;
    // Lowers the soft limit alone: a process without privileges may raise that again up to the
    // hard limit, but could not restore a lowered hard limit. 16 bytes are too few for the JSON of
    // any enrollment.
    tiny.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &tiny);
    const bool enrolled = store->enroll(scanAt({0.3}), scanAt({0.31}));
    // Limit and signal are restored before the first check, so that nothing the test program
    // writes afterwards runs into them.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(enrolled);
    EXPECT_TRUE(store->lastWriteFailed());
    EXPECT_EQ(readFile(store->url()), before);
    // The first print is still the one at 0.0 and not the new one at 0.3, so memory did not run
    // ahead of the file.
    EXPECT_NEAR(FaceStore::printDistance(store->contents()->prints[0], at(0.0)), 0.0f, 1e-6f);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("no se pudo guardar faceprints.json: "));
}

// Prints of one camera kind are never compared with the other's; each kind has its own
// enrolment, base distance and threshold, learned views and glasses.
TEST_F(FaceStoreTest, EachCameraKindMatchesOnlyItsOwnPrints) {
    auto store = open();
    ASSERT_TRUE(store->enroll(scanAt({0.0, 0.01}), scanAt({0.005}), CameraKind::colour));
    EXPECT_TRUE(store->isEnrolled(CameraKind::colour));
    EXPECT_FALSE(store->isEnrolled(CameraKind::infrared));
    // The colour prints include one at exactly this angle, so a store that mixed the kinds would
    // answer 0 here.
    EXPECT_EQ(store->distance(at(0), CameraKind::infrared), kMax)
        << "an infrared reading never matches colour prints";
    EXPECT_EQ(store->enrolledDistance(at(0), CameraKind::infrared), kMax);
    EXPECT_FALSE(store->glassesMatch(scanAt({0.0}), CameraKind::infrared).accepted);

    const double irAngle = 1.0;  // far from the colour prints
    ASSERT_TRUE(store->enroll(scanAt({irAngle}), scanAt({irAngle}), CameraKind::infrared));
    EXPECT_TRUE(log.contains("cara registrada con 2 huellas infrarrojas"));
    EXPECT_EQ(store->contents()->prints.size(), 3u) << "the colour prints stay";
    EXPECT_NEAR(store->distance(at(irAngle), CameraKind::infrared), 0, 1e-6);
    // The nearest colour print is at 0.01, which is 0.99 radians away and gives a distance of
    // about 0.45. The infrared check below spans a full radian, about 0.46.
    EXPECT_GT(store->distance(at(irAngle), CameraKind::colour), 0.4f);
    EXPECT_NEAR(store->distance(at(0), CameraKind::colour), 0, 1e-6);
    EXPECT_GT(store->distance(at(0), CameraKind::infrared), 0.4f);
    EXPECT_EQ(store->threshold(CameraKind::infrared), MatchProfile::original().thresholdFloor)
        << "the infrared scans agreed exactly: their own base distance";

    ASSERT_TRUE(store->learnView(at(irAngle + 0.01), CameraKind::infrared));
    ASSERT_TRUE(store->appendGlasses(scanAt({irAngle + 0.02}), CameraKind::infrared));
    const auto saved = store->contents();
    // Two enrolled prints and the learned view. The colour list has three as well, but all of
    // those are enrolled, so the new view went to the infrared part alone.
    EXPECT_EQ(saved->infrared.prints.size(), 3u);
    EXPECT_EQ(saved->infrared.enrolledCount, 2);
    EXPECT_EQ(saved->infrared.glasses.size(), 1u);
    EXPECT_EQ(saved->prints.size(), 3u);
    EXPECT_TRUE(saved->glasses.empty());

    // Read back, and re-enrolling one kind leaves the other alone.
    auto again = open();
    EXPECT_EQ(again->contents()->infrared.prints, saved->infrared.prints);
    EXPECT_EQ(again->contents()->infrared.glasses, saved->infrared.glasses);
    EXPECT_EQ(again->contents()->prints, saved->prints);
    ASSERT_TRUE(again->enroll(scanAt({0.2}), scanAt({0.2}), CameraKind::colour));
    // Enrolling replaces everything of its own kind; had it cleared the whole store, the infrared
    // face would be gone too.
    EXPECT_EQ(again->contents()->infrared.prints, saved->infrared.prints);
    // Called without a camera kind, it reaches the infrared glasses as well.
    again->clearGlasses();
    EXPECT_TRUE(again->contents()->infrared.glasses.empty());
    again->reset();
    EXPECT_FALSE(again->isEnrolled());
}

// A file from before infrared cameras holds colour prints; loading it writes nothing.
TEST_F(FaceStoreTest, AFileWithoutInfraredPrintsReadsAsColourAndIsNotRewritten) {
    const std::string old = R"({"model":"original","prints":[[1,0],[0.9,0.1]],"base":0.02,)"
                            R"("enrolled":2,"glasses":[]})";
    writeFile(folder / "faceprints.json", old);
    // Read before the store opens. The time is compared besides the bytes, because saving the same
    // content again would leave the bytes equal.
    const auto written = std::filesystem::last_write_time(folder / "faceprints.json");
    auto store = open();
    EXPECT_TRUE(store->isEnrolled(CameraKind::colour));
    EXPECT_FALSE(store->isEnrolled(CameraKind::infrared));
    EXPECT_NEAR(store->distance({1, 0}), 0, 1e-6);
    EXPECT_EQ(readFile(folder / "faceprints.json"), old);
    EXPECT_EQ(std::filesystem::last_write_time(folder / "faceprints.json"), written);
    // Written back without an infrared part while there is none.
    ASSERT_TRUE(store->save());
    EXPECT_EQ(readFile(folder / "faceprints.json").find("infrared"), std::string::npos);
}

}  // namespace
}  // namespace ojovela
