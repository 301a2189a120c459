/*
 * Runs the PAM service install script against a scratch folder and compares the files it leaves
 * there with two expected texts, byte for byte. OJOVELA_PAM_DIR names that folder for the script.
 * One test installs, repeats the install and repairs a changed file; another installs where the
 * common stacks are absent. The test of the password module parses the expected text without
 * running the script, so what it proves holds for the installed file only through the comparisons
 * in the other two.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "fixtures/Processes.h"
#include "support/TempDir.h"

namespace ojovela::test {
namespace {

constexpr const char* installScript = OJOVELA_SOURCE_DIR "/scripts/install-pam-service.sh";

// The password module alone: no common stack, where a module may suffice without a password.
const std::string serviceFile =
    "#%PAM-1.0\n"
    "# Ojovela: comprueba solo la contraseña de una cuenta local antes de guardarla para el "
    "desbloqueo.\n"
    "# Sin la pila común: un módulo de huella, cara o llave que baste por sí solo daría por buena\n"
    "# cualquier contraseña.\n"
    "auth     required pam_unix.so\n"
    "account  required pam_unix.so\n";

// Its two includes name common-auth and common-account, which is why the tests expect this file
// only where those two exist.
const std::string fullStackFile =
    "#%PAM-1.0\n"
    "# Ojovela, solo si se elige expresamente: comprueba la contraseña con la pila completa del\n"
    "# sistema, para cuentas que solo ella conoce (SSSD, LDAP). Un módulo que baste por sí solo\n"
    "# (huella, cara, llave) daría por buena cualquier contraseña.\n"
    "@include common-auth\n"
    "@include common-account\n";

ProgramResult install(const TempDir& pam) {
    return runProgram({"bash", installScript}, {"OJOVELA_PAM_DIR=" + pam.path().string()});
}

struct stat fileStat(const std::filesystem::path& file) {
    // Zeroed first, so that a file stat cannot find shows mode 0 and fails the permission check.
    struct stat info {};
    stat(file.c_str(), &info);
    return info;
}

TEST(InstallPamServiceTest, WritesTheServiceOnceAndRepairsAChangedOne) {
    TempDir pam;
    writeFile(pam / "common-auth", "auth required pam_unix.so\n");
    writeFile(pam / "common-account", "account required pam_unix.so\n");

    ProgramResult result = install(pam);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(readFile(pam / "ojovela"), serviceFile);
    EXPECT_EQ(readFile(pam / "ojovela-sistema"), fullStackFile);
    const struct stat first = fileStat(pam / "ojovela");
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so 0644 also
    // proves that none of those is set.
    EXPECT_EQ(first.st_mode & 07777, 0644u);

    result = install(pam);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const struct stat second = fileStat(pam / "ojovela");
    // A file replaced by a rename gets another inode, while one rewritten in place keeps its inode
    // but gets a new modification time; the two checks together cover both ways.
    EXPECT_EQ(second.st_ino, first.st_ino) << "an up-to-date file was rewritten";
    EXPECT_EQ(second.st_mtim.tv_nsec, first.st_mtim.tv_nsec);

    writeFile(pam / "ojovela", "auth sufficient pam_permit.so\n");
    result = install(pam);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(readFile(pam / "ojovela"), serviceFile);
    // Four entries: the two common files written above and the two installed services.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pam.path()), {}), 4)
        << "a scratch file was left behind";
}

// PAM reads nothing else into the password service: no include, no substack, no module but
// the password one, so no stack of the system can let a wrong password through.
TEST(InstallPamServiceTest, ThePasswordServiceHoldsThePasswordModuleAlone) {
    std::istringstream lines(serviceFile);
    int rules = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line.front() == '#') continue;
        ++rules;
        std::istringstream words(line);
        std::string type, control, module;
        words >> type >> control >> module;
        EXPECT_TRUE(type == "auth" || type == "account") << line;
        EXPECT_EQ(control, "required") << line;
        EXPECT_EQ(module, "pam_unix.so") << line;
    }
    EXPECT_EQ(rules, 2);
}

TEST(InstallPamServiceTest, WithoutTheCommonStacksOnlyThePasswordServiceIsInstalled) {
    TempDir pam;
    const ProgramResult result = install(pam);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // Missing common stacks are reported in the output, yet the exit code stays 0.
    EXPECT_NE(result.output.find("no se instala ojovela-sistema"), std::string::npos)
        << result.output;
    EXPECT_EQ(readFile(pam / "ojovela"), serviceFile);
    EXPECT_FALSE(std::filesystem::exists(pam / "ojovela-sistema"));
}

}  // namespace
}  // namespace ojovela::test
