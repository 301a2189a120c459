/*
 * Drives the agent's install(), isLoaded() and bootout() against a fake tool runner, a fake host
 * and a one-line job format, with the job file in a temporary folder. The host and the runner
 * append to one list, so a test sees the order of calls across both. Fixture wires the parts
 * together, and each test sets the statuses the runner answers with, then compares the runs, the
 * log lines and the file on disk.
 */
#include "shell/KeepAliveAgent.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "platform/sim/RecordingLog.h"
#include "support/TempDir.h"

namespace ojovela {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Answers each tool run with a scripted status and keeps the runs in order.
class FakeRunner final : public JobRunner {
  public:
    // A fresh fixture answers 1, which counts as not loaded; a test sets 0 to make the job look
    // loaded.
    int printStatus = 1;
    int bootstrapStatus = 0;
    std::vector<std::string> runs;

    int print(const std::string& label) override {
        runs.push_back("print " + label);
        return printStatus;
    }
    int bootout(const std::string& label) override {
        runs.push_back("bootout " + label);
        return 0;
    }
    int bootstrap(const std::string& label, const std::filesystem::path& file) override {
        // Keeps just the file name, because the folder lies under a temporary path that a fixed
        // expected string could not contain.
        runs.push_back("bootstrap " + label + " " + file.filename().string());
        return bootstrapStatus;
    }
};

// A job file that is just the program's path; a path holding a line feed cannot be described.
class LineJob final : public JobDescription {
  public:
    explicit LineJob(std::filesystem::path file) : file_(std::move(file)) {}
    std::filesystem::path file() const override { return file_; }
    std::optional<std::string> serialise(const AgentProgram& program) const override {
        if (program.path.find('\n') != std::string::npos) return std::nullopt;
        return "run " + program.path + "\n";
    }

  private:
    std::filesystem::path file_;
};

// Records the legacy removal in the list that runs points to, so its place among the tool runs can
// be checked. The pointer has to be set before removeLegacy() is called.
class FakeHost final : public AgentHost {
  public:
    bool copied = false;
    std::vector<std::string>* runs = nullptr;
    void removeLegacy() override { runs->push_back("legacy"); }
    bool translocated(const AgentProgram&) const override { return copied; }
};

// Tells a replaced file from one left in place, since a file renamed over the old one brings its
// own inode number. A missing file gives 0, so a first install also counts as a change.
ino_t inode(const std::filesystem::path& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

// host.runs points into this object's own runner, so a fixture has to stay where it was built and
// not be copied.
struct Fixture {
    test::TempDir home;
    std::filesystem::path folder = home / "config/systemd/user";
    FakeRunner runner;
    FakeHost host;
    sim::RecordingLog log;
    // Optional because the path depends on folder, which the constructor's body may still replace;
    // it is filled there, before agent() dereferences it.
    std::optional<LineJob> job;

    explicit Fixture(std::filesystem::path jobFolder = {}) {
        if (!jobFolder.empty()) folder = home / jobFolder;
        job.emplace(folder / "brasquel.ojovela.watch.service");
        host.runs = &runner.runs;
    }
    // Agents made by repeated calls share the same fakes, so runs and log lines add up until a
    // test clears them.
    KeepAliveAgent agent(const std::string& path = "/opt/ojovela/bin/ojovela") {
        return KeepAliveAgent(runner, *job, host, log, AgentProgram{path, std::nullopt});
    }
};

const std::string installed = "run /opt/ojovela/bin/ojovela\n";

struct InstallCase {
    const char* name;
    std::optional<std::string> onDisk;  // the job file before the launch
    int printStatus;
    int bootstrapStatus;
    std::vector<std::string> runs;  // after the legacy removal and the print
    std::vector<std::string> lines;
    // Whether the job file must have another inode after install(). False means it was left
    // untouched, not written again with equal bytes.
    bool rewritten;
};

class InstallTest : public ::testing::TestWithParam<InstallCase> {};

TEST_P(InstallTest, RunsOnlyWhatTheStateNeedsAndLogsTheOutcome) {
    const auto& c = GetParam();
    Fixture f;
    if (c.onDisk) test::writeFile(f.job->file(), *c.onDisk);
    const ino_t before = inode(f.job->file());
    f.runner.printStatus = c.printStatus;
    f.runner.bootstrapStatus = c.bootstrapStatus;

    f.agent().install();

    // Every case starts with these two runs, even the one where nothing else has to be done.
    std::vector<std::string> expected = {"legacy", "print brasquel.ojovela.watch"};
    expected.insert(expected.end(), c.runs.begin(), c.runs.end());
    EXPECT_EQ(f.runner.runs, expected);
    EXPECT_EQ(f.log.lines(), c.lines);
    // Holds for all cases, also when bootstrap fails: the file is in its new form whatever the
    // tool answers.
    EXPECT_EQ(test::readFile(f.job->file()), installed);
    EXPECT_EQ(inode(f.job->file()) != before, c.rewritten);
    // The temporary of the atomic write is gone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.folder), {}), 1);
}

const std::string bootstrap = "bootstrap brasquel.ojovela.watch brasquel.ojovela.watch.service";
const std::string bootout = "bootout brasquel.ojovela.watch";

// The file's content and the print status together choose the runs. Changed and loaded gives
// bootout, then bootstrap; changed or missing but not loaded gives bootstrap alone; unchanged and
// loaded gives nothing and no log line. PrefixOfTheNewFile lacks just the final line feed and is
// still rewritten, so the comparison must cover the whole content and not stop at the shorter
// length.
INSTANTIATE_TEST_SUITE_P(
    States, InstallTest,
    ::testing::Values(
        InstallCase{
            "FirstInstall", std::nullopt, 1, 0, {bootstrap}, {"agente: cargado (bien)"}, true},
        InstallCase{"UnchangedAndLoaded", installed, 0, 0, {}, {}, false},
        InstallCase{"UnchangedButNotLoaded",
                    installed,
                    3,
                    0,
                    {bootstrap},
                    {"agente: cargado (bien)"},
                    false},
        InstallCase{"MovedWhileLoaded",
                    "run /home/ana/ojovela\n",
                    0,
                    0,
                    {bootout, bootstrap},
                    {"agente: cargado (bien)"},
                    true},
        InstallCase{"MovedWhileNotLoaded",
                    "run /home/ana/ojovela\n",
                    1,
                    0,
                    {bootstrap},
                    {"agente: cargado (bien)"},
                    true},
        InstallCase{
            "BootstrapFails", std::nullopt, 1, 5, {bootstrap}, {"agente: cargado (error 5)"}, true},
        InstallCase{"ToolDoesNotStart",
                    installed,
                    -1,
                    -1,
                    {bootstrap},
                    {"agente: cargado (error -1)"},
                    false},
        InstallCase{"PrefixOfTheNewFile",
                    "run /opt/ojovela/bin/ojovela",
                    0,
                    0,
                    {bootout, bootstrap},
                    {"agente: cargado (bien)"},
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeepAliveAgentTest, AnUnwritableFolderIsLoggedAndNothingIsLoaded) {
    // The folder's place is taken by a file, which stops even the superuser.
    Fixture f("blocked/systemd/user");
    // The fixture's constructor only computes paths below home, so the name "blocked" is still
    // free for this file. The failed write ends the install after the print, with no bootstrap for
    // a file that is not there.
    test::writeFile(f.home / "blocked", "");
    f.agent().install();
    EXPECT_THAT(f.runner.runs, ElementsAre("legacy", "print brasquel.ojovela.watch"));
    EXPECT_THAT(
        f.log.lines(),
        ElementsAre("agente: no se pudo escribir: una parte de la ruta no es un directorio"));
}

// The check for a copied app sits between the legacy removal and the print: the old job still
// goes, but the tool is not asked, no file is written and one line says why.
TEST(KeepAliveAgentTest, ACopyTheSystemMadeIsNotInstalledAfterTheLegacyIsRemoved) {
    Fixture f;
    f.host.copied = true;
    f.agent().install();
    EXPECT_THAT(f.runner.runs, ElementsAre("legacy"));
    EXPECT_THAT(f.log.lines(),
                ElementsAre("agente: la app no está en Aplicaciones; no se instala"));
    EXPECT_FALSE(std::filesystem::exists(f.job->file()));
}

TEST(KeepAliveAgentTest, AProgramTheFormatCannotDescribeStopsSilently) {
    Fixture f;
    // The line feed makes LineJob::serialise() return nothing. The install then ends before the
    // print and before the job's folder is created.
    f.agent("/opt/oj\novela").install();
    EXPECT_THAT(f.runner.runs, ElementsAre("legacy"));
    EXPECT_THAT(f.log.lines(), IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(f.folder));
}

TEST(KeepAliveAgentTest, LoadedOnlyOnAZeroStatusAndBootoutIsSilent) {
    Fixture f;
    auto agent = f.agent();
    for (int status : {1, 3, -1}) {
        f.runner.printStatus = status;
        EXPECT_FALSE(agent.isLoaded()) << status;
    }
    f.runner.printStatus = 0;
    EXPECT_TRUE(agent.isLoaded());
    // Drops the prints that the four isLoaded() calls recorded, so that the bootout stands alone
    // in the list.
    f.runner.runs.clear();
    agent.bootout();
    EXPECT_THAT(f.runner.runs, ElementsAre(bootout));
    EXPECT_THAT(f.log.lines(), IsEmpty());
}

TEST(KeepAliveAgentTest, InstallAfterQuitLoadsAgainWithoutRewriting) {
    Fixture f;
    auto agent = f.agent();
    agent.install();
    f.runner.printStatus = 0;
    agent.install();
    agent.bootout();
    // The fake does not track what is loaded, so the test itself sets the status the tool would
    // give after a bootout.
    f.runner.printStatus = 1;
    f.runner.runs.clear();
    agent.install();
    EXPECT_THAT(f.runner.runs, ElementsAre("legacy", "print brasquel.ojovela.watch", bootstrap));
    // Three installs leave two lines: the second found the job unchanged and loaded, and so logged
    // nothing.
    EXPECT_THAT(f.log.lines(), ElementsAre("agente: cargado (bien)", "agente: cargado (bien)"));
}

}  // namespace
}  // namespace ojovela
