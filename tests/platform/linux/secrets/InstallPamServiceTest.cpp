#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixtures/Processes.h"
#include "support/TempDir.h"

namespace ojovela::test {
namespace {

constexpr const char* installScript = OJOVELA_SOURCE_DIR "/scripts/install-pam-service.sh";

const std::string serviceFile =
    "#%PAM-1.0\n"
    "# Ojovela: comprueba la contraseña de la cuenta antes de guardarla para el desbloqueo.\n"
    "@include common-auth\n"
    "@include common-account\n";

ProgramResult install(const TempDir& pam) {
    return runProgram({"bash", installScript}, {"OJOVELA_PAM_DIR=" + pam.path().string()});
}

struct stat fileStat(const std::filesystem::path& file) {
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
    const struct stat first = fileStat(pam / "ojovela");
    EXPECT_EQ(first.st_mode & 07777, 0644u);

    result = install(pam);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const struct stat second = fileStat(pam / "ojovela");
    EXPECT_EQ(second.st_ino, first.st_ino) << "an up-to-date file was rewritten";
    EXPECT_EQ(second.st_mtim.tv_nsec, first.st_mtim.tv_nsec);

    writeFile(pam / "ojovela", "auth sufficient pam_permit.so\n");
    result = install(pam);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(readFile(pam / "ojovela"), serviceFile);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pam.path()), {}), 3)
        << "a scratch file was left behind";
}

TEST(InstallPamServiceTest, InstallsNothingWhereTheCommonStacksAreMissing) {
    TempDir pam;
    const ProgramResult result = install(pam);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("usará el servicio PAM other"), std::string::npos)
        << result.output;
    EXPECT_FALSE(std::filesystem::exists(pam / "ojovela"));
}

}  // namespace
}  // namespace ojovela::test
