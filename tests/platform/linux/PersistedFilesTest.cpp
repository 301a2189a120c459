#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <iostream>
#include <memory>

#include "platform/linux/FilePreferences.h"
#include "platform/sim/RecordingLog.h"
#include "store/FaceStore.h"
#include "support/Locale.h"
#include "support/TempDir.h"

// The two files the user's state lives in, the face store and a preferences domain, seen from
// outside: what a killed writer leaves on disk, and numbers under a decimal-comma locale.
namespace ojovela::linux_platform {
namespace {

namespace fs = std::filesystem;
using test::readFile;

// Rewrites one file with one of two versions (0 or 1) through the real writer.
struct Writer {
    const char* name;
    fs::path file;
    std::function<void(int version)> write;
    // Runs the owner's start-up, which clears what killed writers left.
    std::function<void()> reopen;
};

struct KillOutcome {
    int torn = 0;              // files that were neither version
    int seen[2] = {0, 0};      // files that were each version
    std::size_t leftover = 0;  // temporaries on disk after the last kill
};

std::size_t entriesBeside(const fs::path& file) {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        if (entry.path() != file) ++count;
    }
    return count;
}

// Each round forks a child that rewrites the file with the two versions in turn, forever,
// and reports each finished write through a pipe. After 1 to 4 reports the parent sends
// SIGKILL, which lands somewhere in the child's next write: encoding, the temporary file,
// fsync or the rename. The file is then checked against both whole versions.
KillOutcome killWhileWriting(const Writer& writer, const std::array<std::string, 2>& versions,
                             int rounds) {
    KillOutcome outcome;
    for (int round = 0; round < rounds; ++round) {
        int progress[2];
        if (pipe(progress) != 0) {
            ADD_FAILURE() << "pipe failed";
            break;
        }
        const pid_t child = fork();
        if (child == 0) {
            close(progress[0]);
            // Which version the last whole write was varies from round to round.
            for (int version = (round / 4) % 2;; version ^= 1) {
                writer.write(version);
                if (::write(progress[1], "w", 1) != 1) _exit(1);
            }
        }
        close(progress[1]);
        char report;
        for (int reports = 0; reports < 1 + round % 4; ++reports) {
            if (read(progress[0], &report, 1) != 1) break;
        }
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(progress[0]);
        EXPECT_TRUE(WIFSIGNALED(status)) << writer.name << ": the writer stopped by itself";

        const std::string content = readFile(writer.file);
        if (content == versions[0]) {
            ++outcome.seen[0];
        } else if (content == versions[1]) {
            ++outcome.seen[1];
        } else {
            ++outcome.torn;
        }
    }
    outcome.leftover = entriesBeside(writer.file);
    return outcome;
}

FaceScan bigScan(float seed, int prints) {
    FaceScan scan;
    for (int p = 0; p < prints; ++p) {
        FacePrint print(128);
        for (std::size_t i = 0; i < print.size(); ++i) {
            print[i] = seed + 0.001f * static_cast<float>(p) + 1e-6f * static_cast<float>(i);
        }
        scan.push_back(std::move(print));
    }
    return scan;
}

TEST(PersistedFilesTest, AKilledWriterLeavesTheOldWholeOrTheNewWhole) {
    test::TempDir home;
    sim::RecordingLog log;
    const fs::path storeFolder = home / "share/Vizorin";
    FaceStore store(storeFolder, log, MatchProfile::original());
    const fs::path prefsFile = home / "config/ojovela/brasquel.ojovela.json";
    FilePreferencesDomain prefs(prefsFile);

    // About 80 KB each: writes long enough for kills to land inside them.
    const std::array<FaceScan, 2> scans = {bigScan(0.25f, 30), bigScan(-0.5f, 30)};
    const std::array<std::string, 2> values = {std::string(80'000, 'a'), std::string(80'000, 'b')};
    const Writer writers[] = {
        {"face store", store.url(), [&](int v) { store.enroll(scans[v], scans[v]); },
         [&] { FaceStore(storeFolder, log, MatchProfile::original()); }},
        {"preferences", prefsFile, [&](int v) { prefs.set("datos", values[v]); },
         [&] { FilePreferencesDomain(prefsFile).set("otra", 1); }},
    };

    constexpr int rounds = 60;
    for (const Writer& writer : writers) {
        std::array<std::string, 2> versions;
        for (int v = 0; v < 2; ++v) {
            writer.write(v);
            versions[v] = readFile(writer.file);
        }
        ASSERT_NE(versions[0], versions[1]);

        const KillOutcome outcome = killWhileWriting(writer, versions, rounds);
        EXPECT_EQ(outcome.torn, 0) << writer.name;
        EXPECT_GT(outcome.seen[0], 0) << writer.name;
        EXPECT_GT(outcome.seen[1], 0) << writer.name;
        // Kills that landed between creating the temporary and renaming it leave it behind;
        // that some did shows the kills reached the middle of writes.
        EXPECT_GT(outcome.leftover, 0u) << writer.name << ": no kill landed inside a write";
        std::cout << writer.name << ": " << outcome.seen[0] << " old, " << outcome.seen[1]
                  << " new, " << outcome.leftover << " temporaries left by " << rounds
                  << " kills\n";

        writer.reopen();
        EXPECT_EQ(entriesBeside(writer.file), 0u)
            << writer.name << ": the owner's start-up left temporaries behind";
    }
}

// A toolkit sets the process locale at start-up; the files must still be written and read
// with a decimal point, or a store saved under one locale would not load under another.
TEST(PersistedFilesTest, NumbersKeepTheirPointUnderALocaleWithADecimalComma) {
    test::TempDir home;
    sim::RecordingLog log;
    const fs::path storeFolder = home / "share/Vizorin";
    const fs::path prefsFile = home / "config/ojovela/brasquel.ojovela.json";
    test::writeFile(prefsFile, "{\"cameraFileRate\": 7.5}\n");

    test::ScopedLocale spanish(test::commaLocale);
    if (!spanish.active()) GTEST_SKIP() << test::commaLocaleMissing;

    FaceStore store(storeFolder, log, MatchProfile::original());
    store.enroll({{0.5f, 0.25f}}, {{0.375f, 0.125f}});
    const std::string text = readFile(store.url());
    EXPECT_NE(text.find("[[0.5,0.25],[0.375,0.125]]"), std::string::npos) << text;
    FaceStore reopened(storeFolder, log, MatchProfile::original());
    EXPECT_EQ(reopened.contents()->prints, store.contents()->prints);
    EXPECT_EQ(reopened.contents()->baseDistance, store.contents()->baseDistance);
    EXPECT_NE(log.lines().back().find(", umbral 0."), std::string::npos) << log.lines().back();

    FilePreferencesDomain prefs(prefsFile);
    EXPECT_EQ(prefs.object("cameraFileRate"), PrefValue(7.5));
    prefs.set("ratio", 0.25);
    EXPECT_NE(readFile(prefsFile).find("\"ratio\": 0.25"), std::string::npos);
    EXPECT_EQ(FilePreferencesDomain(prefsFile).object("ratio"), PrefValue(0.25));
}

// A million nested brackets overflowed the stack in the preferences reader (seen through its
// fuzzer). Such files now read as damaged.
TEST(PersistedFilesTest, DeeplyNestedFilesAreRefusedWithoutExhaustingTheStack) {
    constexpr std::size_t depth = 1'000'000;
    const std::string nested = std::string(depth, '[') + std::string(depth, ']');
    EXPECT_FALSE(FaceStore::decode("{\"prints\":" + nested + ",\"base\":0,\"enrolled\":0}"));
    EXPECT_TRUE(FilePreferencesDomain::parse("{\"a\":" + nested + "}").damaged);

    // As deep as a real file goes is still fine.
    EXPECT_TRUE(
        FaceStore::decode(R"({"prints":[[1,0]],"base":0,"enrolled":1,"glasses":[[[1,0]]]})"));
    const std::string deepest = std::string(FilePreferencesDomain::maxNesting - 1, '[') +
                                std::string(FilePreferencesDomain::maxNesting - 1, ']');
    EXPECT_FALSE(FilePreferencesDomain::parse("{\"a\":" + deepest + "}").damaged);
}

}  // namespace
}  // namespace ojovela::linux_platform
