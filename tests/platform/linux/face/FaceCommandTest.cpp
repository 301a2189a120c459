/*
 * Calls the command line tool's entry function in process, with string streams in place of the
 * terminal, and checks exit status, JSON lines and error text. Status 0 means success, 1 that an
 * image could not be used and 2 a wrong command line. The enrollment test goes further and opens
 * the written folder with the program's own store class, so the tool and the program have to agree
 * on the format.
 */
#include "tools/face/FaceCommand.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "EngineFixture.h"
#include "platform/sim/RecordingLog.h"
#include "store/FaceStore.h"
#include "store/MatchProfile.h"
#include "support/TempDir.h"

namespace ojovela::linux_platform {
namespace {

struct Run {
    int status;
    std::vector<nlohmann::json> lines;
    std::string errors;
};

// Braced initialisers are evaluated from left to right, so the error text is read only after the
// command has run. Each output line must be a complete JSON value, as parsing throws on anything
// else and fails the test.
Run run(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    Run result{runFaceCommand(arguments, fixture::testModels(), out, err), {}, err.str()};
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);)
        result.lines.push_back(nlohmann::json::parse(line));
    return result;
}

TEST(FaceCommandTest, AnalyzeGivesOneLinePerFaceWithItsPrint) {
    const std::string photo = std::string(OJOVELA_TEST_FACE_PHOTOS) + "/sample3.jpg";
    // The unreadable path makes the status 1 but does not cost the good photo its three lines.
    const auto result = run({"analyze", photo, "/nonexistent.jpg"});
    EXPECT_EQ(result.status, 1) << "one image could not be read";
    EXPECT_EQ(result.errors, "ojovela-face: no se pudo leer la imagen /nonexistent.jpg\n");
    ASSERT_EQ(result.lines.size(), 3u) << "three women";
    for (const auto& line : result.lines) {
        EXPECT_EQ(line["file"], photo);
        const double width = line["box"]["width"];
        EXPECT_GT(width, 0.08);
        for (const char* key : {"turn", "tilt", "yaw", "pitch", "eyeOpenness"})
            EXPECT_TRUE(line[key].is_number()) << key;
        EXPECT_GT(line["eyeOpenness"].get<double>(), 0.1);
        ASSERT_TRUE(line["print"].is_array());
        EXPECT_EQ(line["print"].size(), 128u);
    }
}

TEST(FaceCommandTest, InfoNamesTheModelsAndTheProfile) {
    const auto result = run({"info"});
    ASSERT_EQ(result.status, 0);
    ASSERT_EQ(result.lines.size(), 1u);
    const auto& info = result.lines[0];
    EXPECT_EQ(info["recognition"]["loaded"], true);
    EXPECT_EQ(info["landmarks"]["loaded"], true);
    EXPECT_EQ(info["profile"]["name"], "resnet128");
    // Compared as floats with a small tolerance, since the number has passed through JSON text.
    EXPECT_FLOAT_EQ(info["threshold"].get<float>(), MatchProfile::resnet128().thresholdFloor);
}

TEST(FaceCommandTest, WrongCommandLinesShowTheUsage) {
    // In turn: no command, a command without its images, one with an argument too many, and an
    // unknown one.
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{}, {"analyze"}, {"info", "x"}, {"scan"}}) {
        const auto result = run(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.errors,
                  "uso: ojovela-face analyze IMAGEN... | ojovela-face info | ojovela-face watch "
                  "--camera-file=RUTA [--camera-file-rate=N] [--frames=N]\n");
    }
}

// Enrollment from photos writes the store the program reads, or nothing at all: a photo with
// several faces, none, or one that cannot be read must not leave a half-made enrollment.
TEST(FaceCommandTest, EnrollWritesTheStoreOnlyFromPhotosOfOneFace) {
    const std::string photos = OJOVELA_TEST_FACE_PHOTOS;
    // A single photo leaves two prints in the store while three photos leave three, even when all
    // three are the same picture.
    struct Case {
        std::vector<std::string> images;
        int status;
        std::size_t prints;  // in the written store; 0 = no store written
        std::string error;   // a part of the error output
    } cases[] = {
        {{photos + "/sample2.jpg"}, 0, 2, ""},
        {{photos + "/sample2.jpg", photos + "/sample2.jpg", photos + "/sample2.jpg"}, 0, 3, ""},
        {{photos + "/sample2.jpg", photos + "/sample3.jpg"}, 1, 0, "(3 encontradas)"},
        {{photos + "/facemesh.png"}, 1, 0, "(0 encontradas)"},
        {{photos + "/sample2.jpg", "/nonexistent.jpg"}, 1, 0, "/nonexistent.jpg"},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so that a store written by one cannot pass for the output of
        // the next.
        ojovela::test::TempDir folder;
        std::vector<std::string> arguments{"enroll", "--store=" + (folder / "store").string()};
        arguments.insert(arguments.end(), c.images.begin(), c.images.end());
        const auto result = run(arguments);
        SCOPED_TRACE(c.images.back());
        EXPECT_EQ(result.status, c.status) << result.errors;
        EXPECT_NE(result.errors.find(c.error), std::string::npos) << result.errors;
        const auto file = folder / "store" / "faceprints.json";
        // Checks both directions: the file must exist after a success and must be absent after a
        // failure, even when the first photo of the list was good.
        ASSERT_EQ(std::filesystem::exists(file), c.prints > 0);
        if (c.prints == 0) continue;
        sim::RecordingLog log;
        FaceStore store(folder / "store", log, MatchProfile::resnet128());
        EXPECT_EQ(store.contents()->prints.size(), c.prints);
        EXPECT_EQ(store.contents()->enrolledCount, static_cast<int>(c.prints));
    }
}

TEST(FaceCommandTest, EnrollWithoutImagesShowsItsUsage) {
    // The missing images are reported as a usage error even though a store folder was named, with
    // the text for this command alone.
    const auto result = run({"enroll", "--store=/nonexistent"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.errors, "uso: ojovela-face enroll [--store=CARPETA] IMAGEN...\n");
}

}  // namespace
}  // namespace ojovela::linux_platform
