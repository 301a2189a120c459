/*
 * Checks the text two job forms, a systemd user unit and a desktop autostart entry, give for a
 * program path. Both take a folder, name their target through file() and return an optional text
 * from serialise, empty when the path is refused. The first tests compare exact strings and
 * refusals; the parameterised ones store the text at file() themselves and let systemd-analyze or
 * desktop-file-validate judge it.
 */
#include "platform/linux/agent/AgentJobs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixtures/Processes.h"
#include "support/TempDir.h"

namespace ojovela::linux_agent {
namespace {

// The whole unit is pinned, Spanish comments included, so any change to the template has to be
// made here too. RestartSec and the start limit belong together: a program that fails at once
// starts at about 0, 5, 10, 15 and 20 seconds, and the sixth start falls inside the 120 second
// window and is refused. A much longer RestartSec would never reach the limit.
TEST(SystemdUnitJobTest, RestartsOnlyACrashAndFollowsTheGraphicalSession) {
    const SystemdUnitJob job("/home/ana/.config/systemd/user");
    EXPECT_EQ(job.file(), "/home/ana/.config/systemd/user/brasquel.ojovela.watch.service");
    EXPECT_EQ(job.serialise({"/opt/ojovela/bin/ojovela", std::nullopt}),
              "[Unit]\n"
              "Description=Ojovela: desbloqueo del ordenador con la cara\n"
              "PartOf=graphical-session.target\n"
              "After=graphical-session.target\n"
              "# Cinco arranques en dos minutos bastan: un fallo en bucle se abandona.\n"
              "StartLimitIntervalSec=120\n"
              "StartLimitBurst=5\n"
              "\n"
              "[Service]\n"
              "Type=exec\n"
              "ExecStart=\"/opt/ojovela/bin/ojovela\"\n"
              "# Solo un fallo la vuelve a abrir; salir desde el menú termina con éxito y no.\n"
              "Restart=on-failure\n"
              "RestartSec=5\n"
              "\n"
              "[Install]\n"
              "WantedBy=graphical-session.target\n");
}

TEST(AutostartJobTest, LivesInTheAutostartFolderBesideTheUnits) {
    const AutostartJob job(autostartDirectoryFor("/home/ana/.config/systemd/user"));
    EXPECT_EQ(job.file(), "/home/ana/.config/autostart/brasquel.ojovela.watch.desktop");
    // Each awkward character needs its own treatment. Quotes keep the space, "50%" becomes "50%%"
    // because a percent sign opens a field code, and the dollar sign gets two backslashes in the
    // file (four in this literal), since the entry's string escapes are undone before the Exec
    // quoting.
    EXPECT_EQ(job.serialise({"/opt/ojo vela/50%/$HOME/ojovela", std::nullopt}),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Ojovela\n"
              "Comment=Desbloqueo del ordenador con la cara\n"
              "Exec=\"/opt/ojo vela/50%%/\\\\$HOME/ojovela\"\n"
              "Terminal=false\n"
              "NoDisplay=true\n"
              "X-GNOME-Autostart-enabled=true\n");
}

TEST(AgentJobsTest, PathsNeitherFormCanRunAreRefused) {
    const SystemdUnitJob unit("/u");
    const AutostartJob entry("/a");
    // Refused are an empty path, a relative one, quotes, backslashes, control characters and a
    // byte that is not valid UTF-8.
    for (const char* path : {"", "ojovela", "/opt/\"ojovela\"", "/opt/ojo'vela", "/opt/ojo\\vela",
                             "/opt/ojo\nvela", "/opt/ojo\tvela", "/opt/\xff/ojovela"}) {
        EXPECT_EQ(unit.serialise({path, std::nullopt}), std::nullopt) << path;
        EXPECT_EQ(entry.serialise({path, std::nullopt}), std::nullopt) << path;
    }
}

// The real tools accept what we write, for paths that need quoting or escaping. The unit's
// check also finds the executable, so each path gets a real one.
class AgentJobsToolTest : public ::testing::TestWithParam<const char*> {
  protected:
    test::TempDir dir;

    std::string program() {
        const auto path = dir / "bin" / GetParam();
        std::filesystem::create_directories(path.parent_path());
        std::filesystem::copy_file("/bin/true", path);
        return path.string();
    }
};

TEST_P(AgentJobsToolTest, SystemdAnalyzeVerifiesTheUnit) {
    if (!test::onPath("systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
    const SystemdUnitJob job(dir / "config/systemd/user");
    const auto text = job.serialise({program(), std::nullopt});
    ASSERT_TRUE(text);
    test::writeFile(job.file(), *text);
    // The runtime folder is the test's own and private to its user, so the check does not depend
    // on a login session.
    std::filesystem::create_directories(dir / "run");
    ::chmod((dir / "run").c_str(), 0700);
    const auto result =
        test::runProgram({"systemd-analyze", "--user", "--man=no", "verify", job.file().string()},
                         {"XDG_RUNTIME_DIR=" + (dir / "run").string(),
                          "XDG_CONFIG_HOME=" + (dir / "config").string()});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // Output must be empty as well, because a tool can print a warning and still exit with 0.
    EXPECT_EQ(result.output, "");
}

TEST_P(AgentJobsToolTest, DesktopFileValidateAcceptsTheEntry) {
    if (!test::onPath("desktop-file-validate"))
        GTEST_SKIP() << "desktop-file-validate is not installed";
    const AutostartJob job(dir / "config/autostart");
    const auto text = job.serialise({program(), std::nullopt});
    ASSERT_TRUE(text);
    test::writeFile(job.file(), *text);
    const auto result = test::runProgram({"desktop-file-validate", job.file().string()});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output, "");
}

INSTANTIATE_TEST_SUITE_P(Paths, AgentJobsToolTest,
                         ::testing::Values("ojovela", "ojo vela", "50%ojovela", "$HOME ojovela",
                                           "ojovela`x`", "cámara;ojovela"));

}  // namespace
}  // namespace ojovela::linux_agent
