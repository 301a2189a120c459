/*
 * Checks how the agent is loaded, queried and unloaded through systemctl or an autostart entry,
 * with fakes in place of the real systemctl. The runner and host tests use FakeSystemctl, which
 * scripts a status per command and keeps whole command lines, so they can pin the exact order of
 * calls. The LinuxKeepAlive tests that install or hand over use FakeManager, which remembers
 * enabled and active units between calls. The other state lives in files under a temporary folder:
 * the unit, the autostart entry and the drop-in that marks a quit.
 */
#include "platform/linux/agent/AgentRunners.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "platform/linux/agent/AgentJobs.h"
#include "platform/linux/agent/LinuxKeepAlive.h"
#include "platform/sim/RecordingLog.h"
#include "support/TempDir.h"

namespace ojovela::linux_agent {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string unit = "brasquel.ojovela.watch.service";
const std::string label = "brasquel.ojovela.watch";

// Answers `systemctl --user` with a scripted status per command and keeps the runs.
struct FakeSystemctl {
    // Keyed by the first argument, such as "enable". A command without an entry succeeds with 0,
    // so a test scripts just the statuses it cares about.
    std::map<std::string, int> statuses;
    std::vector<std::string> runs;

    // The returned function holds a pointer to this object, so the fake must stay in place and
    // outlive whatever uses the port.
    Systemctl port() {
        return [this](const std::vector<std::string>& arguments) {
            std::string run;
            // Joins the arguments with single spaces: {"enable", "--no-reload", unit} is kept as
            // "enable --no-reload brasquel.ojovela.watch.service".
            for (const auto& argument : arguments) run += (run.empty() ? "" : " ") + argument;
            runs.push_back(run);
            auto found = statuses.find(arguments.front());
            return found == statuses.end() ? 0 : found->second;
        };
    }
};

// Member order matters: the runner is built from the two members above it, so they must be
// declared first.
struct RunnerFixture {
    test::TempDir dir;
    FakeSystemctl systemctl;
    SystemdRunner runner{systemctl.port(), dir / "run"};
};

// The scripted statuses of enable and daemon-reload, and the status bootstrap must return for
// them.
struct BootstrapCase {
    int enable;
    int reload;
    int status;
};

class SystemdBootstrapTest : public ::testing::TestWithParam<BootstrapCase> {};

// The reload runs even after enable has failed, and the first failure wins: 4 then 3 gives 4,
// while 0 then 3 gives 3. The job path has no say in the outcome, so a file that does not exist
// will do.
TEST_P(SystemdBootstrapTest, EnablesWithoutStartingThenReloadsAndReportsTheFirstFailure) {
    const auto& c = GetParam();
    RunnerFixture f;
    f.systemctl.statuses = {{"enable", c.enable}, {"daemon-reload", c.reload}};
    EXPECT_EQ(f.runner.bootstrap(label, "/ignored"), c.status);
    EXPECT_THAT(f.systemctl.runs, ElementsAre("enable --no-reload " + unit, "daemon-reload"));
}

INSTANTIATE_TEST_SUITE_P(Statuses, SystemdBootstrapTest,
                         ::testing::Values(BootstrapCase{0, 0, 0}, BootstrapCase{1, 0, 1},
                                           BootstrapCase{0, 3, 3}, BootstrapCase{4, 3, 4},
                                           BootstrapCase{-1, -1, -1}));

// print passes on the status of is-enabled unchanged, with 0 meaning loaded, unless a bootout has
// left its mark. In that case the job counts as not loaded although the unit is still enabled.
TEST(SystemdRunnerTest, LoadedIsEnabledAndNotBootedOut) {
    RunnerFixture f;
    for (int status : {0, 1, 4, -1}) {
        f.systemctl.statuses["is-enabled"] = status;
        EXPECT_EQ(f.runner.print(label), status);
    }
    EXPECT_THAT(f.systemctl.runs, ::testing::Each("is-enabled --quiet " + unit));

    f.systemctl.statuses = {};
    f.systemctl.runs.clear();
    EXPECT_EQ(f.runner.bootout(label), 0);
    EXPECT_NE(f.runner.print(label), 0);
    EXPECT_EQ(f.runner.bootstrap(label, "/ignored"), 0);
    EXPECT_EQ(f.runner.print(label), 0);
    // There is no is-enabled between the first reload and the enable: after the bootout, print
    // answered from the mark without asking systemctl. bootstrap removed the mark, so the last
    // print asks again.
    EXPECT_THAT(f.systemctl.runs, ElementsAre("daemon-reload", "enable --no-reload " + unit,
                                              "daemon-reload", "is-enabled --quiet " + unit));
}

// A failed reload is reported as bootout's own status, here 2, but the drop-in has been written by
// then.
TEST(SystemdRunnerTest, BootoutTurnsTheRestartOffWithoutStoppingItsOwnProcess) {
    RunnerFixture f;
    f.systemctl.statuses["daemon-reload"] = 2;
    EXPECT_EQ(f.runner.bootout(label), 2);
    // A stop would end the very process that is quitting, since the unit runs it. Reloading is
    // enough for the manager to read the drop-in.
    EXPECT_THAT(f.systemctl.runs, ElementsAre("daemon-reload"));
    EXPECT_EQ(f.runner.quitDropIn(label),
              f.dir / "run/systemd/user/brasquel.ojovela.watch.service.d/salida.conf");
    // A drop-in is read after the unit file, so this Restart=no overrides the unit's
    // Restart=on-failure.
    EXPECT_THAT(test::readFile(f.runner.quitDropIn(label)),
                ::testing::EndsWith("\n[Service]\nRestart=no\n"));
}

TEST(SystemdRunnerTest, WithoutARuntimeFolderBootoutCannotMarkTheQuit) {
    // Nor does anything look for the mark relative to the working folder.
    test::TempDir dir;
    // The working folder belongs to the whole process, so it is put back at the end, before the
    // temporary folder is removed and other tests run.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const auto relative = dir / "systemd/user/brasquel.ojovela.watch.service.d/salida.conf";
    // Plants a mark exactly where an empty runtime folder would lead if it were joined with the
    // rest of the path. A runner that looked there would report the job as not loaded, or delete
    // the file in bootstrap.
    test::writeFile(relative, "[Service]\nRestart=no\n");
    FakeSystemctl systemctl;
    SystemdRunner runner(systemctl.port(), {});
    // With nowhere to write the mark, bootout fails with -1 and does not trouble the manager with
    // a reload.
    EXPECT_EQ(runner.bootout(label), -1);
    EXPECT_THAT(systemctl.runs, IsEmpty());
    EXPECT_EQ(runner.print(label), 0);
    EXPECT_EQ(runner.bootstrap(label, "/ignored"), 0);
    EXPECT_TRUE(std::filesystem::exists(relative));
    std::filesystem::current_path(previous);
}

// For this form the file is the whole state. bootstrap does not create the entry: it fails until
// somebody has written it. bootout has no restart to turn off and simply succeeds.
TEST(AutostartRunnerTest, LoadedWhileTheEntryExists) {
    test::TempDir dir;
    AutostartRunner runner(dir / "brasquel.ojovela.watch.desktop");
    EXPECT_NE(runner.print(label), 0);
    EXPECT_NE(runner.bootstrap(label, dir / "brasquel.ojovela.watch.desktop"), 0);
    test::writeFile(dir / "brasquel.ojovela.watch.desktop", "x");
    EXPECT_EQ(runner.print(label), 0);
    EXPECT_EQ(runner.bootstrap(label, dir / "brasquel.ojovela.watch.desktop"), 0);
    EXPECT_EQ(runner.bootout(label), 0);
}

struct LegacyFixture {
    test::TempDir dir;
    std::filesystem::path units = dir / "config/systemd/user";
    std::filesystem::path autostart = dir / "config/autostart";
    FakeSystemctl systemctl;

    // Mixes files that must go with near misses that must stay. "local.orvello.notas.txt" has the
    // former prefix but is no unit, and the "otro" and "otra" files belong to somebody else.
    LegacyFixture() {
        for (const auto& file :
             {units / "local.orvello.ojovela.watch.service", units / "otro.service", units / unit,
              units / "local.orvello.notas.txt", autostart / "local.orvello.vizorin.desktop",
              autostart / "otra.desktop", autostart / "brasquel.ojovela.watch.desktop"}) {
            test::writeFile(file, "x");
        }
    }
    bool has(const std::filesystem::path& file) const { return std::filesystem::exists(file); }
};

// The last constructor argument says whether the unit is the form in use. Here it is, so the
// program's own autostart entry goes too; left in place, it would open a second copy at login.
TEST(LinuxAgentHostTest, WithTheUnitInUseRemovesTheFormerIdentityAndTheAutostartEntry) {
    LegacyFixture f;
    LinuxAgentHost(f.units, f.autostart, f.systemctl.port(), true).removeLegacy();
    // The former unit is disabled with --no-reload, and a single daemon-reload at the end covers
    // the changes. The current unit is neither queried nor disabled.
    EXPECT_THAT(
        f.systemctl.runs,
        ElementsAre("disable --no-reload local.orvello.ojovela.watch.service", "daemon-reload"));
    EXPECT_FALSE(f.has(f.units / "local.orvello.ojovela.watch.service"));
    EXPECT_FALSE(f.has(f.autostart / "local.orvello.vizorin.desktop"));
    EXPECT_FALSE(f.has(f.autostart / "brasquel.ojovela.watch.desktop"));
    for (const auto& kept : {f.units / "otro.service", f.units / unit,
                             f.units / "local.orvello.notas.txt", f.autostart / "otra.desktop"}) {
        EXPECT_TRUE(f.has(kept)) << kept;
    }
}

// The reverse case: the entry stays, and the unit must not start a second copy. The unit is merely
// disabled and its file remains.
TEST(LinuxAgentHostTest, WithTheAutostartEntryInUseDisablesAnEnabledUnit) {
    for (int enabled : {0, 1}) {
        LegacyFixture f;
        f.systemctl.statuses["is-enabled"] = enabled;
        LinuxAgentHost(f.units, f.autostart, f.systemctl.port(), false).removeLegacy();
        std::vector<std::string> expected = {"is-enabled --quiet " + unit};
        // is-enabled gives 0 for an enabled unit, so the disable is expected in that round and
        // left out when the status is 1.
        if (enabled == 0) expected.push_back("disable --no-reload " + unit);
        expected.push_back("disable --no-reload local.orvello.ojovela.watch.service");
        expected.push_back("daemon-reload");
        EXPECT_EQ(f.systemctl.runs, expected);
        EXPECT_TRUE(f.has(f.autostart / "brasquel.ojovela.watch.desktop"));
        EXPECT_TRUE(f.has(f.units / unit));
    }
}

// Two questions decide the form. If "show" fails there is no manager to use, whatever the target
// says, and the autostart entry is chosen. If it succeeds, "is-active" tells whether the session's
// target is up: 0 gives the plain unit, and 3, the status systemctl gives for an inactive unit,
// gives the unit opened from an autostart entry.
TEST(LinuxKeepAliveTest, TheUnitWhereverAManagerAnswers) {
    struct Case {
        int show;
        int target;
        LinuxKeepAlive::Form form;
    };
    for (const auto& c : {Case{0, 0, LinuxKeepAlive::Form::unit},
                          Case{0, 3, LinuxKeepAlive::Form::unitFromAutostart},
                          Case{1, 0, LinuxKeepAlive::Form::autostart},
                          Case{-1, -1, LinuxKeepAlive::Form::autostart}}) {
        FakeSystemctl systemctl;
        systemctl.statuses = {{"show", c.show}, {"is-active", c.target}};
        EXPECT_EQ(LinuxKeepAlive::formFor(systemctl.port()), c.form) << c.show << " " << c.target;
    }
}

// A user manager reduced to what the agent asks of it: which units are enabled, and whether
// the quit drop-in would keep the unit from restarting.
struct FakeManager {
    // Units are keyed by the last argument of a command, so the unit name has to come last, as in
    // "enable --no-reload" followed by the unit.
    std::set<std::string> enabled;
    std::set<std::string> active;
    int startStatus = 0;
    std::vector<std::string> runs;

    Systemctl port() {
        return [this](const std::vector<std::string>& a) {
            // Keeps the command name alone, unlike FakeSystemctl, so tests here look for "start"
            // and not for a whole line.
            runs.push_back(a.front());
            if (a.front() == "is-enabled") return enabled.count(a.back()) ? 0 : 1;
            if (a.front() == "is-active") return active.count(a.back()) ? 0 : 3;
            if (a.front() == "start") {
                // A refused start leaves the unit inactive, as a real failure would.
                if (startStatus == 0) active.insert(a.back());
                return startStatus;
            }
            if (a.front() == "enable") enabled.insert(a.back());
            if (a.front() == "disable") enabled.erase(a.back());
            // Commands without a rule of their own, daemon-reload among them, succeed and change
            // nothing.
            return 0;
        };
    }
};

// Follows one agent through its life, where each step relies on the state the one before left.
// take() hands over the messages and empties the log, so each check sees what was logged since the
// last one.
TEST(LinuxKeepAliveTest, InstallQuitAndRelaunchThroughTheUnit) {
    test::TempDir dir;
    FakeManager manager;
    sim::RecordingLog log;
    const auto paths = Paths::forHome(dir.path());
    LinuxKeepAlive keepAlive(paths, log, LinuxKeepAlive::Form::unit, manager.port(), dir / "run",
                             {"/opt/ojovela/bin/ojovela", std::nullopt});
    auto& agent = keepAlive.agent();
    const auto dropIn = dir / "run/systemd/user/brasquel.ojovela.watch.service.d/salida.conf";

    agent.install();
    EXPECT_TRUE(std::filesystem::exists(paths.agentDirectory() / unit));
    EXPECT_TRUE(manager.enabled.count(unit));
    EXPECT_TRUE(agent.isLoaded());
    EXPECT_THAT(log.take(), ElementsAre("agente: cargado (bien)"));

    // Installing what is already loaded and unchanged must be silent, because this happens at
    // every start the unit makes.
    agent.install();  // the launch the unit made
    EXPECT_THAT(log.take(), IsEmpty());

    manager.runs.clear();
    agent.bootout();  // quitting from the menu
    EXPECT_TRUE(std::filesystem::exists(dropIn));
    // Not loaded, yet still enabled: the drop-in alone makes the difference, and it lies in the
    // runtime folder, apart from the unit's own folder.
    EXPECT_FALSE(agent.isLoaded());
    EXPECT_TRUE(manager.enabled.count(unit)) << "the next login must still start it";
    // Stop and kill would hit the process that is quitting, and disable would lose the start at
    // the next login.
    for (const auto& run : manager.runs) {
        EXPECT_TRUE(run != "stop" && run != "kill" && run != "disable") << run;
    }

    // Since the job counts as not loaded, install bootstraps it again, which removes the drop-in
    // and restores the restart after a crash.
    agent.install();  // opened again by hand
    EXPECT_FALSE(std::filesystem::exists(dropIn));
    EXPECT_TRUE(agent.isLoaded());
    EXPECT_THAT(log.take(), ElementsAre("agente: cargado (bien)"));
}

// A copy the unit did not start installs the agent and hands over to the unit; the unit's copy,
// a failed start and a session without a manager keep the copy that asks.
TEST(LinuxKeepAliveTest, ACopyOutsideTheUnitHandsItselfOver) {
    struct Case {
        const char* what;
        LinuxKeepAlive::Form form;
        bool unitActive;
        int startStatus;
        bool handedOff;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"opened by hand",
         LinuxKeepAlive::Form::unit,
         false,
         0,
         true,
         {"agente: cargado (bien)", "agente: Ojovela sigue abierto por el gestor de servicios"}},
        {"opened at login by the autostart entry",
         LinuxKeepAlive::Form::unitFromAutostart,
         false,
         0,
         true,
         {"agente: cargado (bien)", "agente: Ojovela sigue abierto por el gestor de servicios"}},
        {"the unit's own copy", LinuxKeepAlive::Form::unit, true, 0, false, {}},
        {"the manager refuses",
         LinuxKeepAlive::Form::unit,
         false,
         1,
         false,
         {"agente: cargado (bien)",
          "agente: el gestor de servicios no abrió Ojovela; sigue esta copia, sin vigilancia"}},
        {"no manager", LinuxKeepAlive::Form::autostart, false, 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        FakeManager manager;
        // An active unit is what marks this copy as the unit's own; handOff then returns false
        // without installing or logging.
        if (c.unitActive) manager.active.insert(unit);
        manager.startStatus = c.startStatus;
        sim::RecordingLog log;
        const auto paths = Paths::forHome(dir.path());
        LinuxKeepAlive keepAlive(paths, log, c.form, manager.port(), dir / "run",
                                 {"/opt/ojovela/bin/ojovela", std::nullopt});
        // Nothing was installed beforehand, so the "cargado" message in the expected lines comes
        // from handOff, which installs the agent itself.
        EXPECT_EQ(keepAlive.handOff(), c.handedOff);
        EXPECT_EQ(log.lines(), c.lines);
        const bool started =
            std::find(manager.runs.begin(), manager.runs.end(), "start") != manager.runs.end();
        // The refused case counts as started too: the start was requested and failed, and handOff
        // returned false so that this copy carries on.
        EXPECT_EQ(started, c.form != LinuxKeepAlive::Form::autostart && !c.unitActive);
        if (started) {
            // The order matters, since a manager cannot start a unit whose file has not been
            // written yet.
            EXPECT_TRUE(manager.enabled.count(unit)) << "installed before the start";
        }
    }
}

// Where the session does not start the unit, an autostart entry opens the program at login
// (which then hands over); where it does, no such entry may start a second copy.
TEST(LinuxKeepAliveTest, TheAutostartEntrySitsBesideTheUnitOnlyWhereTheSessionNeedsIt) {
    for (const auto form : {LinuxKeepAlive::Form::unit, LinuxKeepAlive::Form::unitFromAutostart}) {
        test::TempDir dir;
        FakeManager manager;
        sim::RecordingLog log;
        const auto paths = Paths::forHome(dir.path());
        const auto entry = dir / ".config/autostart/brasquel.ojovela.watch.desktop";
        std::filesystem::create_directories(entry.parent_path());
        // An entry left with an old program path. The plain unit form must delete it, and the
        // other form must rewrite it with the present path, so neither may leave it as it was.
        test::writeFile(entry, "[Desktop Entry]\nExec=/old/ojovela\n");
        LinuxKeepAlive keepAlive(paths, log, form, manager.port(), dir / "run",
                                 {"/opt/ojovela/bin/ojovela", std::nullopt});
        keepAlive.agent().install();
        EXPECT_TRUE(std::filesystem::exists(paths.agentDirectory() / unit));
        if (form == LinuxKeepAlive::Form::unit) {
            EXPECT_FALSE(std::filesystem::exists(entry));
        } else {
            EXPECT_NE(test::readFile(entry).find("Exec=\"/opt/ojovela/bin/ojovela\"\n"),
                      std::string::npos)
                << test::readFile(entry);
        }
    }
}

// With no manager, the runtime folder is empty and no unit file is written. Two installs give one
// log line, because the second finds the entry in place.
TEST(LinuxKeepAliveTest, WithoutAManagerTheAutostartEntryIsWrittenOnce) {
    test::TempDir dir;
    FakeManager manager;
    sim::RecordingLog log;
    const auto paths = Paths::forHome(dir.path());
    LinuxKeepAlive keepAlive(paths, log, LinuxKeepAlive::Form::autostart, manager.port(), {},
                             {"/opt/ojovela/bin/ojovela", std::nullopt});
    keepAlive.agent().install();
    keepAlive.agent().install();
    keepAlive.agent().bootout();
    // Quitting does not unload this form: the entry stays, so the next login opens the program
    // again.
    EXPECT_TRUE(keepAlive.agent().isLoaded());
    EXPECT_TRUE(std::filesystem::exists(dir / ".config/autostart/brasquel.ojovela.watch.desktop"));
    EXPECT_FALSE(std::filesystem::exists(paths.agentDirectory() / unit));
    EXPECT_THAT(log.lines(), ElementsAre("agente: cargado (bien)"));
}

}  // namespace
}  // namespace ojovela::linux_agent
