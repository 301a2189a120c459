#include "shell/DiagnosticsLog.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <regex>

#include "platform/sim/VirtualDispatcher.h"
#include "support/TempDir.h"

namespace ojovela {
namespace {

using test::readFile;
using test::writeFile;

class DiagnosticsLogTest : public ::testing::Test {
  protected:
    test::TempDir home;
    sim::VirtualDispatcher dispatcher;
    std::filesystem::path file = home / "state/ojovela/Ojovela.log";
    std::filesystem::path old = home / "state/ojovela/Ojovela.old.log";

    std::unique_ptr<DiagnosticsLog> launch() {
        return std::make_unique<DiagnosticsLog>(
            file, dispatcher.serialQueue(queues::log, QoS::defaultQoS), dispatcher.clock());
    }
};

// What `ojovela-ctl registro` prints is this file: the password never gets there, whoever
// wrote it into a line (an adapter's error text, a pasted value).
TEST_F(DiagnosticsLogTest, TheKnownPasswordNeverReachesTheFile) {
    struct Case {
        const char* message;
        const char* written;
    };
    const Case cases[] = {
        {"pam: rechazada «nube-Kx4-falsa»", "pam: rechazada «[contraseña omitida]»"},
        {"nube-Kx4-falsanube-Kx4-falsa y fin", "[contraseña omitida][contraseña omitida] y fin"},
        {"contraseña escrita (17 caracteres)", "contraseña escrita (17 caracteres)"},
    };
    SecretRedactor redactor;
    redactor.remember(SecureString("nube-Kx4-falsa"));
    DiagnosticsLog log(file, dispatcher.serialQueue(queues::log, QoS::defaultQoS),
                       dispatcher.clock(), redactor);
    std::string expected;
    const std::string time = DiagnosticsLog::timeText(dispatcher.now());
    for (const Case& c : cases) {
        log.log(c.message);
        expected += time + " " + c.written + "\n";
    }
    log.flush();
    EXPECT_EQ(readFile(file), expected);
}

TEST_F(DiagnosticsLogTest, LinesAreTimeSpaceMessageAndOnlyTheLogQueueTouchesTheFile) {
    auto log = launch();
    log->log("llavero: contraseña leída, válida");
    log->log("teclado: 94 caracteres con tecla");
    EXPECT_FALSE(std::filesystem::exists(file));  // nothing written on the caller's thread
    log->flush();
    const std::string content = readFile(file);
    const std::string time = DiagnosticsLog::timeText(dispatcher.now());
    EXPECT_EQ(content, time + " llavero: contraseña leída, válida\n" + time +
                           " teclado: 94 caracteres con tecla\n");
    EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d{2}:\d{2}:\d{2}\.\d{3})")));
}

TEST_F(DiagnosticsLogTest, TimeIsTakenWhenTheCallerLogsNotWhenTheQueueWrites) {
    auto log = launch();
    const std::string atCall = DiagnosticsLog::timeText(dispatcher.now());
    log->log("cámara: apagada");
    dispatcher.main().after(2.5, [] {});
    dispatcher.advance(2.5);  // the queued line was written at once, with the time of the call
    log->flush();
    EXPECT_EQ(readFile(file), atCall + " cámara: apagada\n");
}

TEST_F(DiagnosticsLogTest, TimeTextIsLocalHoursMinutesSecondsAndTruncatedMilliseconds) {
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(DiagnosticsLog::timeText(Date(1'800'000'000.9996)), "08:00:00.999");
    EXPECT_EQ(DiagnosticsLog::timeText(Date(1'800'000'000 + 6 * 3600 + 3 * 60 + 27.512)),
              "14:03:27.512");
    unsetenv("TZ");
    tzset();
}

struct RotationCase {
    const char* name;
    std::uintmax_t existingSize;
    bool rotated;
};

class RotationTest : public DiagnosticsLogTest,
                     public ::testing::WithParamInterface<RotationCase> {};

TEST_P(RotationTest, RotatesOnlyAboveOneMillionBytesOnTheFirstLine) {
    writeFile(file, std::string(GetParam().existingSize, 'x'));
    writeFile(old, "generación anterior\n");
    auto log = launch();
    log->log("primera");
    log->flush();
    const std::string line = DiagnosticsLog::timeText(dispatcher.now()) + " primera\n";
    if (GetParam().rotated) {
        EXPECT_EQ(readFile(file), line);
        EXPECT_EQ(std::filesystem::file_size(old), GetParam().existingSize);
    } else {
        EXPECT_EQ(std::filesystem::file_size(file), GetParam().existingSize + line.size());
        EXPECT_EQ(readFile(old), "generación anterior\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RotationTest,
                         ::testing::Values(RotationCase{"exactly_limit", 1'000'000, false},
                                           RotationCase{"one_above", 1'000'001, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiagnosticsLogTest, RotationRunsOncePerProcessAndKeepsOneGeneration) {
    writeFile(file, std::string(1'000'001, 'a'));
    auto first = launch();
    first->log("uno");
    first->flush();
    // The same process growing the file past the limit does not rotate again.
    writeFile(file, std::string(1'000'001, 'b'));
    first->log("dos");
    first->flush();
    EXPECT_EQ(readFile(old), std::string(1'000'001, 'a'));
    // The next launch does.
    auto second = launch();
    second->log("tres");
    second->flush();
    EXPECT_EQ(readFile(old).substr(0, 3), "bbb");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()),
                            std::filesystem::directory_iterator()),
              2);
}

TEST_F(DiagnosticsLogTest, AMissingFolderIsCreatedForTheFirstLine) {
    ASSERT_FALSE(std::filesystem::exists(file.parent_path()));
    auto log = launch();
    log->log("ñandú Ú é á");
    log->flush();
    EXPECT_EQ(readFile(file), DiagnosticsLog::timeText(dispatcher.now()) +
                                  " \xC3\xB1"
                                  "and\xC3\xBA \xC3\x9A \xC3\xA9 \xC3\xA1\n");
}

TEST_F(DiagnosticsLogTest, AnUnwritablePlaceLosesTheLineQuietly) {
    writeFile(home / "state", "not a folder");
    auto log = launch();
    log->log("perdida");
    log->flush();
    EXPECT_FALSE(std::filesystem::exists(file));
}

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

TEST_F(DiagnosticsLogTest, ANewLogAndItsFolderAreTheOwnersAlone) {
    const mode_t before = umask(0);  // the most permissive creation mask
    auto log = launch();
    log->log("pantalla bloqueada");
    log->flush();
    umask(before);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(file.parent_path()), 0700u);
}

TEST_F(DiagnosticsLogTest, FilesLeftReadableByAnEarlierVersionAreMadePrivate) {
    writeFile(file, "línea antigua\n");
    writeFile(old, "generación anterior\n");
    std::filesystem::permissions(file.parent_path(), std::filesystem::perms(0755));
    for (const auto& path : {file, old}) {
        std::filesystem::permissions(path, std::filesystem::perms(0644));
    }
    auto log = launch();
    log->log("nueva");
    log->flush();
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(old), 0600u);
    // A folder that already existed may hold other programs' logs: it is left as it was.
    EXPECT_EQ(modeOf(file.parent_path()), 0755u);
    EXPECT_EQ(readFile(file).substr(0, 15), "línea antigua\n");
}

// A process kept alive for weeks: past the runaway size, the first line of a new local day
// rotates the file, so it cannot grow without bound between launches.
struct DayCase {
    const char* name;
    std::uintmax_t size;
    double secondsLater;  // from 23:59:00 local time
    bool rotated;
};

class RunawayLogTest : public ::testing::TestWithParam<DayCase> {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        unsetenv("TZ");
        tzset();
    }

    test::TempDir home;
    // 2027-01-15 23:59:00 UTC.
    sim::VirtualDispatcher dispatcher{Date(1'800'057'540.0)};
    std::filesystem::path file = home / "Ojovela.log";
    std::filesystem::path old = home / "Ojovela.old.log";
};

TEST_P(RunawayLogTest, RotatesOnlyAFileFarPastTheLimitAtTheFirstLineOfANewDay) {
    DiagnosticsLog log(file, dispatcher.serialQueue(queues::log, QoS::defaultQoS),
                       dispatcher.clock());
    log.log("primera");
    log.flush();
    std::filesystem::resize_file(file, GetParam().size);
    dispatcher.main().after(GetParam().secondsLater, [] {});
    dispatcher.advance(GetParam().secondsLater);
    log.log("siguiente");
    log.log("otra");
    log.flush();
    const std::string lines = DiagnosticsLog::timeText(dispatcher.now()) + " siguiente\n" +
                              DiagnosticsLog::timeText(dispatcher.now()) + " otra\n";
    if (GetParam().rotated) {
        EXPECT_EQ(std::filesystem::file_size(old), GetParam().size);
        EXPECT_EQ(readFile(file), lines);
        EXPECT_EQ(modeOf(file), 0600u);
    } else {
        EXPECT_FALSE(std::filesystem::exists(old));
        EXPECT_EQ(std::filesystem::file_size(file), GetParam().size + lines.size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Days, RunawayLogTest,
    ::testing::Values(DayCase{"new_day_far_past_the_limit", 10'000'001, 120, true},
                      DayCase{"new_day_at_the_limit", 10'000'000, 120, false},
                      DayCase{"same_day_far_past_the_limit", 30'000'000, 59, false},
                      DayCase{"days_later_far_past_the_limit", 10'000'001, 3 * 86400, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ojovela
