/*
 * Checks LinuxPermissions against sources the tests control: a temporary device folder for the
 * camera, a private X server for key posting and written os-release files for the distribution
 * name. Camera and key queries go through an object built from three values: the device folder,
 * the X display and a flag that turns the key answer to wayland. The camera cases ask through
 * asOrdinaryUser, since file modes would not stop root.
 */
#include "platform/linux/permissions/LinuxPermissions.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "fixtures/PrivateXServer.h"
#include "support/TempDir.h"

namespace ojovela::linux_platform {
namespace {

namespace fs = std::filesystem;

// The user "nobody": root opens any file whatever its mode, so a test run as root asks as an
// ordinary user would.
constexpr uid_t nobody = 65534;

// Runs `check` in a child process as an ordinary user and returns its answer.
bool asOrdinaryUser(const std::function<bool()>& check) {
    if (::geteuid() != 0) return check();
    const pid_t child = ::fork();
    if (child == 0) {
        // The order matters: groups and gid are changed while the process is still root, because
        // setuid gives up the right to change them. Exit code 2 keeps a failed change apart from
        // the two answers, 1 for true and 0 for false.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
            ::_exit(2);
        }
        ::_exit(check() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal fails here too, and then reads as false below.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "could not become nobody";
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

struct CameraCase {
    const char* name;
    const char* node;  // empty: no node at all
    mode_t mode;
    bool allowed;
};

class CameraTest : public ::testing::TestWithParam<CameraCase> {};

TEST_P(CameraTest, AllowedWhenAVideoNodeOpensForReadingAndWriting) {
    const CameraCase& c = GetParam();
    test::TempDir devices;
    // The ordinary user needs search permission on the folder to reach any node in it.
    fs::permissions(devices.path(), fs::perms(0755));
    test::writeFile(devices / "null", "");
    ::chmod((devices / "null").c_str(), 0666);  // not a camera, whatever its mode
    if (*c.node) {
        test::writeFile(devices / c.node, "");
        // Unlike a mode given at creation, chmod is not filtered by the umask, so the node gets
        // exactly the mode of the case.
        ASSERT_EQ(::chmod((devices / c.node).c_str(), c.mode), 0);
    }
    LinuxPermissions permissions({devices.path(), "", false});
    EXPECT_EQ(asOrdinaryUser([&] { return permissions.cameraAllowed(); }), c.allowed);
}

// For nobody the last octal digit decides: 6 grants reading and writing, 4 reading only and 0
// nothing.
INSTANTIATE_TEST_SUITE_P(Nodes, CameraTest,
                         ::testing::Values(CameraCase{"readWrite", "video0", 0666, true},
                                           CameraCase{"readOnly", "video0", 0644, false},
                                           CameraCase{"ownerOnly", "video2", 0600, false},
                                           CameraCase{"noNode", "", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CameraTest, AMissingDeviceFolderMeansNoCamera) {
    LinuxPermissions permissions({"/nonexistent/ojovela-devices", "", false});
    EXPECT_FALSE(permissions.cameraAllowed());
}

TEST(KeyPostingTest, NeedsXTestOnAnX11Session) {
    test::PrivateXServer x;
    if (!x.running()) GTEST_SKIP() << test::PrivateXServer::missing();

    EXPECT_EQ(LinuxPermissions({"/dev", x.display(), false}).keyPosting(), KeyPosting::allowed);
    // The flag outweighs a display that has just been found usable.
    EXPECT_EQ(LinuxPermissions({"/dev", x.display(), true}).keyPosting(), KeyPosting::wayland);
    EXPECT_EQ(LinuxPermissions({"/dev", "", false}).keyPosting(), KeyPosting::noXTest);
    x.stop();
    EXPECT_EQ(LinuxPermissions({"/dev", ":65000", false}).keyPosting(), KeyPosting::noXTest);
}

TEST(DistributionTest, NamedByOsRelease) {
    test::TempDir dir;
    struct Case {
        const char* contents;
        const char* name;
    } cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"NAME=Fedora\nID=fedora\n", "Fedora"},
        {"ID=unknown\n", "Linux"},
    };
    // PRETTY_NAME is preferred, then NAME; with neither, or no file, the answer is Linux.
    for (const Case& c : cases) {
        test::writeFile(dir / "os-release", c.contents);
        EXPECT_EQ(LinuxPermissions::distributionName(dir / "os-release"), c.name);
    }
    EXPECT_EQ(LinuxPermissions::distributionName(dir / "missing"), "Linux");
}

}  // namespace
}  // namespace ojovela::linux_platform
